import { invoke } from './bridge'

/** A header list in the bridge's wire form: name/value pairs, order kept. */
export type HeaderList = [name: string, value: string][]

export interface HttpRequestInit {
  method: string
  headers?: HeaderList
  body?: string | null
}

export interface HttpResponse {
  readonly status: number
  readonly statusText: string
  readonly url: string
  readonly headers: HeaderList
  readonly ok: boolean
  /** The whole body as UTF-8 text (invalid sequences replaced). The body can be read once. */
  text(): Promise<string>
  json<T = unknown>(): Promise<T>
  /**
   * Releases the body on the host without reading it; every answer whose body is not read must
   * do this, or the host keeps the body for as long as it runs. Later reads fail; once the body is
   * read or released, nothing more is sent. A failed release is ignored.
   */
  cancel(): Promise<void>
}

interface SendAnswer {
  status: number
  statusText: string
  url: string
  headers: HeaderList
  bodyRid: number
}

class BridgeResponse implements HttpResponse {
  readonly status: number
  readonly statusText: string
  readonly url: string
  readonly headers: HeaderList
  readonly ok: boolean
  private readonly bodyRid: number
  private bodyUsed = false

  constructor(answer: SendAnswer) {
    this.status = answer.status
    this.statusText = answer.statusText
    this.url = answer.url
    this.headers = answer.headers
    this.ok = answer.status >= 200 && answer.status <= 299
    this.bodyRid = answer.bodyRid
  }

  async text(): Promise<string> {
    return new TextDecoder().decode(await this.readBody())
  }

  async json<T = unknown>(): Promise<T> {
    return JSON.parse(await this.text()) as T
  }

  async cancel(): Promise<void> {
    if (this.bodyUsed) return
    this.bodyUsed = true
    await this.release()
  }

  private async readBody(): Promise<ArrayBuffer> {
    if (this.bodyUsed) throw new TypeError('body has already been read or cancelled')
    this.bodyUsed = true
    try {
      return await invoke<ArrayBuffer>('plugin:http|fetch_read_body', { rid: this.bodyRid })
    } catch (error) {
      // A failed read leaves the body resource on the host; release it before passing the error on.
      await this.release()
      throw error
    }
  }

  private async release(): Promise<void> {
    await invoke('plugin:http|fetch_cancel_body', { rid: this.bodyRid }).catch(() => undefined)
  }
}

/**
 * Performs a request through the host's HTTP client: `fetch` registers it (the URL scope is checked
 * there), `fetch_send` sends it and answers with the status and a body resource, which the response
 * reads on demand with `fetch_read_body`. Bridge failures reject with the host's error text.
 */
export async function httpFetch(url: string, init: HttpRequestInit): Promise<HttpResponse> {
  const rid = await invoke<number>('plugin:http|fetch', {
    method: init.method,
    url,
    headers: init.headers ?? [],
    body: init.body ?? null,
  })
  return new BridgeResponse(await invoke<SendAnswer>('plugin:http|fetch_send', { rid }))
}

// A stand-in for the host's script bridge: answers the HTTP commands from a scripted table of
// routes, answers other commands from handlers, and records every call.

export type HeaderPair = [string, string]

export interface HttpExchange {
  method: string
  url: string
  headers: HeaderPair[]
  body: string | null
  /** Date.now() when the request was sent (fake timers make this exact). */
  at: number
  /** The answer's body resource, once an answer was made. */
  bodyRid?: number
}

export interface HttpReply {
  status: number
  body?: string | Uint8Array
  headers?: HeaderPair[]
  /** Makes fetch_read_body reject with this text. */
  readError?: string
  /** Makes fetch_cancel_body reject with this text (the body is released all the same). */
  cancelError?: string
}

/** Makes fetch_send reject with this text, as the host does for a failed request. */
export interface HttpFailure {
  fail: string
}

export type HttpScript = HttpReply | HttpFailure | ((request: HttpExchange) => Promise<HttpReply | HttpFailure>)

export interface Call {
  key: string
  args: Record<string, unknown>
}

type CommandHandler = (args: Record<string, unknown>) => unknown

interface Route {
  method: string
  url: string
  scripts: HttpScript[]
}

interface PendingRequest {
  exchange: HttpExchange
}

interface Body {
  bytes: Uint8Array
  readError?: string
  cancelError?: string
}

const DEFAULT_COMMANDS: Record<string, CommandHandler> = {
  'plugin:opener|open_url': () => null,
  'plugin:health-connect|set_sync_config': () => ({ ok: true }),
  'plugin:health-connect|availability': () => ({ status: 'not_android' }),
}

export class FakeBridge {
  calls: Call[] = []
  requests: HttpExchange[] = []
  /** Requests and commands nothing was scripted for; the shared setup fails a test that leaves any. */
  unmatched: string[] = []
  private routes: Route[] = []
  private commands = new Map<string, CommandHandler>()
  private pending = new Map<number, PendingRequest>()
  private bodies = new Map<number, Body>()
  private nextRid = 1

  reset(): void {
    this.calls = []
    this.requests = []
    this.unmatched = []
    this.routes = []
    this.commands = new Map(Object.entries(DEFAULT_COMMANDS))
    this.pending.clear()
    this.bodies.clear()
  }

  /** Answers METHOD URL with the scripts in turn; the last one keeps answering. */
  route(method: string, url: string, ...scripts: HttpScript[]): this {
    this.routes.push({ method, url, scripts })
    return this
  }

  command(key: string, handler: CommandHandler): this {
    this.commands.set(key, handler)
    return this
  }

  callsOf(key: string): Record<string, unknown>[] {
    return this.calls.filter((c) => c.key === key).map((c) => c.args)
  }

  requestsTo(url: string): HttpExchange[] {
    return this.requests.filter((r) => r.url === url)
  }

  /** Body resources that were neither read nor cancelled. */
  get openBodies(): number {
    return this.bodies.size
  }

  /** The body commands sent for the answer to `exchange`, in order: 'read' and 'cancel'. */
  bodyCommands(exchange: HttpExchange): string[] {
    const names: Record<string, string> = { 'plugin:http|fetch_read_body': 'read', 'plugin:http|fetch_cancel_body': 'cancel' }
    return this.calls.filter((c) => c.key in names && c.args.rid === exchange.bodyRid).map((c) => names[c.key] as string)
  }

  readonly invoke = async (key: string, args?: object): Promise<unknown> => {
    const record = (args ?? {}) as Record<string, unknown>
    this.calls.push({ key, args: record })
    switch (key) {
      case 'plugin:http|fetch':
        return this.fetch(record)
      case 'plugin:http|fetch_send':
        return this.send(record)
      case 'plugin:http|fetch_read_body':
        return this.readBody(record)
      case 'plugin:http|fetch_cancel_body':
        return this.cancelBody(record)
      default: {
        const handler = this.commands.get(key)
        if (handler === undefined) {
          this.unmatched.push(key)
          throw `Command ${key} not allowed by ACL`
        }
        return handler(record)
      }
    }
  }

  private fetch(args: Record<string, unknown>): number {
    const { method, url, headers, body } = args
    const wellFormed =
      Object.keys(args).sort().join() === 'body,headers,method,url' &&
      typeof method === 'string' &&
      typeof url === 'string' &&
      Array.isArray(headers) &&
      headers.every((h) => Array.isArray(h) && h.length === 2 && h.every((p) => typeof p === 'string')) &&
      (body === null || typeof body === 'string')
    if (!wellFormed) throw `malformed fetch arguments: ${JSON.stringify(args)}`
    const rid = this.nextRid++
    const exchange: HttpExchange = {
      method: method as string,
      url: url as string,
      headers: headers as HeaderPair[],
      body: body as string | null,
      at: Date.now(),
    }
    this.pending.set(rid, { exchange })
    return rid
  }

  private async send(args: Record<string, unknown>): Promise<unknown> {
    const rid = args.rid as number
    const request = this.pending.get(rid)
    if (request === undefined) throw `unknown request id ${rid}`
    this.pending.delete(rid)
    const { exchange } = request
    this.requests.push(exchange)
    const script = this.nextScript(exchange)
    if (script === undefined) {
      this.unmatched.push(`${exchange.method} ${exchange.url}`)
      throw `no route for ${exchange.method} ${exchange.url}`
    }
    const reply = typeof script === 'function' ? await script(exchange) : script
    if ('fail' in reply) throw reply.fail
    const bodyRid = this.nextRid++
    exchange.bodyRid = bodyRid
    const bytes = typeof reply.body === 'string' ? new TextEncoder().encode(reply.body) : (reply.body ?? new Uint8Array())
    const { readError, cancelError } = reply
    this.bodies.set(bodyRid, { bytes, ...(readError === undefined ? {} : { readError }), ...(cancelError === undefined ? {} : { cancelError }) })
    return { status: reply.status, statusText: '', url: exchange.url, headers: reply.headers ?? [], bodyRid }
  }

  private readBody(args: Record<string, unknown>): ArrayBuffer {
    const rid = args.rid as number
    const body = this.bodies.get(rid)
    if (body === undefined) throw `unknown body id ${rid}`
    if (body.readError !== undefined) throw body.readError
    this.bodies.delete(rid)
    return body.bytes.slice().buffer
  }

  private cancelBody(args: Record<string, unknown>): null {
    const rid = args.rid as number
    const body = this.bodies.get(rid)
    if (body === undefined) throw `unknown body id ${rid}`
    this.bodies.delete(rid)
    if (body.cancelError !== undefined) throw body.cancelError
    return null
  }

  private nextScript(exchange: HttpExchange): HttpScript | undefined {
    const route = this.routes.find((r) => r.method === exchange.method && r.url === exchange.url)
    if (route === undefined) return undefined
    return route.scripts.length > 1 ? route.scripts.shift() : route.scripts[0]
  }
}

export const bridge = new FakeBridge()

export function json(status: number, value: unknown): HttpReply {
  return { status, body: JSON.stringify(value) }
}

/** A promise with its resolver, for holding an answer back until a test releases it. */
export function deferred<T>(): { promise: Promise<T>; resolve: (value: T) => void } {
  let resolve!: (value: T) => void
  const promise = new Promise<T>((r) => {
    resolve = r
  })
  return { promise, resolve }
}

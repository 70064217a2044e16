import { httpFetch, type HeaderList } from './http'
import { refreshTokens } from './identity'
import { clearTokens, getRefreshToken, getToken, setRefreshToken, setToken } from './tokens'

export const API_BASE = `https://${__VELMORA_API_HOST__}/api`

export type ApiMethod = 'GET' | 'POST' | 'PATCH' | 'DELETE'

/** `data` is the parsed JSON body, or undefined when the body is empty. */
export interface ApiResponse<T> {
  data: T
}

/** A REST answer outside 200-299. */
export class ApiError extends Error {
  readonly response: { status: number }

  constructor(status: number) {
    super(`HTTP ${status}`)
    this.name = 'ApiError'
    this.response = { status }
  }
}

// The one refresh in flight; every 401 that arrives meanwhile waits for it.
let pendingRefresh: Promise<boolean> | null = null

async function refresh(): Promise<boolean> {
  const refreshToken = getRefreshToken()
  if (refreshToken === '') return false
  let tokens
  try {
    tokens = await refreshTokens(refreshToken)
  } catch {
    clearTokens()
    return false
  }
  if (tokens.idToken === '') return false
  setToken(tokens.idToken)
  setRefreshToken(tokens.refreshToken)
  return true
}

/** Refreshes the stored tokens once for all concurrent callers; true when new tokens were stored. */
export function refreshOnce(): Promise<boolean> {
  pendingRefresh ??= refresh().finally(() => {
    pendingRefresh = null
  })
  return pendingRefresh
}

/**
 * Sends one REST request with the stored bearer token. A 401 leads to one shared token refresh and,
 * when that succeeds, one repetition with the new token (`isRepetition` marks it).
 */
export async function apiRequest<T = unknown>(
  method: ApiMethod,
  path: string,
  body?: unknown,
  isRepetition = false,
): Promise<ApiResponse<T>> {
  const headers: HeaderList = []
  const token = getToken()
  if (token !== '') headers.push(['Authorization', `Bearer ${token}`])
  const hasBody = body !== undefined
  if (hasBody) headers.push(['Content-Type', 'application/json'])

  const response = await httpFetch(API_BASE + path, {
    method,
    headers,
    body: hasBody ? JSON.stringify(body) : null,
  })
  if (!response.ok) {
    // The body of a failed answer is never read; the host keeps it until it is released.
    await response.cancel()
    if (response.status === 401 && !isRepetition && (await refreshOnce())) {
      return apiRequest<T>(method, path, body, true)
    }
    throw new ApiError(response.status)
  }

  const text = await response.text()
  return { data: (text === '' ? undefined : JSON.parse(text)) as T }
}

export const apiClient = {
  get: <T = unknown>(path: string) => apiRequest<T>('GET', path),
  post: <T = unknown>(path: string, body: unknown) => apiRequest<T>('POST', path, body),
  patch: <T = unknown>(path: string, body?: unknown) => apiRequest<T>('PATCH', path, body),
  delete: <T = unknown>(path: string) => apiRequest<T>('DELETE', path),
}

// Both tokens live in the web view's local storage as plain text. Storage failures are swallowed:
// reads then give no token and writes do nothing.

const TOKEN_KEY = 'velmora-token'
const REFRESH_TOKEN_KEY = 'velmora-refresh-token'

/** `stored`: a token was written; `cleared`: both were removed. */
export type TokenChange = 'stored' | 'cleared'

// Lets the layers above follow the stored tokens without this layer importing them.
const listeners: ((change: TokenChange) => void)[] = []

/** Calls `listener` after each write or removal; it runs inside the store's call, so it must not throw. */
export function onTokensChange(listener: (change: TokenChange) => void): void {
  listeners.push(listener)
}

function notify(change: TokenChange): void {
  for (const listener of listeners) listener(change)
}

function read(key: string): string {
  try {
    return localStorage.getItem(key) ?? ''
  } catch {
    return ''
  }
}

function write(key: string, value: string): void {
  try {
    localStorage.setItem(key, value)
  } catch {
    // storage unavailable: nothing is kept
  }
}

function remove(key: string): void {
  try {
    localStorage.removeItem(key)
  } catch {
    // storage unavailable: nothing to remove
  }
}

export function getToken(): string {
  return read(TOKEN_KEY)
}

/** Writes the bearer token as given; an empty one is written too. */
export function setToken(token: string): void {
  write(TOKEN_KEY, token)
  notify('stored')
}

export function getRefreshToken(): string {
  return read(REFRESH_TOKEN_KEY)
}

/** Keeps the stored refresh token when the new one is empty. */
export function setRefreshToken(token: string): void {
  if (token === '') return
  write(REFRESH_TOKEN_KEY, token)
  notify('stored')
}

export function clearTokens(): void {
  remove(TOKEN_KEY)
  remove(REFRESH_TOKEN_KEY)
  notify('cleared')
}

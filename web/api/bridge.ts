// The host injects its script bridge into our own top-level page only; its absence means the
// front end is not running inside the host.
export const inHost: boolean = typeof window !== 'undefined' && window.__VELMORA__ !== undefined

/**
 * Invokes a host command ("plugin:<name>|<command>") with a JSON object of arguments. Resolves with
 * the command's result and rejects with the host's plain-string error text.
 */
export async function invoke<T>(key: string, args: object = {}): Promise<T> {
  const bridge = window.__VELMORA__
  if (bridge === undefined) throw `host bridge unavailable for ${key}`
  return (await bridge.invoke(key, args)) as T
}

import { invoke } from './bridge'
import { httpFetch, type HttpResponse } from './http'

// Client of the identity provider's device flow. Requests go straight through the HTTP bridge:
// never with the bearer token, never refreshed or repeated.

export const PROVIDER_BASE = `https://${__VELMORA_SIGNIN_HOST__}/application/o/velmora-cli/`
export const CLIENT_ID = __VELMORA_CLIENT_ID__

const DEVICE_SCOPE = 'openid profile email offline_access'
const DEVICE_CODE_GRANT = 'urn:ietf:params:oauth:grant-type:device_code'

/**
 * A JSON answer of the provider as received. It is meant to be an object, but any JSON value may come
 * (null, an array, a number, a text, a boolean); read its fields only through `textField` and
 * `numberField`, which see no fields in anything but an object.
 */
export type ProviderAnswer = unknown

export interface DeviceAuthorization {
  /** The device answer: `device_code`, `user_code`, `verification_uri`, `verification_uri_complete`, `interval`, `expires_in`. */
  device: ProviderAnswer
  /** The discovery document: `device_authorization_endpoint`, `token_endpoint`. */
  endpoints: ProviderAnswer
}

export interface TokenPair {
  /** The ID token, else the access token; a refresh answer may leave it empty. */
  idToken: string
  refreshToken: string
}

/** `expired`: the provider let the device code expire unapproved (RFC 8628's `expired_token`). */
export type PollOutcome =
  | { kind: 'tokens'; tokens: TokenPair }
  | { kind: 'pending' }
  | { kind: 'slow_down' }
  | { kind: 'expired' }

export interface SyncAuthConfig {
  tokenEndpoint: string
  clientId: string
}

function fieldOf(answer: ProviderAnswer, name: string): unknown {
  return typeof answer === 'object' && answer !== null && Object.hasOwn(answer, name)
    ? (answer as Record<string, unknown>)[name]
    : undefined
}

/** The field as text; the empty text when it is missing or not a text. */
export function textField(answer: ProviderAnswer, name: string): string {
  const value = fieldOf(answer, name)
  return typeof value === 'string' ? value : ''
}

/** The field as a number; 0 when it is missing or not a finite number. */
export function numberField(answer: ProviderAnswer, name: string): number {
  const value = fieldOf(answer, name)
  return typeof value === 'number' && Number.isFinite(value) ? value : 0
}

function bearerOf(answer: ProviderAnswer): string {
  return textField(answer, 'id_token') || textField(answer, 'access_token')
}

// Fails with `what` and the status for an answer outside 200-299. Its body is released unread: the
// host keeps a body until it is read or cancelled.
async function requireOk(response: HttpResponse, what: string): Promise<void> {
  if (response.ok) return
  await response.cancel()
  throw new Error(`${what}: ${response.status}`)
}

// URLSearchParams writes the URL Standard's application/x-www-form-urlencoded serialisation.
function postForm(url: string, fields: [string, string][]): Promise<HttpResponse> {
  return httpFetch(url, {
    method: 'POST',
    headers: [['Content-Type', 'application/x-www-form-urlencoded']],
    body: new URLSearchParams(fields).toString(),
  })
}

/** The discovery document as received; an endpoint it lacks reads as the empty text, which the bridge refuses. */
export async function discoverProvider(): Promise<ProviderAnswer> {
  const url = `${PROVIDER_BASE.replace(/\/$/, '')}/.well-known/openid-configuration`
  const response = await httpFetch(url, { method: 'GET' })
  await requireOk(response, 'OIDC discovery failed')
  return response.json<ProviderAnswer>()
}

export async function startDeviceAuthorization(): Promise<DeviceAuthorization> {
  const endpoints = await discoverProvider()
  const response = await postForm(textField(endpoints, 'device_authorization_endpoint'), [
    ['client_id', CLIENT_ID],
    ['scope', DEVICE_SCOPE],
  ])
  await requireOk(response, 'device code request failed')
  return { device: await response.json<ProviderAnswer>(), endpoints }
}

/**
 * One poll of the token endpoint; a waiting poll is answered with 400, so the status is not read.
 * An answer with neither an error code nor a token fails: taking it as a sign-in would store an
 * empty token and stop polling.
 */
export async function pollDeviceToken(tokenEndpoint: string, deviceCode: string): Promise<PollOutcome> {
  const response = await postForm(tokenEndpoint, [
    ['grant_type', DEVICE_CODE_GRANT],
    ['client_id', CLIENT_ID],
    ['device_code', deviceCode],
  ])
  const answer = await response.json<ProviderAnswer>()
  const error = fieldOf(answer, 'error')
  if (!error) {
    const idToken = bearerOf(answer)
    if (idToken === '') throw new Error(`token answer without a token: ${response.status}`)
    return { kind: 'tokens', tokens: { idToken, refreshToken: textField(answer, 'refresh_token') } }
  }
  if (error === 'authorization_pending') return { kind: 'pending' }
  if (error === 'slow_down') return { kind: 'slow_down' }
  if (error === 'expired_token') return { kind: 'expired' }
  throw new Error(`token error: ${String(error)}`)
}

export async function refreshTokens(refreshToken: string): Promise<TokenPair> {
  const endpoints = await discoverProvider()
  const response = await postForm(textField(endpoints, 'token_endpoint'), [
    ['grant_type', 'refresh_token'],
    ['client_id', CLIENT_ID],
    ['refresh_token', refreshToken],
  ])
  await requireOk(response, 'token refresh failed')
  const answer = await response.json<ProviderAnswer>()
  const error = fieldOf(answer, 'error')
  if (error) throw new Error(`token refresh error: ${String(error)}`)
  return { idToken: bearerOf(answer), refreshToken: textField(answer, 'refresh_token') || refreshToken }
}

/** What the health-connect plugin needs to refresh tokens on its own. */
export async function syncAuthConfig(): Promise<SyncAuthConfig> {
  const endpoints = await discoverProvider()
  return { tokenEndpoint: textField(endpoints, 'token_endpoint'), clientId: CLIENT_ID }
}

/** Hands the URL to the system's default browser. */
export async function openInBrowser(url: string): Promise<void> {
  await invoke('plugin:opener|open_url', { url })
}

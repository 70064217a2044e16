import { invoke } from './bridge'
import { httpFetch, type HttpResponse } from './http'

// Client of the identity provider's device flow. Requests go straight through the HTTP bridge:
// never with the bearer token, never refreshed or repeated.

export const PROVIDER_BASE = `https://${__VELMORA_SIGNIN_HOST__}/application/o/velmora-cli/`
export const CLIENT_ID = __VELMORA_CLIENT_ID__

const DEVICE_SCOPE = 'openid profile email offline_access'
const DEVICE_CODE_GRANT = 'urn:ietf:params:oauth:grant-type:device_code'

export interface DiscoveryDocument {
  device_authorization_endpoint: string
  token_endpoint: string
}

export interface DeviceAnswer {
  device_code: string
  user_code: string
  verification_uri: string
  verification_uri_complete?: string
  interval?: number
  expires_in?: number
}

export interface DeviceAuthorization {
  device: DeviceAnswer
  endpoints: DiscoveryDocument
}

export interface TokenPair {
  /** The ID token, else the access token, else empty. */
  idToken: string
  refreshToken: string
}

export type PollOutcome = { kind: 'tokens'; tokens: TokenPair } | { kind: 'pending' } | { kind: 'slow_down' }

interface TokenAnswer {
  id_token?: string
  access_token?: string
  refresh_token?: string
  error?: string
}

export interface SyncAuthConfig {
  tokenEndpoint: string
  clientId: string
}

function asText(value: unknown): string {
  return typeof value === 'string' ? value : ''
}

function bearerOf(answer: TokenAnswer): string {
  return asText(answer.id_token) || asText(answer.access_token)
}

// URLSearchParams writes the URL Standard's application/x-www-form-urlencoded serialisation.
function postForm(url: string, fields: [string, string][]): Promise<HttpResponse> {
  return httpFetch(url, {
    method: 'POST',
    headers: [['Content-Type', 'application/x-www-form-urlencoded']],
    body: new URLSearchParams(fields).toString(),
  })
}

export async function discoverProvider(): Promise<DiscoveryDocument> {
  const url = `${PROVIDER_BASE.replace(/\/$/, '')}/.well-known/openid-configuration`
  const response = await httpFetch(url, { method: 'GET' })
  if (!response.ok) throw new Error(`OIDC discovery failed: ${response.status}`)
  return response.json<DiscoveryDocument>()
}

export async function startDeviceAuthorization(): Promise<DeviceAuthorization> {
  const endpoints = await discoverProvider()
  const response = await postForm(endpoints.device_authorization_endpoint, [
    ['client_id', CLIENT_ID],
    ['scope', DEVICE_SCOPE],
  ])
  if (!response.ok) throw new Error(`device code request failed: ${response.status}`)
  return { device: await response.json<DeviceAnswer>(), endpoints }
}

/** One poll of the token endpoint; a waiting poll is answered with 400, so the status is not read. */
export async function pollDeviceToken(tokenEndpoint: string, deviceCode: string): Promise<PollOutcome> {
  const response = await postForm(tokenEndpoint, [
    ['grant_type', DEVICE_CODE_GRANT],
    ['client_id', CLIENT_ID],
    ['device_code', deviceCode],
  ])
  const answer = await response.json<TokenAnswer>()
  if (!answer.error) {
    return { kind: 'tokens', tokens: { idToken: bearerOf(answer), refreshToken: asText(answer.refresh_token) } }
  }
  if (answer.error === 'authorization_pending') return { kind: 'pending' }
  if (answer.error === 'slow_down') return { kind: 'slow_down' }
  throw new Error(`token error: ${answer.error}`)
}

export async function refreshTokens(refreshToken: string): Promise<TokenPair> {
  const { token_endpoint } = await discoverProvider()
  const response = await postForm(token_endpoint, [
    ['grant_type', 'refresh_token'],
    ['client_id', CLIENT_ID],
    ['refresh_token', refreshToken],
  ])
  if (!response.ok) throw new Error(`token refresh failed: ${response.status}`)
  const answer = await response.json<TokenAnswer>()
  if (answer.error) throw new Error(`token refresh error: ${answer.error}`)
  return { idToken: bearerOf(answer), refreshToken: asText(answer.refresh_token) || refreshToken }
}

/** What the health-connect plugin needs to refresh tokens on its own. */
export async function syncAuthConfig(): Promise<SyncAuthConfig> {
  const { token_endpoint } = await discoverProvider()
  return { tokenEndpoint: token_endpoint, clientId: CLIENT_ID }
}

/** Hands the URL to the system's default browser. */
export async function openInBrowser(url: string): Promise<void> {
  await invoke('plugin:opener|open_url', { url })
}

import { json, type HttpReply } from './fakeBridge'

// The identity provider's addresses under the test build's default sign-in host.
export const PROVIDER = 'https://signin.velmora.invalid/application/o/velmora-cli'
export const DISCOVERY_URL = `${PROVIDER}/.well-known/openid-configuration`
export const DEVICE_URL = 'https://signin.velmora.invalid/application/o/device/'
export const TOKEN_URL = 'https://signin.velmora.invalid/application/o/token/'
export const CLIENT_ID = 'velmoraPlaceholderClientId00000000000000'
export const API = 'https://api.velmora.invalid/api'

export const discovery: HttpReply = json(200, {
  issuer: `${PROVIDER}/`,
  device_authorization_endpoint: DEVICE_URL,
  token_endpoint: TOKEN_URL,
})

export const pending = json(400, { error: 'authorization_pending' })
export const slowDown = json(400, { error: 'slow_down' })

/**
 * Answer bodies that are JSON but not objects. The array and the text carry what an object would
 * (tokens, an error code), to show that nothing is read from them.
 */
export const NOT_OBJECTS = ['null', '[]', '[{"id_token":"x","error":"slow_down"}]', '0', '7', '"authorization_pending"', 'true', 'false']

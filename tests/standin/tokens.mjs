// Issued tokens. Access and ID tokens both work as bearer tokens for the REST
// interface (the app sends the ID token); refresh tokens are single-use and
// are replaced by every refresh. As with an OpenID provider, the ID token
// comes only with the "openid" scope and a refresh token only with
// "offline_access".
import { createHmac, randomBytes } from 'node:crypto';
import { USER } from './user.mjs';

const BEARER_TTL_SECONDS = 3600;

function opaque(prefix) {
  return `${prefix}_${randomBytes(24).toString('base64url')}`;
}

function base64url(value) {
  return Buffer.from(JSON.stringify(value)).toString('base64url');
}

export class TokenIssuer {
  #issuer;
  #secret = randomBytes(32);
  #bearers = new Map(); // token -> expiry in ms since the epoch
  #refreshTokens = new Map(); // token -> { clientId, scope }

  constructor(issuer) {
    this.#issuer = issuer;
  }

  #idToken(clientId, issuedAt, expiresAt) {
    const header = base64url({ alg: 'HS256', typ: 'JWT' });
    const payload = base64url({
      iss: this.#issuer,
      sub: String(USER.id),
      aud: clientId,
      iat: issuedAt,
      exp: expiresAt,
      jti: randomBytes(12).toString('hex'),
      preferred_username: USER.username,
      name: USER.name,
      email: USER.email,
    });
    const signature = createHmac('sha256', this.#secret).update(`${header}.${payload}`).digest('base64url');
    return `${header}.${payload}.${signature}`;
  }

  issue(clientId, scope) {
    const scopes = scope.split(' ');
    const issuedAt = Math.floor(Date.now() / 1000);
    const expiresAt = issuedAt + BEARER_TTL_SECONDS;
    const answer = { access_token: opaque('at') };
    this.#bearers.set(answer.access_token, expiresAt * 1000);
    if (scopes.includes('openid')) {
      answer.id_token = this.#idToken(clientId, issuedAt, expiresAt);
      this.#bearers.set(answer.id_token, expiresAt * 1000);
    }
    if (scopes.includes('offline_access')) {
      answer.refresh_token = opaque('rt');
      this.#refreshTokens.set(answer.refresh_token, { clientId, scope });
    }
    return { ...answer, token_type: 'Bearer', expires_in: BEARER_TTL_SECONDS, scope };
  }

  bearerValid(token) {
    const expiry = this.#bearers.get(token);
    return expiry !== undefined && expiry > Date.now();
  }

  // New tokens for a known refresh token of the same client, or null.
  refresh(refreshToken, clientId) {
    const grant = this.#refreshTokens.get(refreshToken);
    if (!grant || grant.clientId !== clientId) return null;
    this.#refreshTokens.delete(refreshToken);
    return this.issue(clientId, grant.scope);
  }

  expireBearers() {
    for (const token of this.#bearers.keys()) this.#bearers.set(token, 0);
  }

  revokeRefreshTokens() {
    this.#refreshTokens.clear();
  }

  clear() {
    this.#bearers.clear();
    this.#refreshTokens.clear();
  }
}

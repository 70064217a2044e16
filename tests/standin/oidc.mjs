// The identity provider on the sign-in listener: discovery under the
// application's base, the device authorisation and token endpoints, and a
// plain verification page where a person can approve a code by hand.
import { HttpError, mediaType, methodNotAllowed, sendJson, sendText } from './http-util.mjs';

export const APPLICATION_BASE = '/application/o/velmora-cli/';
const DISCOVERY_PATH = `${APPLICATION_BASE}.well-known/openid-configuration`;
const DEVICE_PATH = '/application/o/device/';
const TOKEN_PATH = '/application/o/token/';
const VERIFICATION_PATH = '/device';
const DEVICE_CODE_GRANT = 'urn:ietf:params:oauth:grant-type:device_code';
const DEFAULT_SCOPE = 'openid';

function oauthError(error, description) {
  return new HttpError(400, description ? { error, error_description: description } : { error });
}

// RFC 6749 form parameters: each at most once.
function formFields(req, text) {
  if (mediaType(req) !== 'application/x-www-form-urlencoded') {
    throw oauthError('invalid_request', 'the body must be application/x-www-form-urlencoded');
  }
  const params = new URLSearchParams(text);
  const fields = {};
  for (const [name, value] of params) {
    if (name in fields) throw oauthError('invalid_request', `${name} was sent more than once`);
    fields[name] = value;
  }
  return fields;
}

function escapeHtml(text) {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function verificationPage(message, code) {
  const form = code === null ? '' : `
  <form method="post" action="${VERIFICATION_PATH}">
    <p><label>Code <input name="user_code" value="${escapeHtml(code)}" autocomplete="off"></label></p>
    <p><button name="decision" value="approve">Approve</button>
       <button name="decision" value="deny">Deny</button></p>
  </form>`;
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Velmora stand-in sign-in</title></head>
<body><h1>Velmora stand-in sign-in</h1><p>${escapeHtml(message)}</p>${form}</body></html>
`;
}

export function createIdentityProvider({ signinHost, acceptsClient, devices, tokens, autoApprove }) {
  const origin = `https://${signinHost}`;
  const discovery = {
    issuer: `${origin}${APPLICATION_BASE}`,
    device_authorization_endpoint: `${origin}${DEVICE_PATH}`,
    token_endpoint: `${origin}${TOKEN_PATH}`,
    grant_types_supported: [DEVICE_CODE_GRANT, 'refresh_token'],
    response_types_supported: ['code'],
    scopes_supported: ['openid', 'profile', 'email', 'offline_access'],
    token_endpoint_auth_methods_supported: ['none'],
    subject_types_supported: ['public'],
    id_token_signing_alg_values_supported: ['HS256'],
  };

  function checkedClient(fields) {
    if (!acceptsClient(fields.client_id)) throw oauthError('invalid_client');
    return fields.client_id;
  }

  function deviceAuthorization(req, text) {
    const fields = formFields(req, text);
    const clientId = checkedClient(fields);
    const grant = devices.start(clientId, fields.scope || DEFAULT_SCOPE);
    const verification = `${origin}${VERIFICATION_PATH}`;
    return {
      device_code: grant.deviceCode,
      user_code: grant.userCode,
      verification_uri: verification,
      verification_uri_complete: `${verification}?code=${encodeURIComponent(grant.userCode)}`,
      expires_in: grant.expiresIn,
      interval: grant.interval,
    };
  }

  function deviceCodeGrant(fields, clientId) {
    if (!fields.device_code) throw oauthError('invalid_request', 'device_code is required');
    const { outcome, grant } = devices.poll(fields.device_code, clientId);
    if (outcome !== 'approved') throw oauthError(outcome === 'pending' ? 'authorization_pending' : outcome);
    return tokens.issue(clientId, grant.scope);
  }

  function refreshGrant(fields, clientId) {
    if (!fields.refresh_token) throw oauthError('invalid_request', 'refresh_token is required');
    const answer = tokens.refresh(fields.refresh_token, clientId);
    if (!answer) throw oauthError('invalid_grant');
    return answer;
  }

  function token(req, text) {
    const fields = formFields(req, text);
    const clientId = checkedClient(fields);
    if (fields.grant_type === DEVICE_CODE_GRANT) return deviceCodeGrant(fields, clientId);
    if (fields.grant_type === 'refresh_token') return refreshGrant(fields, clientId);
    if (!fields.grant_type) throw oauthError('invalid_request', 'grant_type is required');
    throw oauthError('unsupported_grant_type');
  }

  function verificationAnswer(req, text, url) {
    if (req.method === 'GET') {
      const code = url.searchParams.get('code') ?? '';
      return autoApprove
        ? verificationPage('This code is approved by itself shortly; you can go back to Velmora.', null)
        : verificationPage('Check that the code matches the one Velmora shows, then approve.', code);
    }
    const fields = new URLSearchParams(text);
    const code = fields.get('user_code') ?? '';
    const grant = fields.get('decision') === 'deny' ? devices.deny(code) : devices.approve(code);
    return grant
      ? verificationPage('Done; you can go back to Velmora.', null)
      : verificationPage('No pending sign-in has this code.', code);
  }

  return function handle(req, res, text) {
    const url = new URL(req.url, origin);
    switch (url.pathname) {
      case DISCOVERY_PATH:
        if (req.method !== 'GET') throw methodNotAllowed(['GET']);
        return sendJson(res, 200, discovery);
      case DEVICE_PATH:
        if (req.method !== 'POST') throw methodNotAllowed(['POST']);
        return sendJson(res, 200, deviceAuthorization(req, text));
      case TOKEN_PATH:
        if (req.method !== 'POST') throw methodNotAllowed(['POST']);
        return sendJson(res, 200, token(req, text));
      case VERIFICATION_PATH:
        if (req.method !== 'GET' && req.method !== 'POST') throw methodNotAllowed(['GET', 'POST']);
        return sendText(res, 200, verificationAnswer(req, text, url), 'text/html; charset=utf-8');
      default:
        throw new HttpError(404, { error: 'not found' });
    }
  };
}

/*
 * Builds the two injected scripts as JavaScript source with the local constants spliced in. The
 * page-world script keeps its own table of pending promises keyed by a rising id. It turns each
 * invoke into a call event and settles the promise on the matching reply event. The relay in the
 * isolated world is the only side that reaches the message handler. It answers every call it
 * relays, turning a handler rejection into an error reply.
 */
#include "framework/gtk/bridge_scripts.hpp"

#include "framework/gtk/local_origin.hpp"

namespace velmora::framework::gtk {

std::string page_world_bridge_script() {
  std::string script = R"JS((() => {
  'use strict';
  const bytesBase = )JS";
  script += '"' + std::string(kLocalRoot.substr(0, kLocalRoot.size() - 1)) + std::string(kBytesPath) + '"';
  // A reply whose id has no pending call is ignored. Each id is settled at most once, since it is
  // deleted before its reply is parsed. A bytes reply costs a second round trip: a fetch of its
  // token from the local origin.
  script += R"JS(;
  // Taken now, before anything of the page can replace them.
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const fetchResult = window.fetch.bind(window);
  const send = window.dispatchEvent.bind(window);
  const Event = window.CustomEvent;
  const pending = new Map();
  let lastId = 0;

  const readBytes = (token) =>
    fetchResult(bytesBase + token).then((response) => {
      if (!response.ok) throw new Error('the result is gone');
      return response.arrayBuffer();
    });

  window.addEventListener('velmora-bridge:reply', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const colon = detail.indexOf(':');
    const id = Number(detail.slice(0, colon));
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    let reply;
    try {
      reply = parse(detail.slice(colon + 1));
    } catch {
      call.reject('malformed bridge reply');
      return;
    }
    if (typeof reply.error === 'string') {
      call.reject(reply.error);
    } else if (typeof reply.bytes === 'string') {
      readBytes(reply.bytes).then(call.resolve, (error) => call.reject(String(error && error.message || error)));
    } else {
      call.resolve(reply.ok);
    }
  });

  const invoke = (key, args = {}) =>
    new Promise((resolve, reject) => {
      let message;
      try {
        message = stringify({ key, args });
      } catch (error) {
        reject(String(error && error.message || error));
        return;
      }
      const id = ++lastId;
      pending.set(id, { resolve, reject });
      send(new Event('velmora-bridge:call', { detail: id + ':' + message }));
    });

  Object.defineProperty(window, '__VELMORA__', {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";
  return script;
}

std::string isolated_world_relay_script() {
  std::string script = R"JS((() => {
  'use strict';
  const handler = window.webkit.messageHandlers[)JS";
  // The handler name is spliced in as a quoted JS string literal with no escaping, which works
  // because the constant holds no quote or backslash.
  script += '"' + std::string(kBridgeHandler) + '"';
  script += R"JS(];
  window.addEventListener('velmora-bridge:call', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const colon = detail.indexOf(':');
    const id = detail.slice(0, colon);
    const answer = (reply) =>
      window.dispatchEvent(new CustomEvent('velmora-bridge:reply', { detail: id + ':' + reply }));
    handler.postMessage(detail.slice(colon + 1)).then(
      (reply) => answer(String(reply)),
      (error) => answer(JSON.stringify({ error: String(error && error.message || error) })));
  });
})();
)JS";
  return script;
}

}  // namespace velmora::framework::gtk

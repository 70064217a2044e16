// The page-side halves of the script bridge.
//
// The message handler lives in an isolated script world, where nothing the page loads can see it.
// Two scripts are injected at document start into the top frame of local pages only:
//   * in the page's own world, `window.__VELMORA__.invoke(key, args)`, which sends
//     `<id>:<JSON {key, args}>` as the detail of a "velmora-bridge:call" event on the window;
//   * in the isolated world, a relay that posts the JSON to the handler and answers with a
//     "velmora-bridge:reply" event whose detail is `<id>:<reply>`.
// Only strings cross between the worlds. The reply is the JSON of one of
//   {"ok": <result>}     the command's result
//   {"error": "<text>"}  a failure; invoke rejects with the text itself
//   {"bytes": "<token>"} raw bytes, fetched once from the local origin under kBytesPath + token
//                        and resolved as an ArrayBuffer.
#pragma once

#include <string>
#include <string_view>

namespace velmora::framework::gtk {

inline constexpr std::string_view kBridgeWorld = "velmora-bridge";
inline constexpr std::string_view kBridgeHandler = "velmora";

// Runs in the page's world and defines the bridge object.
std::string page_world_bridge_script();

// Runs in the isolated world and relays calls to the handler.
std::string isolated_world_relay_script();

}  // namespace velmora::framework::gtk

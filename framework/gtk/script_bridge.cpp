/*
 * Installs the bridge scripts as document-start user scripts limited to the top frame of
 * local-origin pages, then listens on the content manager and the view. Each message is parsed and
 * wrapped in a ScriptReply bound to the current PageLifetime, then dispatched to the app as a
 * CommandCall. A committed load or a terminated web process swaps page_ for a fresh PageLifetime
 * and ends the old one, so replies and kept results tied to it are dropped. Every WebKit callback
 * runs its work inside callback_boundary.
 */
#include "framework/gtk/script_bridge.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "framework/bridge_message.hpp"
#include "framework/fatal.hpp"
#include "framework/gtk/bridge_scripts.hpp"
#include "framework/gtk/glib_handles.hpp"
#include "framework/gtk/local_origin.hpp"
#include "framework/gtk/script_reply.hpp"

namespace velmora::framework::gtk {
namespace {

// The page sends the JSON text of {key, args}; anything else is not a call.
std::optional<BridgeMessage> parse_message(JSCValue* value) {
  // A non-string message yields nothing, which handle rejects as malformed.
  if (!jsc_value_is_string(value)) return std::nullopt;
  const GCharPtr text(jsc_value_to_string(value));
  return read_bridge_message(text.get());
}

void add_script(WebKitUserContentManager* manager, const std::string& source, const char* world) {
  // The pattern is copied into a string for a NUL-terminated pointer in the null-ended allow list.
  const std::string pattern(kLocalPattern);
  const char* const allow[] = {pattern.c_str(), nullptr};
  // A null world injects into the page's own world; a named one injects into that isolated world.
  const UserScriptPtr script(
      world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, allow, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
}

}  // namespace

void ScriptBridge::install(WebKitUserContentManager* manager, WebKitWebView* view,
                           const std::vector<std::string>& page_scripts) {
  // The view is kept alive so that a late message can still read its address.
  view_ = retain(view);
  const std::string world(kBridgeWorld);
  const std::string handler(kBridgeHandler);
  add_script(manager, page_world_bridge_script(), nullptr);
  add_script(manager, isolated_world_relay_script(), world.c_str());
  for (const auto& script : page_scripts) add_script(manager, script, nullptr);

  // The handler exists only in the isolated world, so only the relay script installed there can
  // post to it.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(), world.c_str());
  // The detailed signal name limits this connection to messages for this one handler.
  const std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

void ScriptBridge::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // A new document has replaced the old one; its messages all came before this.
  if (event == WEBKIT_LOAD_COMMITTED) callback_boundary([bridge = static_cast<ScriptBridge*>(self)] { bridge->end_page(); });
}

void ScriptBridge::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
  callback_boundary([bridge = static_cast<ScriptBridge*>(self)] { bridge->end_page(); });
}

void ScriptBridge::end_page() {
  // page_ is replaced before the old page ends, so anything that runs while it ends already sees
  // the new page.
  const auto ended = std::exchange(page_, std::make_shared<PageLifetime>());
  ended->end();
}

gboolean ScriptBridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                  gpointer self) {
  callback_boundary([bridge = static_cast<ScriptBridge*>(self), message, reply] { bridge->handle(message, reply); });
  // TRUE tells WebKit this handler takes charge of the reply, which the ScriptReply answers later.
  return TRUE;
}

void ScriptBridge::handle(JSCValue* message, WebKitScriptMessageReply* reply) {
  // The reply captures page_ as it is when the message arrives, and the resolver exists first so
  // that both a malformed message and a dispatch failure can reject the call.
  const Resolver resolver(std::make_shared<ScriptReply>(reply, jsc_value_get_context(message), page_, results_));
  auto call = parse_message(message);
  if (!call) {
    resolver.reject("malformed bridge message");
    return;
  }
  // Which page is calling is decided here, from the view itself: only the top frame of a local
  // page has the relay, and the view's address tells whether it still shows one.
  CommandCall command{std::move(call->key), std::move(call->args), origin_of(webkit_web_view_get_uri(view_.get())),
                      label_, label_, resolver, page_};
  try {
    // If the command already answered before throwing, the rejection below is dropped by the
    // resolver.
    app_.dispatch(std::move(command));
  } catch (const std::exception& error) {
    resolver.reject(error.what());
  }
}

}  // namespace velmora::framework::gtk

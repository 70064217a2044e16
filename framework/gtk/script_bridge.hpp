// The native end of the script bridge for one web view: installs the page-side scripts, hands
// each message to the application's dispatch and ends the page that sent it when the view commits
// another document or its web process ends, so that late answers and kept results go nowhere.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "framework/app.hpp"
#include "framework/page_lifetime.hpp"
#include "framework/gtk/glib_handles.hpp"
#include "framework/gtk/one_time_bytes.hpp"

namespace velmora::framework::gtk {

class ScriptBridge {
 public:
  ScriptBridge(App& app, std::string label, OneTimeBytes& results)
      : app_(app), label_(std::move(label)), results_(results) {}
  ScriptBridge(const ScriptBridge&) = delete;
  ScriptBridge& operator=(const ScriptBridge&) = delete;

  // Adds the bridge and `page_scripts` to the top frame of local pages, registers the handler in
  // its isolated world, and starts answering the messages of `view`, which it keeps alive (a
  // message may still arrive once the window is gone). The bridge must outlive the manager.
  void install(WebKitUserContentManager* manager, WebKitWebView* view, const std::vector<std::string>& page_scripts);

 private:
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  void handle(JSCValue* message, WebKitScriptMessageReply* reply);
  void end_page();

  App& app_;
  std::string label_;
  OneTimeBytes& results_;
  GObjectPtr<WebKitWebView> view_;
  std::shared_ptr<PageLifetime> page_ = std::make_shared<PageLifetime>();  // the document the view shows
};

}  // namespace velmora::framework::gtk

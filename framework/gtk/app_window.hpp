// One configured window with its web view and the bridge that serves the view. When the view's web
// process ends unasked, the window loads its page again, unless it keeps ending.
#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/app.hpp"
#include "framework/context.hpp"
#include "framework/reload_policy.hpp"
#include "framework/gtk/glib_handles.hpp"
#include "framework/gtk/script_bridge.hpp"
#include "framework/gtk/starting_pages.hpp"
#include "framework/gtk/web_engine.hpp"

namespace velmora::framework::gtk {

struct WebViewOptions {
  bool controlled_by_automation = false;
};

class AppWindow {
 public:
  // Builds and shows the window and loads its page. Its page is in `starting_pages` while it waits
  // for a web process. `on_destroyed` runs once GTK has destroyed the window. Throws when the
  // window cannot be built.
  AppWindow(App& app, WebEngine& engine, const WindowConfig& config, WebViewOptions options,
            StartingPages& starting_pages, std::function<void()> on_destroyed);
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  // The window's web view; it lives as long as this object, after the window too.
  WebKitWebView* view() const { return view_.get(); }

  // Destroys the window unless it is gone already.
  void close();

 private:
  static void on_destroy(GtkWidget* window, gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static void on_close(WebKitWebView* view, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  void web_process_ended(WebKitWebProcessTerminationReason reason);
  // Loads `address` in a web process yet to start.
  void load_in_new_process(const std::string& address);

  ScriptBridge bridge_;
  std::string label_;
  std::string start_url_;  // the configured page, as loaded
  ReloadPolicy reloads_;
  StartingPages& starting_pages_;
  std::function<void()> on_destroyed_;
  GtkWidget* window_ = nullptr;  // owned by GTK as a toplevel
  // Destroying the window only disposes the view: WebKit may still finish work against it while
  // the loop runs on (a pending WebDriver command, say), so it is freed with this object.
  GObjectPtr<WebKitWebView> view_;
};

}  // namespace velmora::framework::gtk

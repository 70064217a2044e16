// WebDriver automation (WebKitWebDriver starts the program with --automation): only then is the
// web context open to an automation session, which then drives the main web view.
#pragma once

#include <webkit2/webkit2.h>

#include "framework/context.hpp"
#include "framework/gtk/glib_handles.hpp"

namespace velmora::framework::gtk {

// Whether the process was started with the --automation argument.
bool automation_requested();

class AutomationHost {
 public:
  explicit AutomationHost(const PackageInfo& package) : package_(package) {}
  AutomationHost(const AutomationHost&) = delete;
  AutomationHost& operator=(const AutomationHost&) = delete;

  // Allows automation on `context` and answers its sessions. The host must outlive the context.
  void install(WebKitWebContext* context);

  // The view that sessions drive; it must have been built as controlled by automation. The host
  // keeps it alive: WebKit still completes a session's pending commands against it after its
  // window is gone.
  void set_view(WebKitWebView* view) { view_ = retain(view); }

 private:
  static void on_started(WebKitWebContext* context, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_create_web_view(WebKitAutomationSession* session, gpointer self);
  void start_session(WebKitAutomationSession* session);

  const PackageInfo& package_;
  GObjectPtr<WebKitWebView> view_;
};

}  // namespace velmora::framework::gtk

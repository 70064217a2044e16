/*
 * Detects the --automation argument and, once install has run, lets WebDriver sessions start on
 * the web context. Each session is given the package's name and version and is answered with the
 * one view passed to set_view. Until that call, a session's request for a view gets null.
 */
#include "framework/gtk/automation.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "framework/fatal.hpp"
#include "framework/gtk/glib_handles.hpp"

namespace velmora::framework::gtk {

bool automation_requested() {
  // The program takes no arguments otherwise, so the flag is read where the kernel keeps them.
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  // An unreadable file leaves this empty, so the loop never runs and the answer is false.
  const std::string cmdline{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::string_view rest = cmdline;
  bool first = true;
  while (!rest.empty()) {
    // Arguments are separated by NUL bytes, and min covers a last argument with no trailing NUL.
    // For "app\0--automation\0" the first pass skips "app" (argv[0]) and the second pass matches.
    const auto end = std::min(rest.find('\0'), rest.size());
    if (!first && rest.substr(0, end) == "--automation") return true;
    first = false;
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return false;
}

void AutomationHost::install(WebKitWebContext* context) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_started), this);
}

void AutomationHost::on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  callback_boundary([host = static_cast<AutomationHost*>(self), session] { host->start_session(session); });
}

void AutomationHost::start_session(WebKitAutomationSession* session) {
  const ApplicationInfoPtr info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), package_.name.c_str());
  const SemVer& version = package_.version;
  webkit_application_info_set_version(info.get(), static_cast<guint64>(version.major),
                                      static_cast<guint64>(version.minor), static_cast<guint64>(version.patch));
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), this);
}

WebKitWebView* AutomationHost::on_create_web_view(WebKitAutomationSession*, gpointer self) {
  return static_cast<AutomationHost*>(self)->view_.get();
}

}  // namespace velmora::framework::gtk

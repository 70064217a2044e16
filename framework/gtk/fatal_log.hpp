// GLib's fatal log messages end the program as its own fatal errors do. GLib, GTK and WebKit stop
// the process with a breakpoint trap after a message at the error level (g_error), or one that
// GLib is set to treat as fatal (G_DEBUG=fatal-warnings, say); taken here first, such a message
// ends the process with one line on standard error that carries the library's text, and the
// fatal exit status. Every other message goes on to GLib's own output as before.
#pragma once

#include <functional>

#include <glib.h>

#include "framework/gtk/starting_pages.hpp"
#include "framework/library_fatal.hpp"

namespace velmora::framework::gtk {

class FatalLogHandling {
 public:
  using SandboxTrialRunner = std::function<SandboxTrial()>;

  // `try_sandbox` tells why the web view's sandbox failed, when a message says it did.
  explicit FatalLogHandling(SandboxTrialRunner try_sandbox);
  FatalLogHandling(const FatalLogHandling&) = delete;
  FatalLogHandling& operator=(const FatalLogHandling&) = delete;

  // Takes GLib's messages for the rest of the process: call once, before GTK starts, on an object
  // that lives until the process ends.
  void install();

  // The pages a fatal error on a helper that ended as it started is told against.
  StartingPages& starting_pages() { return starting_; }

 private:
  static void on_message(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer self);
  static GLogWriterOutput on_entry(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer self);
  bool ends_process(GLogLevelFlags level, const GLogField* fields, gsize count) const;
  [[noreturn]] void end(const char* domain, const char* message) const;

  SandboxTrialRunner try_sandbox_;
  StartingPages starting_;
  GLogLevelFlags always_fatal_ = static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK);
};

}  // namespace velmora::framework::gtk

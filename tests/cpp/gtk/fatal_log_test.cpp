// GLib's fatal messages end the process with the fatal exit status and one line, whatever the
// domain and whichever logging call; other messages go on to GLib's output and the process runs on.
// Each case runs in a child process, since the handling is the process's own from then on.
#include "framework/gtk/fatal_log.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "framework/fatal.hpp"

namespace velmora::framework::gtk {
namespace {

// A death test's stderr matcher for exactly `line` and its line break.
std::string exactly(const std::string& line) {
  std::string pattern = "^";
  for (const char c : line) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern + "\n$";
}

// Installs the handling for the rest of the child process. None of the messages here points at the
// sandbox, so it is never tried.
FatalLogHandling& installed() {
  static FatalLogHandling handling([] { return SandboxTrial{}; });
  handling.install();
  return handling;
}

const ::testing::ExitedWithCode kFatal(kFatalExitStatus);

class ErrorOfDomain : public ::testing::TestWithParam<const char*> {};

TEST_P(ErrorOfDomain, EndsWithTheFatalStatusAndOneLine) {
  const char* domain = GetParam();
  const std::string line = domain[0] == '\0' ? "a library the app runs on failed: it broke"
                                             : std::string("a library the app runs on failed (") + domain + "): it broke";
  const char* logged_domain = domain[0] == '\0' ? nullptr : domain;
  EXPECT_EXIT(
      {
        installed();
        g_log(logged_domain, G_LOG_LEVEL_ERROR, "%s", "it broke");
      },
      kFatal, exactly(line));
  EXPECT_EXIT(
      {
        installed();
        g_log_structured(logged_domain, G_LOG_LEVEL_ERROR, "MESSAGE", "%s", "it broke");
      },
      kFatal, exactly(line));
}

// WebKit logs in no domain of its own.
INSTANTIATE_TEST_SUITE_P(Domains, ErrorOfDomain, ::testing::Values("GLib", "GLib-GIO", "Gtk", "Gdk", ""));

TEST(FatalLog, WarningsAndCriticalsGoOnToGLibsOutput) {
  EXPECT_EXIT(
      {
        installed();
        g_log("Gtk", G_LOG_LEVEL_WARNING, "%s", "only a warning");
        g_log_structured("GLib-GIO", G_LOG_LEVEL_CRITICAL, "MESSAGE", "%s", "only a critical");
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "Gtk-WARNING \\*\\*: [0-9:.]+: only a warning\n(.|\n)*GLib-GIO-CRITICAL \\*\\*: [0-9:.]+: only a critical");
}

TEST(FatalLog, AWarningMadeFatalEverywhereEndsTheProcess) {
  EXPECT_EXIT(
      {
        g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK | G_LOG_LEVEL_WARNING));
        installed();
        g_log("Gtk", G_LOG_LEVEL_WARNING, "%s", "fatal here");
      },
      kFatal, exactly("a library the app runs on failed (Gtk): fatal here"));
  EXPECT_EXIT(
      {
        g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK | G_LOG_LEVEL_WARNING));
        installed();
        g_log_structured("Gtk", G_LOG_LEVEL_WARNING, "MESSAGE", "%s", "fatal here");
      },
      kFatal, exactly("a library the app runs on failed (Gtk): fatal here"));
}

TEST(FatalLog, AWarningMadeFatalForItsDomainEndsTheProcess) {
  EXPECT_EXIT(
      {
        installed();
        g_log_set_fatal_mask("Gtk", G_LOG_LEVEL_WARNING);
        g_log("Gtk", G_LOG_LEVEL_WARNING, "%s", "fatal here");
      },
      kFatal, exactly("a library the app runs on failed (Gtk): fatal here"));
}

TEST(FatalLog, AHelperThatEndsAsItStartsIsToldAgainstTheWindowWaitingForIt) {
  constexpr const char* kShortRead = "readPIDFromPeer: Unexpected short read from PID socket.";
  EXPECT_EXIT(
      {
        installed().starting_pages().starting("main");
        g_log(nullptr, G_LOG_LEVEL_ERROR, "%s", kShortRead);
      },
      kFatal, exactly(std::string("the web process of window main ended as it started; giving up. WebKit said: ") + kShortRead));
  EXPECT_EXIT(
      {
        auto& pages = installed().starting_pages();
        pages.starting("main");
        pages.started("main");
        g_log(nullptr, G_LOG_LEVEL_ERROR, "%s", kShortRead);
      },
      kFatal, exactly(std::string("a helper process of the web view ended as it started; giving up. WebKit said: ") + kShortRead));
}

}  // namespace
}  // namespace velmora::framework::gtk

#include "framework/library_fatal.hpp"

#include <algorithm>

namespace velmora::framework {
namespace {

// WebKit's texts for the sandbox's D-Bus proxy, which it starts inside bubblewrap before the first
// web process: the proxy's sandbox ended at once, or bwrap could not be started.
constexpr std::string_view kProxyEnded = "Failed to fully launch dbus-proxy";
constexpr std::string_view kProxyNotStarted = "Failed to start dbus proxy";
// WebKit's text for a helper process that ended before it had told its pid.
constexpr std::string_view kEndedAtStart = "readPIDFromPeer: Unexpected short read from PID socket";

std::string one_line(std::string_view text) {
  std::string line(text);
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return line;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string webkit_said(std::string_view message) { return ". WebKit said: " + one_line(message); }

std::string sandbox_refused(std::string_view message, const SandboxTrial& trial) {
  std::string line = "the web view's sandbox (bubblewrap) cannot run here: the system refused it";
  if (!trial.said.empty()) line += " (" + one_line(trial.said) + ")";
  return line +
         ". Let bwrap create user namespaces (where an AppArmor policy restricts them, give bwrap a profile "
         "that allows them), then start the app again" +
         webkit_said(message);
}

std::string sandbox_not_started(std::string_view message, std::string_view said = {}) {
  std::string line = "the web view's sandbox (bubblewrap) could not be started";
  if (!said.empty()) line += " (" + one_line(said) + ")";
  return line + ": check that bubblewrap (the bwrap program) is installed and may be run, then start the app again" +
         webkit_said(message);
}

std::string proxy_ended(std::string_view message, const LibraryFatalContext& context) {
  const SandboxTrial trial = context.try_sandbox ? context.try_sandbox() : SandboxTrial{};
  switch (trial.outcome) {
    case SandboxTrial::Outcome::Refused:
      return sandbox_refused(message, trial);
    case SandboxTrial::Outcome::CannotRun:
      return sandbox_not_started(message, trial.said);
    case SandboxTrial::Outcome::Runs:
      break;
  }
  return "the web view's sandbox (bubblewrap) runs, but the D-Bus proxy it starts for the web process ended at once "
         "(bwrap's own message, where it wrote one, says why); giving up" +
         webkit_said(message);
}

std::string ended_at_start(std::string_view message, const LibraryFatalContext& context) {
  const std::string which = context.starting_window ? "the web process of window " + *context.starting_window
                                                    : std::string("a helper process of the web view");
  return which + " ended as it started; giving up" + webkit_said(message);
}

}  // namespace

std::string library_fatal_line(std::string_view domain, std::string_view message, const LibraryFatalContext& context) {
  if (starts_with(message, kProxyEnded)) return proxy_ended(message, context);
  if (starts_with(message, kProxyNotStarted)) return sandbox_not_started(message);
  if (starts_with(message, kEndedAtStart)) return ended_at_start(message, context);
  const std::string source = domain.empty() ? std::string() : " (" + one_line(domain) + ")";
  return "a library the app runs on failed" + source + ": " + one_line(message);
}

}  // namespace velmora::framework

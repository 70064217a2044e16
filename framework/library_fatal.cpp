/*
 * Matches a library's fatal message by its leading text against three known WebKit messages and
 * builds one line of advice for each, with a generic line for anything else. For the D-Bus proxy
 * case it runs the context's sandbox trial to tell a refused sandbox from a bwrap that cannot
 * start and from a proxy that ended on its own. The helper case names the waiting window when one
 * is known. Every variant ends with the library's text flattened to one line.
 */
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
  // Both CR and LF become spaces: "a\r\nb" gives "a  b", two spaces, so the result stays on one
  // line.
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return line;
}

// " (what)", or nothing where there is nothing to say.
std::string bracketed(std::string_view what) { return what.empty() ? std::string() : " (" + one_line(what) + ")"; }

std::string webkit_said(std::string_view message) { return ". WebKit said: " + one_line(message); }

std::string sandbox_refused(std::string_view message, std::string_view said) {
  return "the web view's sandbox (bubblewrap) cannot run here: the system refused it" + bracketed(said) +
         ". Let bwrap create user namespaces (where an AppArmor policy restricts them, give bwrap a profile "
         "that allows them), then start the app again" +
         webkit_said(message);
}

std::string sandbox_not_started(std::string_view message, std::string_view said = {}) {
  return "the web view's sandbox (bubblewrap) could not be started" + bracketed(said) +
         ": check that bubblewrap (the bwrap program) is installed and may be run, then start the app again" +
         webkit_said(message);
}

std::string proxy_ended(std::string_view message, const LibraryFatalContext& context) {
  // Without a trial function the default SandboxTrial says Runs and falls through to the
  // proxy-ended text.
  const SandboxTrial trial = context.try_sandbox ? context.try_sandbox() : SandboxTrial{};
  switch (trial.outcome) {
    case SandboxTrial::Outcome::Refused:
      return sandbox_refused(message, trial.said);
    case SandboxTrial::Outcome::CannotRun:
      return sandbox_not_started(message, trial.said);
    case SandboxTrial::Outcome::Runs:
      break;
  }
  // Reached only when the trial ran bwrap successfully, so the sandbox itself is not to blame.
  return "the web view's sandbox (bubblewrap) runs, but the D-Bus proxy it starts for the web process ended at once "
         "(bwrap's own message, where it wrote one, says why); giving up" +
         webkit_said(message);
}

std::string ended_at_start(std::string_view message, const LibraryFatalContext& context) {
  // With window "main" waiting this reads "the web process of window main ended as it started".
  const std::string which = context.starting_window ? "the web process of window " + *context.starting_window
                                                    : std::string("a helper process of the web view");
  return which + " ended as it started; giving up" + webkit_said(message);
}

}  // namespace

std::string library_fatal_line(std::string_view domain, std::string_view message, const LibraryFatalContext& context) {
  // Prefix matches, so WebKit may append details after the known text; the first match wins.
  if (message.starts_with(kProxyEnded)) return proxy_ended(message, context);
  // No trial here: this message alone says that bwrap could not be started, and with nothing said,
  // no bracket is added.
  if (message.starts_with(kProxyNotStarted)) return sandbox_not_started(message);
  if (message.starts_with(kEndedAtStart)) return ended_at_start(message, context);
  // An empty domain adds no bracket, giving "a library the app runs on failed: " and the message.
  return "a library the app runs on failed" + bracketed(domain) + ": " + one_line(message);
}

}  // namespace velmora::framework

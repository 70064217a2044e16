// The line a library's fatal message ends the program with: what it says of each kind of failure,
// and that the sandbox is tried only for a message that points at it.
#include "framework/library_fatal.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace velmora::framework {
namespace {

using Outcome = SandboxTrial::Outcome;

// The proxy-ended message is the only one in these cases that leads to a sandbox trial. Each case
// using it expects exactly one call, and the line then depends on the trial's outcome.
constexpr const char* kProxyEnded = "Failed to fully launch dbus-proxy: Child process exited with code 1";
// The escaped bytes stay in the message as they are. The expected line appends the message
// unchanged, and this message gets the not-started text with no trial at all.
constexpr const char* kProxyNotStarted =
    "Failed to start dbus proxy: Failed to spawn child process \xE2\x80\x9C/usr/bin/bwrap\xE2\x80\x9D (Permission denied)";
// The short-read message is told against the starting window when the context names one, and
// against a helper otherwise; it never triggers a trial.
constexpr const char* kShortRead =
    "readPIDFromPeer: Unexpected short read from PID socket. (This usually means the auxiliary process crashed "
    "immediately. Investigate that instead!)";
// Follows the refused text and ends in "WebKit said: ", so the library's own message comes
// straight after it.
const std::string kRefusedAdvice =
    ". Let bwrap create user namespaces (where an AppArmor policy restricts them, give bwrap a profile that allows "
    "them), then start the app again. WebKit said: ";
// Starts with ": " rather than ". ". It is shared by a trial whose outcome is CannotRun and by the
// message that bwrap could not be spawned.
const std::string kNotStartedAdvice =
    ": check that bubblewrap (the bwrap program) is installed and may be run, then start the app again. WebKit said: ";

// One row: the library message, what the context offers, and the exact line plus trial count
// expected back.
struct LineCase {
  std::string name;
  std::string domain;
  std::string message;
  // Null when no page is waiting for its web process, which changes the short-read line from a
  // window to a helper.
  std::optional<std::string> starting_window;
  // What the probe returns if called. Cases that expect no trial give it the said text "never
  // asked", so a trial would show in the line as well as in the count.
  SandboxTrial trial;
  // The whole expected line, compared exactly.
  std::string line;
  int trials;  // how often the sandbox is tried
};

// Lets gtest name a failing case by its description.
void PrintTo(const LineCase& line, std::ostream* out) { *out << line.name; }

class LibraryFatalLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(LibraryFatalLine, SaysWhatWentWrong) {
  const LineCase& line = GetParam();
  int trials = 0;
  // The probe counts its own calls, so the test can check that a trial happens only when a message
  // calls for one, and at most once.
  const LibraryFatalContext context{line.starting_window, [&] {
                                      ++trials;
                                      return line.trial;
                                    }};
  EXPECT_EQ(library_fatal_line(line.domain, line.message, context), line.line);
  EXPECT_EQ(trials, line.trials);
}

// The refused cases show that an empty said text drops the parenthesis entirely. The last case
// shows a line break inside the message becoming a single space, so "memfd\nsecond line" ends up
// as "memfd second line".
INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryFatalLine,
    ::testing::Values(
        LineCase{"the sandbox refused a user namespace, with what bwrap said",
                 "",
                 kProxyEnded,
                 "main",
                 {Outcome::Refused, "bwrap: setting up uid map: Permission denied"},
                 "the web view's sandbox (bubblewrap) cannot run here: the system refused it "
                 "(bwrap: setting up uid map: Permission denied)" +
                     kRefusedAdvice + kProxyEnded,
                 1},
        LineCase{"the sandbox refused, bwrap said nothing",
                 "",
                 kProxyEnded,
                 std::nullopt,
                 {Outcome::Refused, ""},
                 "the web view's sandbox (bubblewrap) cannot run here: the system refused it" +
                     kRefusedAdvice + kProxyEnded,
                 1},
        LineCase{"the proxy ended and bwrap cannot be started",
                 "",
                 kProxyEnded,
                 std::nullopt,
                 {Outcome::CannotRun, "bwrap: No such file or directory"},
                 "the web view's sandbox (bubblewrap) could not be started (bwrap: No such file or directory)" +
                     kNotStartedAdvice + kProxyEnded,
                 1},
        LineCase{"the proxy ended though the sandbox runs (a stale accessibility bus, say)",
                 "",
                 kProxyEnded,
                 std::nullopt,
                 {Outcome::Runs, ""},
                 std::string("the web view's sandbox (bubblewrap) runs, but the D-Bus proxy it starts for the web "
                             "process ended at once (bwrap's own message, where it wrote one, says why); giving up. "
                             "WebKit said: ") +
                     kProxyEnded,
                 1},
        LineCase{"bwrap could not be started for the proxy",
                 "",
                 kProxyNotStarted,
                 std::nullopt,
                 {Outcome::Refused, "never asked"},
                 "the web view's sandbox (bubblewrap) could not be started" + kNotStartedAdvice + kProxyNotStarted,
                 0},
        LineCase{"the web process of a window ended as it started",
                 "",
                 kShortRead,
                 "main",
                 {Outcome::Refused, "never asked"},
                 std::string("the web process of window main ended as it started; giving up. WebKit said: ") +
                     kShortRead,
                 0},
        LineCase{"a helper ended as it started while no page waited for one",
                 "",
                 kShortRead,
                 std::nullopt,
                 {},
                 std::string("a helper process of the web view ended as it started; giving up. WebKit said: ") +
                     kShortRead,
                 0},
        LineCase{"any other message, with its domain",
                 "Gtk",
                 "cannot open display: :99",
                 "main",
                 {Outcome::Refused, "never asked"},
                 "a library the app runs on failed (Gtk): cannot open display: :99",
                 0},
        LineCase{"any other message, of no domain, on one line",
                 "",
                 "Failed to write memfd\nsecond line",
                 std::nullopt,
                 {},
                 "a library the app runs on failed: Failed to write memfd second line",
                 0}));

}  // namespace
}  // namespace velmora::framework

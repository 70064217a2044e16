// What the program says when a library below it (GLib, GTK, WebKit) ends it with a fatal error of
// its own: the library's text inside one line that says, where the text lets us tell, what went
// wrong and what the user can do about it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::framework {

// What a trial run of the web view's sandbox (bubblewrap) found.
struct SandboxTrial {
  enum class Outcome {
    Runs,       // it made its namespaces and ran a program in them
    Refused,    // it started and failed: the system would not let it make its namespaces
    CannotRun,  // the bwrap program could not be started at all
  };
  Outcome outcome = Outcome::Runs;
  std::string said;  // its first line on standard error, or why it could not be started
};

struct LibraryFatalContext {
  // The window whose page is waiting for its web process to start, if any.
  std::optional<std::string> starting_window;
  // Tries the sandbox; called only for a message that points at it.
  std::function<SandboxTrial()> try_sandbox;
};

// The one line (no line break in it) for the fatal message `message` of log domain `domain`
// (empty where the library gave none).
std::string library_fatal_line(std::string_view domain, std::string_view message, const LibraryFatalContext& context);

}  // namespace velmora::framework

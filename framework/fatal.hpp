// Fatal start-up failures: the message goes to standard error and the process ends with 101.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace velmora::framework {

inline constexpr int kFatalExitStatus = 101;

// Raised where a failure leaves the application unusable; whoever owns the thread reports it.
// Its text is the whole fatal message.
class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes the standard fatal-error report (the message on a line of its own) to standard error.
void report_fatal(std::string_view message);

// Reports `message` and ends the process at once with the fatal exit status.
[[noreturn]] void die(std::string_view message);

// The fatal message for an exception: a FatalError's own text; any other exception was not meant
// to end the program, and its message says so.
std::string fatal_message(const std::exception_ptr& failure);

// Reports the exception being handled and ends the process with the fatal exit status. The one
// way out for whatever escapes start-up, the build or a callback of the event loop.
[[noreturn]] void die_of_current_exception() noexcept;

// Runs `body` where no caller can take an exception: where C code has called in (a GLib source, a
// signal handler, a WebKit or libcurl callback), through whose frames an exception must not
// unwind, at the top of a thread of ours, or in a destructor. Whatever escapes is fatal here.
template <class Body>
auto callback_boundary(Body&& body) noexcept -> decltype(std::forward<Body>(body)()) {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    die_of_current_exception();
  }
}

}  // namespace velmora::framework

// Fatal start-up failures: the message goes to standard error and the process ends with 101.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora::framework {

inline constexpr int kFatalExitStatus = 101;

// Raised where a failure leaves the application unusable; whoever owns the thread reports it.
class FatalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes the standard fatal-error report (the message on a line of its own) to standard error.
void report_fatal(std::string_view message);

// Reports `message` and ends the process at once with the fatal exit status.
[[noreturn]] void die(std::string_view message);

}  // namespace velmora::framework

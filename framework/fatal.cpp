#include "framework/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace velmora::framework {

void report_fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
}

void die(std::string_view message) {
  report_fatal(message);
  // Other threads may still hold GTK, curl or runtime state: leave without running destructors.
  std::_Exit(kFatalExitStatus);
}

std::string fatal_message(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const FatalError& error) {
    return error.what();
  } catch (const std::exception& error) {
    return std::string("unexpected failure: ") + error.what();
  } catch (...) {
    return "unexpected failure of an unknown kind";
  }
}

void die_of_current_exception() noexcept {
  // Building the message may itself fail (it allocates); the exit status must still be the fatal one.
  try {
    die(fatal_message(std::current_exception()));
  } catch (...) {
    die("unexpected failure");
  }
}

}  // namespace velmora::framework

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

}  // namespace velmora::framework

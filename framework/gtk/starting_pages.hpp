// The windows whose page waits for a web process to start: from the load that starts one (the
// first, or the reload after one ended) until the page has loaded in it. Read from any thread:
// a library's fatal error on a helper that ended as it started names the window it was for.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora::framework::gtk {

class StartingPages {
 public:
  void starting(const std::string& window);
  // The page of `window` has loaded, or the window is gone.
  void started(const std::string& window);
  // The window that began to wait last, if any waits.
  std::optional<std::string> latest() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> windows_;  // in the order they began to wait
};

}  // namespace velmora::framework::gtk

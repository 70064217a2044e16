/*
 * Keeps a mutex-guarded list of window labels in the order they began to wait, each label at most
 * once.
 */
#include "framework/gtk/starting_pages.hpp"

#include <algorithm>

namespace velmora::framework::gtk {

void StartingPages::starting(const std::string& window) {
  std::scoped_lock lock(mutex_);
  // Erasing first moves a window that starts again to the end, so latest names it.
  std::erase(windows_, window);
  windows_.push_back(window);
}

void StartingPages::started(const std::string& window) {
  std::scoped_lock lock(mutex_);
  std::erase(windows_, window);
}

std::optional<std::string> StartingPages::latest() const {
  std::scoped_lock lock(mutex_);
  if (windows_.empty()) return std::nullopt;
  return windows_.back();
}

}  // namespace velmora::framework::gtk

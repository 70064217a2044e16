// How often a page whose web process ended is loaded again: a page that keeps ending is not
// reloaded for ever.
#pragma once

#include <chrono>
#include <deque>
#include <functional>

namespace velmora::framework {

class ReloadPolicy {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // At most this many reloads within any span of kSpan; the next end within it is refused.
  static constexpr int kReloadsPerSpan = 3;
  static constexpr std::chrono::seconds kSpan{60};

  explicit ReloadPolicy(Clock clock = &std::chrono::steady_clock::now) : clock_(std::move(clock)) {}

  // Called when the page's web process has ended: whether the page may load again now. An
  // admitted reload counts against later ones; a refused one does not.
  bool admit_reload();

 private:
  Clock clock_;
  std::deque<std::chrono::steady_clock::time_point> recent_;  // admitted reloads within the span
};

}  // namespace velmora::framework

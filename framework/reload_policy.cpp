/*
 * Keeps the times of recently admitted reloads and refuses one once kReloadsPerSpan of them fall
 * within kSpan.
 */
#include "framework/reload_policy.hpp"

namespace velmora::framework {

bool ReloadPolicy::admit_reload() {
  const auto now = clock_();
  while (!recent_.empty() && now - recent_.front() >= kSpan) recent_.pop_front();
  if (recent_.size() >= static_cast<std::size_t>(kReloadsPerSpan)) return false;
  recent_.push_back(now);
  return true;
}

}  // namespace velmora::framework

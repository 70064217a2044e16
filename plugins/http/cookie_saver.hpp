// Keeps the cookie file in step with the jar: each change schedules a save on the runtime's
// blocking pool; a save still waiting to start is not repeated but simply writes the latest jar,
// and a change during a save runs one more after it.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include "framework/runtime.hpp"
#include "plugins/http/cookie_jar.hpp"

namespace velmora::plugins::http {

class CookieSaver : public std::enable_shared_from_this<CookieSaver> {
 public:
  // `runtime` must outlive every save this schedules. Removes what a save cut short left behind.
  CookieSaver(std::shared_ptr<const CookieJar> jar, std::filesystem::path file, framework::Runtime& runtime);

  void schedule();
  // Writes a pending save now and waits for one in progress; for a clean exit.
  void flush();

 private:
  enum class State { Idle, Queued, Saving, SavingThenQueued };

  void save_queued();  // the blocking job
  void write() const;

  std::shared_ptr<const CookieJar> jar_;
  std::filesystem::path file_;
  framework::Runtime& runtime_;
  std::mutex mutex_;
  std::condition_variable saved_;
  State state_ = State::Idle;
};

}  // namespace velmora::plugins::http

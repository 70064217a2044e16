#include "plugins/http/cookie_saver.hpp"

#include <exception>

#include "framework/app_paths.hpp"
#include "plugins/http/atomic_file.hpp"

namespace velmora::plugins::http {

CookieSaver::CookieSaver(std::shared_ptr<const CookieJar> jar, std::filesystem::path file,
                         framework::Runtime& runtime)
    : jar_(std::move(jar)), file_(std::move(file)), runtime_(runtime) {
  // A save that the end of the process cut short left its new file beside the jar.
  remove_unfinished_replacements(file_);
}

void CookieSaver::schedule() {
  std::scoped_lock lock(mutex_);
  switch (state_) {
    case State::Idle:
      state_ = State::Queued;
      runtime_.spawn_blocking([self = shared_from_this()] { self->save_queued(); });
      break;
    case State::Saving: state_ = State::SavingThenQueued; break;
    case State::Queued:
    case State::SavingThenQueued: break;  // the save to come will write the latest jar
  }
}

void CookieSaver::save_queued() {
  std::unique_lock lock(mutex_);
  // flush() may have written this save already.
  while (state_ == State::Queued) {
    state_ = State::Saving;
    lock.unlock();
    write();
    lock.lock();
    state_ = state_ == State::SavingThenQueued ? State::Queued : State::Idle;
    saved_.notify_all();
  }
}

void CookieSaver::flush() {
  std::unique_lock lock(mutex_);
  saved_.wait(lock, [this] { return state_ == State::Idle || state_ == State::Queued; });
  if (state_ == State::Queued) {
    state_ = State::Saving;
    write();
    state_ = State::Idle;
    saved_.notify_all();
  }
}

void CookieSaver::write() const {
  try {
    framework::create_private_dir(file_.parent_path());
    replace_file_atomically(file_, jar_->netscape_text(), 0600);
  } catch (const std::exception&) {
    // Nothing is logged in this program; the next change tries again.
  }
}

}  // namespace velmora::plugins::http

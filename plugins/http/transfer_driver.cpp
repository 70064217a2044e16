/*
 * Runs every transfer on one thread. start() and cancel() queue commands under a mutex and wake
 * the multi handle. Each loop round takes the commands, performs, and hands each finished handle
 * back to its Transfer, which either re-adds its next hop or is dropped from active_. Once stop()
 * sets the flag, the loop ends and every active or still queued transfer fails.
 */
#include "plugins/http/transfer_driver.hpp"

#include <new>

#include "framework/fatal.hpp"

namespace velmora::plugins::http {

TransferDriver::TransferDriver() {
  ensure_curl_initialised();
  multi_.reset(curl_multi_init());
  if (!multi_) throw std::bad_alloc();
  // Nothing above the driver's loop can take what escapes it: it ends the program as the main
  // thread's unexpected failures do.
  thread_ = std::thread([this] { framework::callback_boundary([this] { run(); }); });
}

void TransferDriver::stop() {
  {
    std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  curl_multi_wakeup(multi_.get());
  if (thread_.joinable()) thread_.join();
}

void TransferDriver::start(TransferId id, std::unique_ptr<Transfer> transfer) {
  {
    std::scoped_lock lock(mutex_);
    commands_.push_back({id, std::move(transfer)});
  }
  curl_multi_wakeup(multi_.get());
}

void TransferDriver::cancel(TransferId id) {
  {
    std::scoped_lock lock(mutex_);
    commands_.push_back({id, nullptr});
  }
  curl_multi_wakeup(multi_.get());
}

void TransferDriver::run() {
  while (take_commands()) {
    int running = 0;
    curl_multi_perform(multi_.get(), &running);
    finish_done_transfers();
    // Waits for socket activity or a wake-up from start(), cancel() or the destructor.
    curl_multi_poll(multi_.get(), nullptr, 0, 60'000, nullptr);
  }
  constexpr std::string_view kStopped = "the HTTP client stopped";
  for (const auto& [id, transfer] : active_) {
    curl_multi_remove_handle(multi_.get(), transfer->easy());
    transfer->fail(kStopped);
  }
  active_.clear();
  std::vector<Command> unstarted;
  {
    std::scoped_lock lock(mutex_);
    // Commands queued after the loop's last take are failed here, so every handed-over transfer is
    // still finished.
    unstarted.swap(commands_);
  }
  for (auto& command : unstarted) {
    if (command.transfer) command.transfer->fail(kStopped);
  }
}

bool TransferDriver::take_commands() {
  std::vector<Command> commands;
  {
    std::scoped_lock lock(mutex_);
    if (stopping_) return false;
    commands.swap(commands_);
  }
  // Commands run in queue order, so a cancel queued after its start in the same batch finds the
  // transfer active. A cancel for an id not in active_ does nothing.
  for (auto& command : commands) {
    if (!command.transfer) {
      end(command.id, kCancelled);
      continue;
    }
    CURL* easy = command.transfer->easy();
    active_[command.id] = std::move(command.transfer);
    curl_multi_add_handle(multi_.get(), easy);
  }
  return true;
}

void TransferDriver::finish_done_transfers() {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* easy = message->easy_handle;
    const CURLcode result = message->data.result;
    Transfer* transfer = nullptr;
    // CURLOPT_PRIVATE holds the owning Transfer, so the handle leads back to it without a lookup
    // in active_.
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
    // The handle must leave the multi handle before advance(), which replaces it with the next
    // hop's handle when it follows a redirect.
    curl_multi_remove_handle(multi_.get(), easy);
    if (transfer->advance(result)) {
      curl_multi_add_handle(multi_.get(), transfer->easy());
      continue;
    }
    std::erase_if(active_, [transfer](const auto& entry) { return entry.second.get() == transfer; });
  }
}

void TransferDriver::end(TransferId id, std::string_view cause) {
  auto found = active_.find(id);
  if (found == active_.end()) return;
  curl_multi_remove_handle(multi_.get(), found->second->easy());
  found->second->fail(cause);
  active_.erase(found);
}

}  // namespace velmora::plugins::http

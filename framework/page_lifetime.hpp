// One document shown in a web view, from its load until the view shows another or its web process
// ends. What is kept for a page (a response body it has yet to read, a request it has yet to send)
// is tied to it, so that it goes when the page does rather than waiting for a page that is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace velmora::framework {

// Safe to use from any thread.
class PageLifetime {
 public:
  using Release = std::function<void()>;
  using Ticket = std::uint64_t;

  PageLifetime() = default;
  PageLifetime(const PageLifetime&) = delete;
  PageLifetime& operator=(const PageLifetime&) = delete;

  bool ended() const;

  // Runs `release` once the page ends; at once, on the calling thread, when it has ended already.
  // The ticket withdraws it; Ticket{} withdraws nothing.
  Ticket on_end(Release release);

  // Withdraws a release that is no longer needed (what it releases went its own way).
  void forget(Ticket ticket);

  // Ends the page: runs each release not withdrawn, once, on the calling thread. Later calls do
  // nothing.
  void end();

 private:
  mutable std::mutex mutex_;
  bool ended_ = false;
  Ticket next_ticket_ = 1;
  std::map<Ticket, Release> releases_;
};

}  // namespace velmora::framework

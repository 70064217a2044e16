/*
 * Holds each page's pending releases under one mutex until end() marks the page ended and runs
 * them. Once the page has ended, on_end runs a new release at once instead of holding it.
 */
#include "framework/page_lifetime.hpp"

namespace velmora::framework {

bool PageLifetime::ended() const {
  std::scoped_lock lock(mutex_);
  return ended_;
}

PageLifetime::Ticket PageLifetime::on_end(Release release) {
  {
    std::scoped_lock lock(mutex_);
    if (!ended_) {
      // Tickets start at 1, so Ticket{} (zero), which is returned when the release already ran,
      // matches no stored entry and forget ignores it.
      const Ticket ticket = next_ticket_++;
      releases_.emplace(ticket, std::move(release));
      return ticket;
    }
  }
  // Run without the lock: a release may well touch this page again.
  release();
  return Ticket{};
}

void PageLifetime::forget(Ticket ticket) {
  std::scoped_lock lock(mutex_);
  releases_.erase(ticket);
}

void PageLifetime::end() {
  std::map<Ticket, Release> releases;
  {
    std::scoped_lock lock(mutex_);
    if (ended_) return;
    ended_ = true;
    // Emptying the map under the lock lets the releases run unlocked, in ticket order, which is
    // registration order.
    releases.swap(releases_);
  }
  for (auto& [ticket, release] : releases) release();
}

}  // namespace velmora::framework

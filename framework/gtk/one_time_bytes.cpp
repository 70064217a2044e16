/*
 * Each result is stored in a map under a fresh random token and tied to its page. The page's end
 * callback erases that entry, while take and the destructor hand back the ticket saved in the
 * entry.
 */
#include "framework/gtk/one_time_bytes.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <system_error>

namespace velmora::framework::gtk {
namespace {

// 128 bits from the kernel's generator, as 32 lower-case hex digits.
std::string random_token() {
  std::array<unsigned char, 16> raw{};
  std::size_t filled = 0;
  while (filled < raw.size()) {
    // getrandom may fill fewer bytes than asked, so the loop resumes at `filled` until all 16 are
    // set; an interrupted call is simply retried.
    const ssize_t got = getrandom(raw.data() + filled, raw.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(raw.size() * 2);
  for (const unsigned char byte : raw) {
    // Each byte gives two digits, high nibble first: 0x3c gives '3' then 'c'.
    token.push_back(kHex[byte >> 4]);
    token.push_back(kHex[byte & 0xF]);
  }
  return token;
}

}  // namespace

OneTimeBytes::~OneTimeBytes() {
  // The end callbacks capture `this`, so every ticket still held is handed back before the map
  // goes.
  for (const auto& [token, entry] : entries_) entry.page->forget(entry.release);
}

std::string OneTimeBytes::put(Bytes bytes, const std::shared_ptr<PageLifetime>& page) {
  std::string token = random_token();
  entries_.insert_or_assign(token, Entry{std::move(bytes), page, {}});
  // A page that has ended already drops the result at once.
  const auto release = page->on_end([this, token] { entries_.erase(token); });
  // The entry is looked up again because, for a page that has already ended, on_end has already
  // erased it and there is no entry to hold the ticket.
  if (const auto entry = entries_.find(token); entry != entries_.end()) entry->second.release = release;
  return token;
}

std::optional<Bytes> OneTimeBytes::take(std::string_view token) {
  const auto entry = entries_.find(std::string(token));
  if (entry == entries_.end()) return std::nullopt;
  Bytes bytes = std::move(entry->second.bytes);
  // The ticket goes back to the page before the entry is erased, as the destructor does for the
  // entries it still holds.
  entry->second.page->forget(entry->second.release);
  entries_.erase(entry);
  return bytes;
}

}  // namespace velmora::framework::gtk

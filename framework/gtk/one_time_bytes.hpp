// Raw command results waiting for the page to fetch them from the local origin: each is kept
// under an unguessable token and handed out once, or dropped when the page it was for ends.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "framework/invoke.hpp"
#include "framework/page_lifetime.hpp"

namespace velmora::framework::gtk {

// Used on the main thread only, where pages also end.
class OneTimeBytes {
 public:
  OneTimeBytes() = default;
  OneTimeBytes(const OneTimeBytes&) = delete;
  OneTimeBytes& operator=(const OneTimeBytes&) = delete;
  ~OneTimeBytes();

  // Keeps `bytes` for `page` and returns the token that fetches them.
  std::string put(Bytes bytes, const std::shared_ptr<PageLifetime>& page);

  // The bytes stored under `token`, which is forgotten; nothing for an unknown or spent token.
  std::optional<Bytes> take(std::string_view token);

 private:
  struct Entry {
    Bytes bytes;
    std::shared_ptr<PageLifetime> page;
    PageLifetime::Ticket release;
  };

  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace velmora::framework::gtk

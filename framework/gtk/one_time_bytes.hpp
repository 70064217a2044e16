// Raw command results waiting for the page to fetch them from the local origin: each is kept
// under an unguessable token and handed out once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "framework/invoke.hpp"

namespace velmora::framework::gtk {

// Used on the main thread only.
class OneTimeBytes {
 public:
  // Keeps `bytes` and returns the token that fetches them.
  std::string put(Bytes bytes);

  // The bytes stored under `token`, which is forgotten; nothing for an unknown or spent token.
  std::optional<Bytes> take(std::string_view token);

 private:
  std::unordered_map<std::string, Bytes> entries_;
};

}  // namespace velmora::framework::gtk

// What a SyncConfig is as a plain JSON value, read from the record's definition rather than from
// its reader: an object whose six keys hold five strings and a u32, any other keys being free, or
// an array of exactly those six values in declaration order.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmora::fuzz {

inline constexpr std::array<std::string_view, 6> kSyncConfigKeys = {"apiBase",       "idToken",  "refreshToken",
                                                                    "tokenEndpoint", "clientId", "days"};

// `days`: an integer written without fraction or exponent, from 0 to 4294967295 ("-0" is zero).
inline bool is_days(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max();
  return value.is_number_integer() && value.get<std::int64_t>() == 0;
}

inline bool is_sync_config(const nlohmann::json& value) {
  const auto fits = [](std::size_t field, const nlohmann::json& found) {
    return field == kSyncConfigKeys.size() - 1 ? is_days(found) : found.is_string();
  };
  bool all_fit = value.is_object() || (value.is_array() && value.size() == kSyncConfigKeys.size());
  for (std::size_t field = 0; all_fit && field < kSyncConfigKeys.size(); ++field) {
    if (value.is_array()) {
      all_fit = fits(field, value[field]);
    } else {
      const auto found = value.find(kSyncConfigKeys[field]);
      all_fit = found != value.end() && fits(field, *found);
    }
  }
  return all_fit;
}

inline bool is_sync_config_key(std::string_view key) { return std::ranges::find(kSyncConfigKeys, key) != kSyncConfigKeys.end(); }

}  // namespace velmora::fuzz

// The JSON reader's standard descriptions of a fault: what was found, then what was expected.
// They carry no line or column.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmora::framework {

// A value as the texts describe it: its kind and, for a scalar, what it holds.
struct FoundValue {
  enum class Kind { Null, Boolean, Integer, Float, String, Sequence, Map };

  Kind kind = Kind::Null;
  // "true" or "false"; an integer's decimal digits (with "-" when negative); a float's shortest
  // form; a string's contents. Empty for the other kinds.
  std::string text;
};

FoundValue found_value(const nlohmann::json& value);
FoundValue found_float(double value);

// "invalid type: null, expected a boolean", "invalid type: string \"x\", expected u32", ...
std::string invalid_type(const FoundValue& found, std::string_view expected);
// "invalid value: integer `-1`, expected u32"
std::string invalid_value(const FoundValue& found, std::string_view expected);
// "invalid length 5, expected struct SyncConfig with 6 elements"
std::string invalid_length(std::size_t length, std::string_view expected);
// "missing field `days`"
std::string missing_field(std::string_view field);
// "duplicate field `days`"
std::string duplicate_field(std::string_view field);

}  // namespace velmora::framework

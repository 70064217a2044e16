/*
 * Turns a parsed JSON value into a FoundValue, a kind plus a scalar's text, and builds the
 * reader's fault sentences from it. described() names the kind and quotes any content, and each
 * public helper puts that between a fixed lead-in and the expected text. Floats print in their
 * shortest round-trip form and strings with control characters escaped.
 */
#include "framework/reader_texts.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace velmora::framework {
namespace {

// The shortest digits that read back as `value`, placed the way the reader's texts show a float:
// plain decimals with at least one digit after the point while the point sits within 16 digits
// ("7.0", "0.001234"), otherwise an exponent without "+" or leading zeros ("1e300", "1.5e-7").
std::string shortest_float_text(double value) {
  // Zero returns directly with its sign kept, so -0.0 gives "-0.0".
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buffer[40];
  // With no precision, to_chars writes the shortest digits that read back exactly, as d.ddde±XX,
  // for the magnitude; the sign is added below. The longest such form is 23 characters.
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));
  const std::size_t e = scientific.find('e');

  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  std::string_view exponent_text = scientific.substr(e + 1);
  // from_chars accepts a leading minus but not a plus, so "+02" is trimmed to "02" first.
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  const auto length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  std::string text = std::signbit(value) ? "-" : "";
  // Traced for positive values: 7 is "7e+00", digits "7", point 1, giving "7.0"; 1e15 (point 16)
  // stays plain, while 1e16 (point 17) takes the exponent form.
  if (point >= length && point <= 16) {
    // Every digit lies before the point, so zeros pad up to it and ".0" marks a float.
    text += digits + std::string(static_cast<std::size_t>(point - length), '0') + ".0";
  } else if (point > 0 && point <= 16) {
    // The point falls inside the digits: 123.45 has digits "12345" and point 3, giving "123.45".
    text += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    // 0.001234 has point -2, giving "0.", two zeros, then "1234"; 1e-5 (point -4) is still plain,
    // and 1e-6 (point -5) moves on to an exponent.
    text += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (length == 1) {
    // A single digit takes no point: 1e300 has point 301, so the exponent is 300; to_string writes
    // no plus or leading zeros.
    text += digits + "e" + std::to_string(point - 1);
  } else {
    // 1.5e-7 has digits "15" and point -6, giving "1.5e-7".
    text += digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(point - 1);
  }
  return text;
}

void append_code_point_escape(std::string& out, unsigned code_point) {
  char hex[8];
  const auto written = std::to_chars(hex, hex + sizeof hex, code_point, 16);
  out += "\\u{";
  out.append(hex, written.ptr);
  out += '}';
}

// A string quoted as the texts show it: quote and backslash escaped, tab, line feed, carriage
// return and NUL by name, other control characters as \u{..}; everything else unchanged.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    // Control bytes with no name of their own, and DEL, are escaped by code point.
    if (byte < 0x20 || byte == 0x7f) {
      append_code_point_escape(out, byte);
    } else if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      // U+0080 to U+009F, the second block of control characters.
      append_code_point_escape(out, static_cast<unsigned char>(text[++i]));
    } else {
      // Other bytes, including UTF-8 sequences, are copied through one byte at a time.
      out += static_cast<char>(byte);
    }
  }
  out += '"';
  return out;
}

std::string described(const FoundValue& found) {
  switch (found.kind) {
    case FoundValue::Kind::Null: return "null";
    case FoundValue::Kind::Boolean: return "boolean `" + found.text + "`";
    case FoundValue::Kind::Integer: return "integer `" + found.text + "`";
    case FoundValue::Kind::Float: return "floating point `" + found.text + "`";
    case FoundValue::Kind::String: return "string " + debug_quoted(found.text);
    case FoundValue::Kind::Sequence: return "sequence";
    case FoundValue::Kind::Map: return "map";
  }
  return {};
}

}  // namespace

FoundValue found_float(double value) { return {FoundValue::Kind::Float, shortest_float_text(value)}; }

FoundValue found_value(const nlohmann::json& value) {
  using Kind = FoundValue::Kind;
  if (value.is_null()) return {Kind::Null, {}};
  if (value.is_boolean()) return {Kind::Boolean, value.get<bool>() ? "true" : "false"};
  // is_number_integer is also true for unsigned values, so testing unsigned first keeps values
  // above the int64 range, such as 18446744073709551615, intact.
  if (value.is_number_unsigned()) return {Kind::Integer, std::to_string(value.get<std::uint64_t>())};
  if (value.is_number_integer()) return {Kind::Integer, std::to_string(value.get<std::int64_t>())};
  if (value.is_number_float()) return found_float(value.get<double>());
  if (value.is_string()) return {Kind::String, value.get<std::string>()};
  if (value.is_array()) return {Kind::Sequence, {}};
  // Whatever is left, an object among it, is described as a map.
  return {Kind::Map, {}};
}

std::string invalid_type(const FoundValue& found, std::string_view expected) {
  return "invalid type: " + described(found) + ", expected " + std::string(expected);
}

std::string invalid_value(const FoundValue& found, std::string_view expected) {
  return "invalid value: " + described(found) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view field) { return "missing field `" + std::string(field) + "`"; }

std::string duplicate_field(std::string_view field) { return "duplicate field `" + std::string(field) + "`"; }

}  // namespace velmora::framework

/*
 * Builds compact JSON text: append_json_string writes one escaped string, and CompactObject grows
 * a single buffer that starts as "{", gets one key and value per call and is closed and moved out
 * by finish.
 */
#include "plugins/health-connect/src/compact_json.hpp"

namespace velmora::health_connect {

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xf];
        } else {
          out += c;  // the solidus, U+007F and all of UTF-8 beyond ASCII stay as they are
        }
    }
  }
  out += '"';
}

CompactObject& CompactObject::text(std::string_view key, std::string_view value) {
  append_json_string(begin_field(key), value);
  return *this;
}

CompactObject& CompactObject::boolean(std::string_view key, bool value) {
  begin_field(key) += value ? "true" : "false";
  return *this;
}

CompactObject& CompactObject::number(std::string_view key, std::uint32_t value) {
  begin_field(key) += std::to_string(value);
  return *this;
}

CompactObject& CompactObject::number(std::string_view key, std::int64_t value) {
  begin_field(key) += std::to_string(value);
  return *this;
}

std::string CompactObject::finish() {
  text_ += '}';
  return std::move(text_);
}

std::string& CompactObject::begin_field(std::string_view key) {
  // A size above 1 means a field already follows the opening brace, so every field after the first
  // gets a separating comma and the first does not.
  if (text_.size() > 1) text_ += ',';
  append_json_string(text_, key);
  text_ += ':';
  return text_;
}

}  // namespace velmora::health_connect

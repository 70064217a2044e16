// The compact JSON text of one record: "{", its fields as key and value in the order written, "}";
// no blank or line break anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::health_connect {

// Appends `text` as a JSON string: quote and backslash escaped, U+0008, U+0009, U+000A, U+000C
// and U+000D by letter, other characters below U+0020 as \u00xx; everything else unchanged.
void append_json_string(std::string& out, std::string_view text);

// One JSON object, written field by field in the order of the calls.
class CompactObject {
 public:
  CompactObject() : text_("{") {}

  CompactObject& text(std::string_view key, std::string_view value);
  CompactObject& boolean(std::string_view key, bool value);
  CompactObject& number(std::string_view key, std::uint32_t value);
  CompactObject& number(std::string_view key, std::int64_t value);

  // Writes each element of `list` as its own object, with `write` (element -> text).
  template <class Element, class Write>
  CompactObject& list(std::string_view key, std::vector<Element> list, Write write) {
    std::string& out = begin_field(key);
    out += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i > 0) out += ',';
      out += write(std::move(list[i]));
    }
    out += ']';
    return *this;
  }

  // Closes the object and hands its text over; the builder is done with after this.
  std::string finish();

 private:
  std::string& begin_field(std::string_view key);

  std::string text_;
};

}  // namespace velmora::health_connect

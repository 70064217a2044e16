/*
 * Builds a response head line by line. A status line starts a fresh head, and field lines are
 * appended until a blank line completes it. Later lines are ignored until another status line
 * arrives, and first() then scans the gathered fields in arrival order.
 */
#include "plugins/http/response_head.hpp"

#include "plugins/http/ascii.hpp"

namespace velmora::plugins::http {
namespace {

std::string_view trim(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n";
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  // For "  a  ", first is 2 and the last non-blank is 2, so the length is 1. An all-blank line
  // returns empty.
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// "HTTP/1.1 200 OK" gives "OK"; "HTTP/2 200" gives "".
std::string reason_phrase(std::string_view status_line) {
  const auto code = status_line.find(' ');
  if (code == std::string_view::npos) return {};
  const auto reason = status_line.find(' ', code + 1);
  if (reason == std::string_view::npos) return {};
  return std::string(trim(status_line.substr(reason + 1)));
}

}  // namespace

bool ResponseHead::add_line(std::string_view line) {
  // A status line after an interim head discards that head's fields and reason, so only the final
  // head's fields remain.
  if (line.starts_with("HTTP/")) {
    status_text_ = reason_phrase(trim(line));
    headers_.clear();
    complete_ = false;
    return false;
  }
  if (complete_) return false;
  if (trim(line).empty()) {
    complete_ = true;
    return true;
  }
  if (line.front() == ' ' || line.front() == '\t') {
    // An obsolete folded line continues the previous field's value.
    if (!headers_.empty()) {
      auto& value = headers_.back().second;
      // Joins with one space unless the value so far is empty.
      value += value.empty() ? "" : " ";
      value += trim(line);
    }
    return false;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  headers_.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  return false;
}

std::optional<std::string> ResponseHead::first(std::string_view name) const {
  for (const auto& [field, value] : headers_) {
    if (equal_ignoring_ascii_case(field, name)) return value;
  }
  return std::nullopt;
}

}  // namespace velmora::plugins::http

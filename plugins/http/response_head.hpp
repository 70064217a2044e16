// The status text and header fields of a response, gathered from the header lines libcurl hands
// over. An interim (1xx) response is replaced by the one that follows it, and trailer fields that
// arrive after the body are not headers of the response.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "plugins/http/fetch_request.hpp"

namespace velmora::plugins::http {

class ResponseHead {
 public:
  // One line as libcurl passes it, line ending included. True when it is the blank line that
  // ends a head.
  bool add_line(std::string_view line);

  // The reason phrase of the status line; empty for HTTP/2 and later, which have none.
  const std::string& status_text() const { return status_text_; }
  // The fields in the order they came.
  const HeaderList& headers() const { return headers_; }
  // The value of the first field named `name` (compared without regard to case).
  std::optional<std::string> first(std::string_view name) const;
  bool has(std::string_view name) const { return first(name).has_value(); }

 private:
  std::string status_text_;
  HeaderList headers_;
  bool complete_ = false;  // the blank line after the fields was seen
};

}  // namespace velmora::plugins::http

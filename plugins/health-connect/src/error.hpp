// The plugin's one failure, and the result type of the backend's operations.
#pragma once

#include <string_view>
#include <variant>

namespace velmora::health_connect {

// Health Connect exists only on Android; a backend without it fails with this.
class Error {
 public:
  // "health connect is only available on android". Its JSON form is this text as a JSON string,
  // which reaches the page as the plain text of the rejection.
  std::string_view text() const;
};

// What a backend operation gives back: the command's record, or the error.
template <class Record>
using Result = std::variant<Record, Error>;

}  // namespace velmora::health_connect

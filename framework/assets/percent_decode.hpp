#pragma once

#include <string>
#include <string_view>

namespace velmora::framework {

// URL percent-decoding: "%" and two hex digits become that byte; any other
// "%" stays as it is. The result is bytes, not yet checked as UTF-8.
[[nodiscard]] std::string percent_decode(std::string_view input);

}  // namespace velmora::framework

#pragma once

#include <string>
#include <string_view>

namespace velmora::framework {

// The bytes as UTF-8 text: each maximal ill-formed subsequence becomes one
// U+FFFD, as a browser's UTF-8 decoder does; well-formed input comes back unchanged.
[[nodiscard]] std::string to_utf8_text(std::string_view bytes);

}  // namespace velmora::framework

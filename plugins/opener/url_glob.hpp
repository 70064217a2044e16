// Glob patterns over a whole text: "*" stands for any run of characters, "/" included; every other
// character stands for itself.
#pragma once

#include <string_view>

namespace velmora::plugins::opener {

bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace velmora::plugins::opener

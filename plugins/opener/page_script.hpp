// The opener's page script (open_links.js), embedded when the program is built.
#pragma once

#include <string_view>

namespace velmora::plugins::opener {

extern const std::string_view kPageScript;

}  // namespace velmora::plugins::opener

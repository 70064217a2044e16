// Glob patterns over window and web-view labels.
#pragma once

#include <string_view>

namespace velmora::framework::acl {

// True when `pattern` matches the whole of `label`: "*" matches any run of characters (also none),
// "?" exactly one, every other character itself.
bool glob_matches(std::string_view pattern, std::string_view label);

}  // namespace velmora::framework::acl

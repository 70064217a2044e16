// The host's own application origin, "velmora://localhost", where the embedded front end is served.
#pragma once

#include <string>
#include <string_view>

#include "framework/acl/permission_checker.hpp"

namespace velmora::framework::gtk {

inline constexpr std::string_view kLocalScheme = "velmora";
inline constexpr std::string_view kLocalRoot = "velmora://localhost/";
// Pages of this origin (and only these) get the bridge.
inline constexpr std::string_view kLocalPattern = "velmora://localhost/*";
// Raw command results are fetched under this path, followed by their one-time token. No asset
// is served from here.
inline constexpr std::string_view kBytesPath = "/__bridge/bytes/";

// Where a page with this address comes from: Local only for the local origin itself.
acl::Origin origin_of(const char* uri);

// The address of a window's configured page, which is a path on the local origin.
std::string local_url(std::string_view page);

}  // namespace velmora::framework::gtk

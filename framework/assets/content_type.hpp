#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace velmora::framework {

// The content type of a served file. PNG images and icon files are known by
// their first bytes, except under an ".svg" name; everything else goes by the
// extension of `name` (the requested name, not the key that was found), and a
// name with no known extension, such as a route path, is "text/html".
[[nodiscard]] std::string_view content_type_for(std::string_view name, std::span<const std::uint8_t> bytes) noexcept;

}  // namespace velmora::framework

#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace velmora::tools {

// One PNG picture of an Apple icon file under its four-character type ("ic07" for 128 pixels, ...).
struct IcnsImage {
    std::string_view type;
    std::vector<std::uint8_t> png;
};

// An .icns file holding the pictures in the given order.
std::vector<std::uint8_t> encode_icns(std::span<IcnsImage const> images);

}  // namespace velmora::tools

#pragma once

#include "raster.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace velmora::tools {

// One picture of an icon file, already encoded, with what its directory entry tells of it.
struct IcoImage {
    int size{};
    std::uint16_t bit_count{};
    std::vector<std::uint8_t> data;
};

// A PNG-compressed 32-bit picture.
IcoImage png_ico_image(Image const& image);

// A 32-bit bitmap with alpha, and the 1-bit mask that older readers use.
IcoImage bitmap32_ico_image(Image const& image);

// An 8-bit bitmap with a 256-entry palette; a pixel at least half opaque is shown in its own
// colour, any other is masked out.
IcoImage bitmap8_ico_image(Image const& image);

// An .ico file holding the pictures in the given order.
std::vector<std::uint8_t> encode_ico(std::span<IcoImage const> images);

}  // namespace velmora::tools

#pragma once

#include "raster.hpp"

#include <cstdint>
#include <vector>

namespace velmora::tools {

// Encodes the image as a PNG file: 8-bit RGBA, not interlaced.
std::vector<std::uint8_t> encode_png(Image const& image);

}  // namespace velmora::tools

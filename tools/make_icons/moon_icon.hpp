#pragma once

#include "raster.hpp"

namespace velmora::tools {

// The application icon: a crescent moon and a star on a navy rounded square.
Image draw_moon_icon(int size);

}  // namespace velmora::tools

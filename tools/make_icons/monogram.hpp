#pragma once

#include "colour.hpp"
#include "raster.hpp"

#include <optional>
#include <string>

namespace velmora::tools {

// The maker's monogram "QS", drawn as round-capped strokes on a 32-unit grid.

// Renders the monogram at `size` pixels in its dark strokes with the green accent. `scale`
// shrinks it about the centre (a touch icon keeps clear of the home screen's rounded mask);
// `background` fills the square when given.
Image draw_monogram(int size, double scale, std::optional<Colour> background);

// The 32 × 32 vector page icon, which follows the light or dark colour scheme.
std::string monogram_svg();

}  // namespace velmora::tools

#pragma once

#include <array>
#include <cstdint>

namespace velmora {

inline constexpr int window_icon_side = 32;

// The default window icon (icons/32x32.png): 32 × 32 pixels, 8-bit RGBA with straight alpha,
// rows from top to bottom. Read-only data, made when the program is built.
extern const std::array<std::uint8_t, 4096> window_icon_rgba;

}  // namespace velmora

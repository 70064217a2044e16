#pragma once

#include <cstdint>

namespace velmora::tools {

// Premultiplied RGBA in [0, 1]: premultiplied so that compositing and the averaging of
// supersamples are plain sums.
struct Colour {
    double r{};
    double g{};
    double b{};
    double a{};

    // An opaque colour from 0xRRGGBB.
    static constexpr Colour from_rgb(std::uint32_t rgb) {
        auto channel = [rgb](int shift) { return static_cast<double>((rgb >> shift) & 0xFFU) / 255.0; };
        return {channel(16), channel(8), channel(0), 1.0};
    }

    // This colour painted over `below`.
    [[nodiscard]] Colour over(Colour below) const;
};

// Linear interpolation from `from` (t = 0) to `to` (t = 1).
Colour mix(Colour from, Colour to, double t);

}  // namespace velmora::tools

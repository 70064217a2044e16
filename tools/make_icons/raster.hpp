#pragma once

#include "colour.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace velmora::tools {

// A point of the drawing's unit square: (0, 0) is the top left corner, y grows downwards.
struct Point {
    double x{};
    double y{};
};

// The colour of the drawing at a point of its unit square.
using Scene = std::function<Colour(Point)>;

// A square 8-bit RGBA picture with straight (not premultiplied) alpha, rows from top to bottom.
struct Image {
    int size{};
    std::vector<std::uint8_t> rgba;

    [[nodiscard]] std::uint8_t const* pixel(int x, int y) const {
        return rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                              static_cast<std::size_t>(x)) * 4;
    }
};

// Renders `scene` at `size` × `size` pixels, each pixel the mean of its supersamples.
Image render(Scene const& scene, int size);

}  // namespace velmora::tools

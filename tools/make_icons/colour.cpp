/*
 * Premultiplied blending: `over` adds the lower colour scaled by the coverage this one leaves, and
 * `mix` interpolates every channel alike.
 */
#include "colour.hpp"

namespace velmora::tools {

Colour Colour::over(Colour below) const {
    double const rest = 1.0 - a;
    return {r + below.r * rest, g + below.g * rest, b + below.b * rest, a + below.a * rest};
}

Colour mix(Colour from, Colour to, double t) {
    auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    return {lerp(from.r, to.r), lerp(from.g, to.g), lerp(from.b, to.b), lerp(from.a, to.a)};
}

}  // namespace velmora::tools

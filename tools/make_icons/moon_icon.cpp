#include "moon_icon.hpp"

#include <algorithm>
#include <cmath>

namespace velmora::tools {
namespace {

struct Disc {
    Point centre;
    double radius{};

    [[nodiscard]] bool contains(Point p) const {
        return std::hypot(p.x - centre.x, p.y - centre.y) <= radius;
    }
};

// Corner radius of the tile: at 32 pixels it leaves exactly four fully transparent pixels in
// each corner.
constexpr double corner_radius = 0.1975;

constexpr Colour tile_edge = Colour::from_rgb(0x0B1222);
constexpr Colour tile_centre = Colour::from_rgb(0x36456C);
constexpr Colour moon_colour = Colour::from_rgb(0x8C9ED0);
constexpr Colour star_colour = Colour::from_rgb(0xEFB444);

// The crescent is the moon's disc less the shadow disc, which is shifted toward the upper right
// so that the crescent opens that way.
constexpr Disc moon_disc{{0.445, 0.555}, 0.295};
constexpr Disc shadow_disc{{0.585, 0.415}, 0.255};
constexpr Point star_centre{0.735, 0.265};

bool in_tile(Point p) {
    double const dx = std::max(std::abs(p.x - 0.5) - (0.5 - corner_radius), 0.0);
    double const dy = std::max(std::abs(p.y - 0.5) - (0.5 - corner_radius), 0.0);
    return dx * dx + dy * dy <= corner_radius * corner_radius;
}

Colour tile_colour(Point p) {
    double const distance = std::hypot(p.x - 0.5, p.y - 0.5) / 0.5;
    return mix(tile_centre, tile_edge, std::pow(std::min(distance, 1.0), 0.85));
}

// A four-pointed star: the region |x|^k + |y|^k <= r^k with k < 1 has concave sides and sharp
// points on the axes.
bool in_four_pointed_star(Point p, double radius) {
    constexpr double exponent = 0.55;
    double const dx = std::abs(p.x - star_centre.x) / radius;
    double const dy = std::abs(p.y - star_centre.y) / radius;
    return std::pow(dx, exponent) + std::pow(dy, exponent) <= 1.0;
}

Colour moon_icon_at(Point p, bool pointed_star) {
    if (!in_tile(p)) {
        return {};
    }
    Colour colour = tile_colour(p);
    if (moon_disc.contains(p) && !shadow_disc.contains(p)) {
        colour = moon_colour.over(colour);
    }
    bool const in_star = pointed_star ? in_four_pointed_star(p, 0.135)
                                      : Disc{star_centre, 0.07}.contains(p);
    if (in_star) {
        colour = star_colour.over(colour);
    }
    return colour;
}

}  // namespace

Image draw_moon_icon(int size) {
    // Below 32 pixels the star's points would blur into a blob; there it is a round spark.
    bool const pointed_star = size >= 32;
    return render([pointed_star](Point p) { return moon_icon_at(p, pointed_star); }, size);
}

}  // namespace velmora::tools

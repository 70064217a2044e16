#include "raster.hpp"

#include <algorithm>
#include <cmath>

namespace velmora::tools {
namespace {

// Supersamples on a rotated lattice spanned by (12, 5) / 169 and (-5, 12) / 169: 169 samples a
// pixel, the lattice turned by about 23 degrees so that near-horizontal and near-vertical edges
// still get many distinct coverage levels. The pattern is unchanged by quarter turns about the
// pixel centre, so the four corners of a square drawing come out alike.
struct SampleLattice {
    static constexpr int step_x = 12;
    static constexpr int step_y = 5;
    static constexpr int count = step_x * step_x + step_y * step_y;

    std::vector<Point> offsets;

    SampleLattice() {
        offsets.reserve(count);
        for (int k = 0; k < count; ++k) {
            double const x = 0.5 + static_cast<double>(k * step_x % count) / count;
            double const y = 0.5 + static_cast<double>(k * step_y % count) / count;
            offsets.push_back({x - std::floor(x), y - std::floor(y)});
        }
    }
};

std::uint8_t to_byte(double unit) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(unit, 0.0, 1.0) * 255.0));
}

}  // namespace

Image render(Scene const& scene, int size) {
    static SampleLattice const lattice;
    Image image{size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4)};
    double const scale = 1.0 / size;
    auto* out = image.rgba.data();
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Colour sum;
            for (Point const offset : lattice.offsets) {
                Colour const c = scene({(x + offset.x) * scale, (y + offset.y) * scale});
                sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b, sum.a + c.a};
            }
            double const alpha = sum.a / SampleLattice::count;
            std::uint8_t const alpha_byte = to_byte(alpha);
            if (alpha_byte != 0) {
                out[0] = to_byte(sum.r / sum.a);
                out[1] = to_byte(sum.g / sum.a);
                out[2] = to_byte(sum.b / sum.a);
            }
            out[3] = alpha_byte;
            out += 4;
        }
    }
    return image;
}

}  // namespace velmora::tools

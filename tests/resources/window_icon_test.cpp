// The default window icon's pixels as the program embeds them: layout, corners and picture.

#include "icons/window_icon.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace velmora::tests {
namespace {

constexpr int side = window_icon_side;

struct Rgb {
    int r;
    int g;
    int b;
};

// Pixels are stored row by row, four bytes each in R, G, B, A order. There is no bounds check, so
// x and y must lie in 0..side-1.
std::uint8_t const* pixel(int x, int y) { return window_icon_rgba.data() + (y * side + x) * 4; }

// Each colour channel must be within tolerance and alpha must be exactly 255, so semi-transparent
// pixels never match.
bool near(std::uint8_t const* p, Rgb colour, int tolerance) {
    return std::abs(p[0] - colour.r) <= tolerance && std::abs(p[1] - colour.g) <= tolerance &&
           std::abs(p[2] - colour.b) <= tolerance && p[3] == 255;
}

struct Centroid {
    double x{};
    double y{};
    int count{};
};

// Averages the pixel centres (hence the +0.5) of every pixel within 24 of the colour. With no
// match, count is 0 and x and y stay 0, so count must be checked before the position means
// anything.
Centroid centroid_of(Rgb colour) {
    Centroid c;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if (near(pixel(x, y), colour, 24)) {
                c.x += x + 0.5;
                c.y += y + 0.5;
                ++c.count;
            }
        }
    }
    if (c.count > 0) {
        c.x /= c.count;
        c.y /= c.count;
    }
    return c;
}

TEST(WindowIcon, FullyTransparentOnlyInTheCornersFourPixelsEach) {
    std::array<int, 4> corner_counts{};
    int elsewhere = 0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if (pixel(x, y)[3] != 0) {
                continue;
            }
            // A transparent pixel counts toward a corner only inside that corner's 4-by-4 square;
            // the index is 0 top-left, 1 top-right, 2 bottom-left and 3 bottom-right.
            bool const left = x < 4;
            bool const right = x >= side - 4;
            bool const top = y < 4;
            bool const bottom = y >= side - 4;
            if ((left || right) && (top || bottom)) {
                ++corner_counts[(bottom ? 2 : 0) + (right ? 1 : 0)];
            } else {
                ++elsewhere;
            }
        }
    }
    EXPECT_EQ(corner_counts, (std::array{4, 4, 4, 4}));
    EXPECT_EQ(elsewhere, 0);
}

TEST(WindowIcon, NavyTileLightensTowardTheCentre) {
    constexpr Rgb edge{0x0B, 0x12, 0x22};
    constexpr std::array<std::array<int, 2>, 4> edge_middles{
        {{side / 2, 0}, {0, side / 2}, {side - 1, side / 2}, {side / 2, side - 1}}};
    for (auto const [x, y] : edge_middles) {
        EXPECT_TRUE(near(pixel(x, y), edge, 12)) << "edge pixel " << x << "," << y;
    }
    // The middle of the tile lies in the crescent's opening, where the tile shows.
    std::uint8_t const* centre = pixel(side / 2, side / 2);
    EXPECT_TRUE(near(centre, {0x36, 0x45, 0x6C}, 28));
    std::uint8_t const* top_edge = pixel(side / 2, 0);
    // Brightness is compared as the sum of the three channels.
    EXPECT_GT(centre[0] + centre[1] + centre[2], top_edge[0] + top_edge[1] + top_edge[2] + 60);
}

TEST(WindowIcon, MoonLowerLeftOfCentreAndStarUpperRight) {
    Centroid const moon = centroid_of({0x8C, 0x9E, 0xD0});
    EXPECT_GT(moon.count, 60);
    EXPECT_LT(moon.x, side / 2.0);
    EXPECT_GT(moon.y, side / 2.0);

    Centroid const star = centroid_of({0xEF, 0xB4, 0x44});
    EXPECT_GT(star.count, 3);
    EXPECT_GT(star.x, side * 0.6);
    EXPECT_LT(star.y, side * 0.4);
}

}  // namespace
}  // namespace velmora::tests

/*
 * Describes a two-letter monogram once, as four strokes on a 32-unit grid, and turns it into both
 * a raster and SVG text. draw_monogram passes `render` a scene function that maps a point of the
 * unit square into grid units. The scene then paints, in order, each stroke lying within half the
 * stroke width of that point over the optional background. monogram_svg writes the same strokes as
 * circle and path elements, so the two outputs share one geometry.
 */
#include "monogram.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <variant>

namespace velmora::tools {
namespace {

// Grid units match the SVG viewBox of 0 0 32 32.
constexpr double grid = 32.0;
constexpr double stroke_width = 2.5;

// Angles in degrees, measured from the +x axis toward +y (clockwise on screen); a positive
// sweep runs clockwise.
struct Arc {
    Point centre;
    double radius{};
    double start{};
    double sweep{};

    [[nodiscard]] Point at(double degrees) const {
        double const radians = degrees * std::numbers::pi / 180.0;
        return {centre.x + radius * std::cos(radians), centre.y + radius * std::sin(radians)};
    }
    [[nodiscard]] Point first() const { return at(start); }
    [[nodiscard]] Point last() const { return at(start + sweep); }
};

struct Segment {
    Point from;
    Point to;
};

struct Stroke {
    std::variant<Arc, Segment> path;
    bool accent{};
};

// The two letters are centred on one horizontal line.
constexpr double middle = 15.5;
constexpr Point q_centre{10.6, middle};
constexpr double q_radius = 6.0;
// This is cos 45°, so the tail runs down and to the right at 45°, from 0.6 to 1.55 radii out: from
// inside the ring to past its edge.
constexpr double tail_direction = std::numbers::sqrt2 / 2.0;

constexpr double s_x = 24.1;
constexpr double s_radius = 3.25;

// Q: a ring with a green tail through its lower right; S: two arcs of 240 degrees, the upper
// one running anticlockwise from its upper right, the lower one clockwise down to its lower left.
constexpr std::array<Stroke, 4> strokes{{
    {Arc{q_centre, q_radius, 0.0, 360.0}, false},
    {Arc{{s_x, middle - s_radius}, s_radius, -30.0, -240.0}, false},
    {Arc{{s_x, middle + s_radius}, s_radius, -90.0, 240.0}, false},
    {Segment{{q_centre.x + 0.6 * q_radius * tail_direction, q_centre.y + 0.6 * q_radius * tail_direction},
             {q_centre.x + 1.55 * q_radius * tail_direction, q_centre.y + 1.55 * q_radius * tail_direction}},
     true},
}};

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Projects p onto the segment's line and clamps the position, so points beyond an end measure to
// that end, which gives round caps. For a segment from (0, 0) to (10, 0) and p = (13, 4), along is
// 1.3, t is 1 and the distance is 5.
double distance_to(Segment const& segment, Point p) {
    double const dx = segment.to.x - segment.from.x;
    double const dy = segment.to.y - segment.from.y;
    double const along = ((p.x - segment.from.x) * dx + (p.y - segment.from.y) * dy) / (dx * dx + dy * dy);
    double const t = std::clamp(along, 0.0, 1.0);
    return distance(p, {segment.from.x + t * dx, segment.from.y + t * dy});
}

double distance_to(Arc const& arc, Point p) {
    // `low` is the arc's smaller-angle end, whatever the sweep's sign. The double fmod brings
    // angle − low into [0, 360) even when it is negative: −10 becomes 350.
    double const low = arc.sweep >= 0 ? arc.start : arc.start + arc.sweep;
    double const angle = std::atan2(p.y - arc.centre.y, p.x - arc.centre.x) * 180.0 / std::numbers::pi;
    double const from_low = std::fmod(std::fmod(angle - low, 360.0) + 360.0, 360.0);
    // Inside the covered angles the distance is radial; elsewhere it is to the nearer end point.
    // For start −30 and sweep −240, low is −270, and a point at angle 0 gives 270 > 240, so an end
    // point is used.
    if (from_low <= std::abs(arc.sweep)) {
        return std::abs(distance(p, arc.centre) - arc.radius);
    }
    return std::min(distance(p, arc.first()), distance(p, arc.last()));
}

// Two decimals with trailing zeros and a bare point trimmed: 15.50 gives "15.5", 3.00 gives "3"
// and 12.25 stays.
std::string number(double value) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.2f", value);
    std::string out = text.data();
    while (out.back() == '0') {
        out.pop_back();
    }
    if (out.back() == '.') {
        out.pop_back();
    }
    return out;
}

std::string point(Point p) { return number(p.x) + " " + number(p.y); }

std::string svg_element(Arc const& arc, char const* css_class) {
    // An arc command whose end equals its start draws nothing, so a full sweep becomes a circle.
    if (std::abs(arc.sweep) >= 360.0) {
        return "<circle class=\"" + std::string(css_class) + "\" cx=\"" + number(arc.centre.x) + "\" cy=\"" +
               number(arc.centre.y) + "\" r=\"" + number(arc.radius) + "\"/>";
    }
    // The large-arc flag is set beyond 180 degrees and the sweep flag for positive sweeps: −240
    // gives "1 0 ".
    std::string const flags =
        std::string(std::abs(arc.sweep) > 180.0 ? "1" : "0") + (arc.sweep > 0 ? " 1 " : " 0 ");
    std::string const radius = number(arc.radius);
    return "<path class=\"" + std::string(css_class) + "\" d=\"M" + point(arc.first()) + "A" + radius + " " + radius +
           " 0 " + flags + point(arc.last()) + "\"/>";
}

std::string svg_element(Segment const& segment, char const* css_class) {
    return "<path class=\"" + std::string(css_class) + "\" d=\"M" + point(segment.from) + "L" + point(segment.to) +
           "\"/>";
}

}  // namespace

Image draw_monogram(int size, double scale, std::optional<Colour> background) {
    constexpr Colour ink = Colour::from_rgb(0x191D1B);
    constexpr Colour accent = Colour::from_rgb(0x2C6E4E);
    auto scene = [&](Point unit) {
        // Dividing by scale shrinks the drawing around the centre: at scale 0.8, unit 0 maps to 16
        // − 20 = −4 and unit 1 to 36, leaving a margin; at 1 it maps to 0 and 32.
        Point const p{grid / 2 + (unit.x - 0.5) * grid / scale, grid / 2 + (unit.y - 0.5) * grid / scale};
        // Without a background the start is Colour{}, all zero, so fully transparent.
        Colour colour = background.value_or(Colour{});
        for (Stroke const& stroke : strokes) {
            double const d = std::visit([p](auto const& path) { return distance_to(path, p); }, stroke.path);
            // Later strokes are painted over earlier ones, so the accent tail covers the ring
            // where they overlap.
            if (d <= stroke_width / 2) {
                colour = (stroke.accent ? accent : ink).over(colour);
            }
        }
        return colour;
    };
    return render(scene, size);
}

std::string monogram_svg() {
    std::string body;
    for (Stroke const& stroke : strokes) {
        // The class names match the rules in the style element, which also gives the dark-scheme
        // colours.
        char const* css_class = stroke.accent ? "a" : "i";
        body += std::visit([css_class](auto const& path) { return svg_element(path, css_class); }, stroke.path);
    }
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 32 32\" role=\"img\" "
           "aria-label=\"Quorrin\"><title>Quorrin</title><style>.i{stroke:#191D1B}.a{stroke:#2C6E4E}"
           "@media (prefers-color-scheme: dark){.i{stroke:#E8ECE9}.a{stroke:#57B98A}}</style>"
           "<g fill=\"none\" stroke-width=\"" + number(stroke_width) + "\" stroke-linecap=\"round\">" + body +
           "</g></svg>\n";
}

}  // namespace velmora::tools

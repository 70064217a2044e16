// The committed icon files: the bundle's icons and the front end's page icons.

#include "byte_reader.hpp"
#include "file_bytes.hpp"
#include "png_header.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace velmora::tests {
namespace {

std::filesystem::path const icons_dir = VELMORA_ICONS_DIR;
std::filesystem::path const web_public_dir = VELMORA_WEB_PUBLIC_DIR;

// Checks only the PNG header: a square of the given side, 8 bits per channel, colour type 6 and no
// interlacing. The ASSERT stops at a file that is not a PNG, and SCOPED_TRACE names the file in
// every failure.
void expect_rgba_png(std::filesystem::path const& path, std::uint32_t side) {
    SCOPED_TRACE(path.string());
    auto const png = read_png_header(file_bytes(path));
    ASSERT_TRUE(png.has_value()) << "not a PNG file";
    EXPECT_EQ(png->width, side);
    EXPECT_EQ(png->height, side);
    EXPECT_EQ(png->bit_depth, 8);
    EXPECT_EQ(png->colour_type, 6) << "RGBA";
    EXPECT_EQ(png->interlace, 0);
}

// Icns sizes are big-endian, unlike ByteReader's little-endian reads, so they go through this
// reader instead; the span must hold at least four bytes.
std::uint32_t be32(std::span<std::uint8_t const> bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

TEST(BundleIcons, PngFilesHaveTheirNamedSizes) {
    expect_rgba_png(icons_dir / "32x32.png", 32);
    expect_rgba_png(icons_dir / "128x128.png", 128);
    expect_rgba_png(icons_dir / "128x128@2x.png", 256);
}

TEST(BundleIcons, IcnsEntriesArePngsOfTheirTypesSizes) {
    // Each icns entry type and the side its PNG must have; several types share a side, such as
    // icp5 and ic11 at 32.
    std::map<std::string, std::uint32_t> const sides{
        {"icp4", 16}, {"icp5", 32}, {"icp6", 64},  {"ic07", 128}, {"ic08", 256},
        {"ic09", 512}, {"ic11", 32}, {"ic12", 64}, {"ic13", 256}, {"ic14", 512},
    };
    auto const bytes = file_bytes(icons_dir / "icon.icns");
    ByteReader in(bytes);
    auto const magic = in.take(4);
    EXPECT_EQ(std::string(magic.begin(), magic.end()), "icns");
    // The second header word is the length of the whole file, header included.
    EXPECT_EQ(be32(in.take(4)), bytes.size());
    std::map<std::string, std::uint32_t> found;
    while (!in.at_end()) {
        auto const type_bytes = in.take(4);
        std::string const type(type_bytes.begin(), type_bytes.end());
        // Each entry's length counts its own 8-byte type and length header, so 8 is taken off to
        // reach the PNG; a length under 8 would wrap, hence the assert.
        std::uint32_t const length = be32(in.take(4));
        ASSERT_GE(length, 8U) << type;
        auto const png = read_png_header(in.take(length - 8));
        ASSERT_TRUE(png.has_value()) << type;
        EXPECT_EQ(png->width, png->height) << type;
        found[type] = png->width;
    }
    // Comparing whole maps catches both a missing type and an extra one.
    EXPECT_EQ(found, sides);
}

TEST(PageIcons, FaviconIcoHolds48Paletted32And16TrueColour) {
    auto const bytes = file_bytes(web_public_dir / "favicon.ico");
    ByteReader in(bytes);
    // The ICO header is reserved 0, type 1 and an image count of 3; the three directory entries
    // are then read in file order.
    EXPECT_EQ(in.u16(), 0);
    EXPECT_EQ(in.u16(), 1) << "icon, not cursor";
    ASSERT_EQ(in.u16(), 3);
    struct Expected {
        std::uint32_t side;
        std::uint16_t bits;
    };
    for (Expected const expected : {Expected{48, 8}, Expected{32, 32}, Expected{16, 32}}) {
        SCOPED_TRACE(std::to_string(expected.side) + " pixels");
        EXPECT_EQ(in.u8(), expected.side);
        EXPECT_EQ(in.u8(), expected.side);
        in.u8();  // colour count
        in.u8();  // reserved
        EXPECT_EQ(in.u16(), 1) << "planes";
        EXPECT_EQ(in.u16(), expected.bits);
        std::uint32_t const size = in.u32();
        std::uint32_t const offset = in.u32();

        // A bitmap (not PNG) of the same size: colour rows, a palette for 8 bits, then the mask.
        ByteReader bitmap(std::span<std::uint8_t const>(bytes).subspan(offset, size));
        EXPECT_EQ(bitmap.u32(), 40U) << "bitmap header size";
        EXPECT_EQ(bitmap.u32(), expected.side);
        // The bitmap header's height counts the colour rows and the 1-bit mask rows together, so
        // it is twice the side.
        EXPECT_EQ(bitmap.u32(), expected.side * 2) << "colour and mask rows";
        EXPECT_EQ(bitmap.u16(), 1);
        EXPECT_EQ(bitmap.u16(), expected.bits);
        std::uint32_t const palette = expected.bits == 8 ? 256 * 4 : 0;
        // Rows are padded to whole 32-bit words: 32 pixels at 32 bits take 128 bytes, 48 pixels at
        // 8 bits take 48, and a mask row of 16, 32 or 48 pixels takes 4, 4 or 8 bytes.
        std::uint32_t const colour_row = (expected.side * expected.bits + 31) / 32 * 4;
        std::uint32_t const mask_row = (expected.side + 31) / 32 * 4;
        // For 48 pixels: 40 + 1024 + (48 + 8) * 48 = 3752 bytes.
        EXPECT_EQ(size, 40 + palette + (colour_row + mask_row) * expected.side);
    }
}

TEST(PageIcons, TouchIconIs180RgbaPng) { expect_rgba_png(web_public_dir / "apple-touch-icon.png", 180); }

TEST(PageIcons, VectorIconIsLabelledAndFollowsTheDarkScheme) {
    auto const bytes = file_bytes(web_public_dir / "favicon.svg");
    std::string const svg(bytes.begin(), bytes.end());
    for (std::string_view const part : {R"(width="32")", R"(height="32")", R"(viewBox="0 0 32 32")",
                                        "<title>Quorrin</title>", R"(aria-label="Quorrin")"}) {
        EXPECT_NE(svg.find(part), std::string::npos) << part;
    }
    auto const dark = svg.find("@media (prefers-color-scheme: dark)");
    ASSERT_NE(dark, std::string::npos);
    // Rules before the dark-scheme media query count as light. The dark rules run from the query
    // to </style>; if </style> is absent, find returns npos and substr takes the rest of the file.
    std::string const light_rules = svg.substr(0, dark);
    std::string const dark_rules = svg.substr(dark, svg.find("</style>") - dark);
    for (std::string_view const colour : {"#191D1B", "#2C6E4E"}) {
        EXPECT_NE(light_rules.find(colour), std::string::npos) << colour;
    }
    for (std::string_view const colour : {"#E8ECE9", "#57B98A"}) {
        EXPECT_NE(dark_rules.find(colour), std::string::npos) << colour;
    }
}

}  // namespace
}  // namespace velmora::tests

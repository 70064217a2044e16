/*
 * Builds .ico files in two steps. Each picture is first encoded on its own as an IcoImage: either
 * a PNG, or a bitmap made of an info header, an optional palette, bottom-up colour rows and a
 * 1-bit mask. encode_ico then writes the 6-byte header, one 16-byte directory entry per picture
 * and the picture data. Entry offsets are computed before any data is written, so the data must
 * follow in the same order as the entries.
 */
#include "ico_writer.hpp"

#include "byte_writer.hpp"
#include "png_writer.hpp"

#include <array>
#include <map>
#include <stdexcept>

namespace velmora::tools {
namespace {

constexpr std::size_t palette_entries = 256;

// Rows are padded to whole 32-bit words: 16 bits take 4 bytes, 48 bits take 8, and 18 pixels at 8
// bits (144 bits) take 20.
std::size_t padded_row(std::size_t bits) { return (bits + 31) / 32 * 4; }

// Writes the 40-byte bitmap info header that precedes a picture's palette and rows; `pixel_bytes`
// counts the colour rows and the mask together.
void put_bitmap_header(ByteWriter& out, int size, std::uint16_t bit_count, std::size_t pixel_bytes) {
    out.u32_le(40);
    out.u32_le(static_cast<std::uint32_t>(size));
    out.u32_le(static_cast<std::uint32_t>(size * 2));  // colour rows and mask rows together
    out.u16_le(1);
    out.u16_le(bit_count);
    out.u32_le(0);  // uncompressed
    out.u32_le(static_cast<std::uint32_t>(pixel_bytes));
    out.u32_le(0);
    out.u32_le(0);
    out.u32_le(0);  // palette size: all 2^bit_count entries, or none
    out.u32_le(0);
}

// The mask marks with 1 the pixels that `transparent` picks, bottom row first.
template <typename Transparent>
void put_mask(ByteWriter& out, Image const& image, Transparent transparent) {
    // Mask rows use the same word padding: 16 pixels give 4 bytes per row. Pixel x sets bit 0x80
    // >> (x % 8) of byte x / 8, so x = 10 sets 0x20 in byte 1.
    std::size_t const stride = padded_row(static_cast<std::size_t>(image.size));
    for (int y = image.size - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(stride);
        for (int x = 0; x < image.size; ++x) {
            if (transparent(image.pixel(x, y))) {
                row[static_cast<std::size_t>(x) / 8] |= static_cast<std::uint8_t>(0x80U >> (x % 8));
            }
        }
        out.append(row);
    }
}

// For example, a 32-pixel side gives 4 bytes a row × 32 rows = 128 bytes.
std::size_t mask_bytes(int size) { return padded_row(static_cast<std::size_t>(size)) * static_cast<std::size_t>(size); }

}  // namespace

IcoImage png_ico_image(Image const& image) { return {image.size, 32, encode_png(image)}; }

// Rows go bottom-up with each pixel reordered to blue, green, red, alpha; four bytes a pixel need
// no row padding. The mask hides only fully transparent pixels.
IcoImage bitmap32_ico_image(Image const& image) {
    auto const side = static_cast<std::size_t>(image.size);
    ByteWriter out;
    // For a 32-pixel side: 32 × 32 × 4 + 128 = 4224 bytes.
    put_bitmap_header(out, image.size, 32, side * side * 4 + mask_bytes(image.size));
    for (int y = image.size - 1; y >= 0; --y) {
        for (int x = 0; x < image.size; ++x) {
            std::uint8_t const* p = image.pixel(x, y);
            out.append(std::array<std::uint8_t, 4>{p[2], p[1], p[0], p[3]});
        }
    }
    put_mask(out, image, [](std::uint8_t const* p) { return p[3] == 0; });
    return {image.size, 32, std::move(out).bytes()};
}

IcoImage bitmap8_ico_image(Image const& image) {
    auto shown = [](std::uint8_t const* p) { return p[3] >= 128; };
    auto rgb = [](std::uint8_t const* p) {
        return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    };

    // The map keeps each shown RGB value once, sorted, so indices are given in ascending colour
    // order; hidden pixels add nothing.
    std::map<std::uint32_t, std::uint8_t> palette;
    for (int y = 0; y < image.size; ++y) {
        for (int x = 0; x < image.size; ++x) {
            if (shown(image.pixel(x, y))) {
                palette.emplace(rgb(image.pixel(x, y)), 0);
            }
        }
    }
    if (palette.size() > palette_entries) {
        throw std::runtime_error("too many colours for an 8-bit icon picture");
    }
    std::uint8_t next = 0;
    for (auto& entry : palette) {
        entry.second = next++;
    }

    auto const side = static_cast<std::size_t>(image.size);
    // One byte per pixel, padded: 48 pixels fill 48 bytes exactly.
    std::size_t const stride = padded_row(side * 8);
    ByteWriter out;
    put_bitmap_header(out, image.size, 8, stride * side + mask_bytes(image.size));
    // All 256 entries are written, as the header's palette count of 0 promises, and unused ones
    // stay black.
    std::vector<std::uint32_t> colours(palette_entries);
    for (auto const& [colour, index] : palette) {
        colours[index] = colour;
    }
    for (std::uint32_t const colour : colours) {
        auto const channel = [colour](int shift) { return static_cast<std::uint8_t>(colour >> shift); };
        out.append(std::array<std::uint8_t, 4>{channel(0), channel(8), channel(16), 0});  // blue, green, red
    }
    for (int y = image.size - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(stride);
        for (int x = 0; x < image.size; ++x) {
            std::uint8_t const* p = image.pixel(x, y);
            // at() finds every shown colour, since each was added above; hidden pixels take index
            // 0 and the mask covers them.
            row[static_cast<std::size_t>(x)] = shown(p) ? palette.at(rgb(p)) : 0;
        }
        out.append(row);
    }
    put_mask(out, image, [&](std::uint8_t const* p) { return !shown(p); });
    return {image.size, 8, std::move(out).bytes()};
}

std::vector<std::uint8_t> encode_ico(std::span<IcoImage const> images) {
    constexpr std::size_t header_bytes = 6;
    constexpr std::size_t entry_bytes = 16;
    ByteWriter out;
    out.u16_le(0);
    out.u16_le(1);  // icon, not cursor
    out.u16_le(static_cast<std::uint16_t>(images.size()));
    // The first picture starts after the header and every entry: with three pictures, 6 + 3 × 16 =
    // 54.
    std::size_t offset = header_bytes + entry_bytes * images.size();
    for (IcoImage const& image : images) {
        // A side of 256 is written as 0.
        out.u8(static_cast<std::uint8_t>(image.size));
        out.u8(static_cast<std::uint8_t>(image.size));
        out.u8(0);  // colour count: 0 for 256 colours or more
        out.u8(0);
        out.u16_le(1);
        out.u16_le(image.bit_count);
        out.u32_le(static_cast<std::uint32_t>(image.data.size()));
        out.u32_le(static_cast<std::uint32_t>(offset));
        offset += image.data.size();
    }
    for (IcoImage const& image : images) {
        out.append(image.data);
    }
    return std::move(out).bytes();
}

}  // namespace velmora::tools

/*
 * Encodes an Image as a PNG byte stream. Each row is filtered with whichever of the five PNG
 * filters scores lowest, and the filtered rows, each led by its filter type byte, are deflated
 * together into one IDAT chunk. The file is the signature followed by IHDR, IDAT and IEND, each
 * chunk written by put_chunk as length, type, data and a CRC-32 over type and data.
 */
#include "png_writer.hpp"

#include "byte_writer.hpp"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <stdexcept>

namespace velmora::tools {
namespace {

constexpr std::size_t bytes_per_pixel = 4;

// Returns whichever of left, up and up-left is closest to left + up - up_left, ties going to left
// and then up; for example left 10, up 20, up-left 15 gives an estimate of 15, distances 5, 5 and
// 0, and returns up-left.
int paeth(int left, int up, int up_left) {
    int const estimate = left + up - up_left;
    int const to_left = std::abs(estimate - left);
    int const to_up = std::abs(estimate - up);
    int const to_up_left = std::abs(estimate - up_left);
    if (to_left <= to_up && to_left <= to_up_left) {
        return left;
    }
    return to_up <= to_up_left ? up : up_left;
}

// One row filtered with each of the five PNG filters; the encoder keeps the one whose bytes,
// read as signed, sum to the least magnitude (the usual heuristic for small output).
std::vector<std::uint8_t> filter_row(std::uint8_t const* row, std::uint8_t const* previous, std::size_t length) {
    std::array<std::vector<std::uint8_t>, 5> candidates;
    for (std::size_t type = 0; type < candidates.size(); ++type) {
        auto& out = candidates[type];
        out.resize(length + 1);
        out[0] = static_cast<std::uint8_t>(type);
        for (std::size_t i = 0; i < length; ++i) {
            // Bytes before the first pixel of a row and above the first row are predicted from
            // zero; the left neighbour is the same channel of the previous pixel, four bytes back.
            int const left = i >= bytes_per_pixel ? row[i - bytes_per_pixel] : 0;
            int const up = previous != nullptr ? previous[i] : 0;
            int const up_left = previous != nullptr && i >= bytes_per_pixel ? previous[i - bytes_per_pixel] : 0;
            int predicted = 0;
            switch (type) {
                case 1: predicted = left; break;
                case 2: predicted = up; break;
                case 3: predicted = (left + up) / 2; break;
                case 4: predicted = paeth(left, up, up_left); break;
                default: break;
            }
            // The difference wraps modulo 256 through the byte cast, which the decoder undoes by
            // adding the prediction back.
            out[i + 1] = static_cast<std::uint8_t>(row[i] - predicted);
        }
    }
    auto cost = [](std::vector<std::uint8_t> const& filtered) {
        long total = 0;
        for (std::size_t i = 1; i < filtered.size(); ++i) {
            // Read as signed, a byte of 255 costs 1 rather than 255, so small differences of
            // either sign score low.
            total += std::abs(static_cast<int>(static_cast<std::int8_t>(filtered[i])));
        }
        return total;
    };
    std::size_t best = 0;
    // The strict comparison keeps the lower filter type on a tie, so a row that no filter improves
    // stays unfiltered (type 0).
    for (std::size_t type = 1; type < candidates.size(); ++type) {
        if (cost(candidates[type]) < cost(candidates[best])) {
            best = type;
        }
    }
    return std::move(candidates[best]);
}

std::vector<std::uint8_t> deflate(std::vector<std::uint8_t> const& data) {
    // compressBound gives the worst-case size; compress2 writes a zlib stream, the format IDAT
    // holds, and updates length to the bytes actually used.
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> out(length);
    if (compress2(out.data(), &length, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("zlib compression failed");
    }
    out.resize(length);
    return out;
}

void put_chunk(ByteWriter& png, char const (&type)[5], std::vector<std::uint8_t> const& data) {
    png.u32_be(static_cast<std::uint32_t>(data.size()));
    std::size_t const crc_start = png.size();
    png.text({type, 4});
    png.append(data);
    auto const& bytes = png.bytes();
    // The CRC covers the type and data but not the length, so it starts just after the length
    // field.
    uLong const crc = crc32(0L, bytes.data() + crc_start, static_cast<uInt>(bytes.size() - crc_start));
    png.u32_be(static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> encode_png(Image const& image) {
    auto const side = static_cast<std::uint32_t>(image.size);
    std::size_t const row_length = static_cast<std::size_t>(image.size) * bytes_per_pixel;

    std::vector<std::uint8_t> filtered;
    filtered.reserve((row_length + 1) * side);
    for (std::size_t y = 0; y < side; ++y) {
        std::uint8_t const* row = image.rgba.data() + y * row_length;
        // Filters predict from the unfiltered previous row, so this points into the image, not
        // into the filtered output.
        std::uint8_t const* previous = y > 0 ? row - row_length : nullptr;
        auto const line = filter_row(row, previous, row_length);
        filtered.insert(filtered.end(), line.begin(), line.end());
    }

    ByteWriter header;
    header.u32_be(side);
    header.u32_be(side);
    header.u8(8);  // bit depth
    header.u8(6);  // colour type: RGBA
    header.u8(0);  // compression: deflate
    header.u8(0);  // filter method: adaptive
    header.u8(0);  // not interlaced

    ByteWriter png;
    png.append(std::array<std::uint8_t, 8>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
    put_chunk(png, "IHDR", header.bytes());
    put_chunk(png, "IDAT", deflate(filtered));
    put_chunk(png, "IEND", {});
    return std::move(png).bytes();
}

}  // namespace velmora::tools

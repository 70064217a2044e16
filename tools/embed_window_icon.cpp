// Turns the 32 × 32 window icon PNG into a C++ source that defines its raw RGBA pixels:
//   embed_window_icon <icon.png> <output.cpp>
// Only what the icon generator writes is read: 8-bit RGBA, not interlaced.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Only this side is accepted: 32 rows of 32 four-byte pixels give the 4096 bytes the generated
// array declares.
constexpr std::uint32_t side = 32;
constexpr std::size_t bytes_per_pixel = 4;
constexpr std::size_t row_bytes = side * bytes_per_pixel;

// Reads the whole file as bytes; a path that cannot be opened throws before anything is parsed.
std::vector<std::uint8_t> read_file(char const* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error(std::string("cannot open ") + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads four bytes at `at` as big-endian, e.g. 00 00 00 20 gives 32; reading past the end throws.
std::uint32_t u32_be(std::vector<std::uint8_t> const& bytes, std::size_t at) {
    if (at + 4 > bytes.size()) {
        throw std::runtime_error("PNG ends inside a chunk");
    }
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
           bytes[at + 3];
}

// The PNG Paeth predictor picks the neighbour closest to left + up − up_left, with ties going to
// left, then up. For 100, 50 and 60 the estimate is 90, with distances 10, 40 and 30, so left
// wins.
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

// Each filtered row is one filter-type byte and 128 data bytes. Each byte is rebuilt from
// neighbours already rebuilt, so rows run top to bottom and bytes left to right. The caller
// ensures exactly 32 such rows.
std::vector<std::uint8_t> unfilter(std::vector<std::uint8_t> const& filtered) {
    std::vector<std::uint8_t> pixels(side * row_bytes);
    for (std::size_t y = 0; y < side; ++y) {
        std::uint8_t const* in = filtered.data() + y * (row_bytes + 1);
        std::uint8_t* row = pixels.data() + y * row_bytes;
        std::uint8_t const* up_row = y > 0 ? row - row_bytes : nullptr;
        for (std::size_t i = 0; i < row_bytes; ++i) {
            // Neighbours outside the image count as 0; `left` is the same channel of the previous
            // pixel, four bytes back.
            int const left = i >= bytes_per_pixel ? row[i - bytes_per_pixel] : 0;
            int const up = up_row != nullptr ? up_row[i] : 0;
            int const up_left = up_row != nullptr && i >= bytes_per_pixel ? up_row[i - bytes_per_pixel] : 0;
            int predicted = 0;
            switch (in[0]) {
                case 0: break;
                case 1: predicted = left; break;
                case 2: predicted = up; break;
                // Integer division floors, as the average filter needs: left 7 and up 4 predict 5.
                case 3: predicted = (left + up) / 2; break;
                case 4: predicted = paeth(left, up, up_left); break;
                default: throw std::runtime_error("unknown PNG filter type");
            }
            // The sum wraps modulo 256, undoing the encoder's subtraction.
            row[i] = static_cast<std::uint8_t>(in[i + 1] + predicted);
        }
    }
    return pixels;
}

// Walks the chunks checking each CRC, accepts only a 32 × 32 8-bit RGBA non-interlaced header, and
// joins every IDAT payload in order. It then inflates and unfilters the result into 4096 RGBA
// bytes.
std::vector<std::uint8_t> decode_rgba(std::vector<std::uint8_t> const& png) {
    constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < signature.size() || !std::equal(signature.begin(), signature.end(), png.begin())) {
        throw std::runtime_error("not a PNG file");
    }
    std::vector<std::uint8_t> compressed;
    bool header_seen = false;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC; a file without IEND
    // runs off the end and u32_be throws.
    for (std::size_t at = signature.size();;) {
        std::uint32_t const length = u32_be(png, at);
        std::size_t const data = at + 8;
        if (data + length + 4 > png.size()) {
            throw std::runtime_error("PNG ends inside a chunk");
        }
        std::string_view const type(reinterpret_cast<char const*>(png.data() + at + 4), 4);
        // The CRC covers the type and data but not the length.
        uLong const crc = crc32(0L, png.data() + at + 4, static_cast<uInt>(length + 4));
        if (crc != u32_be(png, data + length)) {
            throw std::runtime_error("PNG chunk " + std::string(type) + " fails its CRC");
        }
        if (type == "IHDR") {
            constexpr std::array<std::uint8_t, 5> rgba8_plain{8, 6, 0, 0, 0};
            // The length test comes first, so the five bytes compared after width and height lie
            // inside the chunk.
            if (length != 13 || u32_be(png, data) != side || u32_be(png, data + 4) != side ||
                !std::equal(rgba8_plain.begin(), rgba8_plain.end(), png.begin() + static_cast<long>(data + 8))) {
                throw std::runtime_error("the window icon must be a 32 x 32 8-bit RGBA PNG, not interlaced");
            }
            header_seen = true;
        } else if (type == "IDAT") {
            compressed.insert(compressed.end(), png.begin() + static_cast<long>(data),
                              png.begin() + static_cast<long>(data + length));
        } else if (type == "IEND") {
            break;
        }
        at = data + length + 4;
    }
    if (!header_seen) {
        throw std::runtime_error("PNG has no header chunk");
    }
    // Room for exactly 32 rows of 129 bytes: uncompress fails on more data, and the length test
    // catches less.
    std::vector<std::uint8_t> filtered(side * (row_bytes + 1));
    uLongf filtered_length = static_cast<uLongf>(filtered.size());
    int const status =
        uncompress(filtered.data(), &filtered_length, compressed.data(), static_cast<uLong>(compressed.size()));
    if (status != Z_OK || filtered_length != filtered.size()) {
        throw std::runtime_error("PNG image data does not inflate to 32 rows");
    }
    return unfilter(filtered);
}

// Emits the array 16 bytes to a line, each line indented four spaces; its declared 4096 matches
// what decode_rgba returns.
std::string cpp_source(std::vector<std::uint8_t> const& pixels) {
    std::string out =
        "// Made from icons/32x32.png by embed_window_icon when the program is built.\n"
        "#include \"icons/window_icon.hpp\"\n\n"
        "namespace velmora {\n\n"
        "extern const std::array<std::uint8_t, 4096> window_icon_rgba{{\n";
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // An entry such as "0x1f," takes 5 characters plus the terminator.
        std::array<char, 8> byte{};
        std::snprintf(byte.data(), byte.size(), "0x%02x,", pixels[i]);
        out += (i % 16 == 0) ? "    " : " ";
        out += byte.data();
        if (i % 16 == 15) {
            out += '\n';
        }
    }
    out += "}};\n\n}  // namespace velmora\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit status 2 means wrong usage, 1 any failure caught below.
    if (argc != 3) {
        std::cerr << "usage: embed_window_icon <icon.png> <output.cpp>\n";
        return 2;
    }
    try {
        // Decoding finishes before the output is opened, so a bad icon throws without truncating
        // an existing output.
        std::string const source = cpp_source(decode_rgba(read_file(argv[1])));
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << source;
        // A failed open leaves the stream failed, so this test also reports it.
        if (!out.flush()) {
            throw std::runtime_error(std::string("cannot write ") + argv[2]);
        }
    } catch (std::exception const& error) {
        std::cerr << "embed_window_icon: " << error.what() << '\n';
        return 1;
    }
    return 0;
}

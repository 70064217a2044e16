#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace velmora::tests {

// What a PNG file's header chunk says of it.
struct PngHeader {
    std::uint32_t width{};
    std::uint32_t height{};
    std::uint8_t bit_depth{};
    std::uint8_t colour_type{};  // 6: RGBA
    std::uint8_t interlace{};
};

// The header of a PNG file, or nothing when the bytes do not begin like one.
inline std::optional<PngHeader> read_png_header(std::span<std::uint8_t const> bytes) {
    constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    constexpr std::array<std::uint8_t, 8> header_chunk{0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (bytes.size() < 33 || !std::equal(signature.begin(), signature.end(), bytes.begin()) ||
        !std::equal(header_chunk.begin(), header_chunk.end(), bytes.begin() + 8)) {
        return std::nullopt;
    }
    auto be32 = [bytes](std::size_t at) {
        return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
               bytes[at + 3];
    };
    return PngHeader{be32(16), be32(20), bytes[24], bytes[25], bytes[28]};
}

}  // namespace velmora::tests

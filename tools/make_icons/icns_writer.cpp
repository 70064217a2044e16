/*
 * Lays out an .icns container: a tag and a big-endian total length, then each picture as its type,
 * its own big-endian length including that 8-byte header, and its PNG bytes.
 */
#include "icns_writer.hpp"

#include "byte_writer.hpp"

#include <stdexcept>

namespace velmora::tools {

std::vector<std::uint8_t> encode_icns(std::span<IcnsImage const> images) {
    constexpr std::size_t header_bytes = 8;
    // The total goes in the file header, so it is summed before anything is written: pictures of
    // 100 and 200 bytes give 8 + 108 + 208 = 324.
    std::size_t total = header_bytes;
    for (IcnsImage const& image : images) {
        if (image.type.size() != 4) {
            throw std::invalid_argument("an icns type has four characters");
        }
        total += header_bytes + image.png.size();
    }
    ByteWriter out;
    out.text("icns");
    out.u32_be(static_cast<std::uint32_t>(total));
    for (IcnsImage const& image : images) {
        out.text(image.type);
        out.u32_be(static_cast<std::uint32_t>(header_bytes + image.png.size()));
        out.append(image.png);
    }
    return std::move(out).bytes();
}

}  // namespace velmora::tools

/*
 * Parses a version resource as a tree of blocks. Each block holds a length, a value length, a
 * type, a UTF-16 key and a value, then child blocks up to its length, with each part 4-byte
 * aligned. parse_block recurses into each child and then jumps to the child's recorded end, so
 * padding the child did not read is skipped.
 */
#include "version_info.hpp"

#include "byte_reader.hpp"

#include <stdexcept>

namespace velmora::tests {
namespace {

// Offsets are counted from the start of the resource data, to which every block is aligned.
VersionBlock parse_block(std::span<std::uint8_t const> bytes, std::size_t start) {
    ByteReader in(bytes, start);
    std::uint16_t const length = in.u16();
    std::uint16_t const value_length = in.u16();
    std::uint16_t const type = in.u16();
    std::size_t const end = start + length;
    if (length < 6 || end > bytes.size() || type > 1) {
        throw std::runtime_error("malformed version block");
    }
    VersionBlock block;
    block.key = in.utf16z();
    block.text = type == 1;
    in.align4();
    // For text the value length counts UTF-16 units and is doubled to get bytes; for binary it is
    // already in bytes.
    auto const value = in.take(block.text ? value_length * std::size_t{2} : value_length);
    block.value.assign(value.begin(), value.end());
    in.align4();
    while (in.offset() < end) {
        std::size_t const child_start = in.offset();
        std::size_t const child_end = child_start + ByteReader(bytes, child_start).u16();
        if (child_end > end) {
            throw std::runtime_error("version block overruns its parent");
        }
        block.children.push_back(parse_block(bytes, child_start));
        in = ByteReader(bytes, child_end);
        in.align4();
    }
    return block;
}

}  // namespace

std::u16string VersionBlock::text_value() const {
    std::u16string out;
    // Reads little-endian byte pairs, ignores an odd trailing byte and stops at the first NUL.
    for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
        auto const unit = static_cast<char16_t>(value[i] | value[i + 1] << 8);
        if (unit == 0) {
            break;
        }
        out.push_back(unit);
    }
    return out;
}

VersionBlock parse_version_info(std::span<std::uint8_t const> bytes) { return parse_block(bytes, 0); }

}  // namespace velmora::tests

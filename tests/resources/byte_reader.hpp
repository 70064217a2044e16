/*
 * Gives tests a cursor over a byte span. Each read takes its bytes from the current offset and
 * moves past them, so fields must be read in the order they are laid out. Every read goes through
 * take, which throws std::out_of_range instead of reading past the end. A copy of a reader is an
 * independent cursor, so a caller can peek ahead on the copy without moving the original.
 */
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace velmora::tests {

// Bounds-checked little-endian reads from a byte buffer; a read past the end throws.
class ByteReader {
public:
    explicit ByteReader(std::span<std::uint8_t const> bytes, std::size_t offset = 0) : bytes_(bytes), offset_(offset) {}

    std::uint8_t u8() { return take(1)[0]; }
    std::uint16_t u16() {
        auto const b = take(2);
        return static_cast<std::uint16_t>(b[0] | b[1] << 8);
    }
    std::uint32_t u32() {
        auto const b = take(4);
        return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
    }
    std::span<std::uint8_t const> take(std::size_t count) {
        // Comparing count with the remaining size, not adding count to offset_, keeps a huge count
        // from overflowing the sum.
        if (count > bytes_.size() - offset_) {
            throw std::out_of_range("read of " + std::to_string(count) + " bytes at " + std::to_string(offset_) +
                                    " passes the end (" + std::to_string(bytes_.size()) + ")");
        }
        auto const part = bytes_.subspan(offset_, count);
        offset_ += count;
        return part;
    }
    // A NUL-terminated UTF-16 text, without its NUL.
    std::u16string utf16z() {
        std::u16string text;
        for (std::uint16_t unit = u16(); unit != 0; unit = u16()) {
            text.push_back(static_cast<char16_t>(unit));
        }
        return text;
    }
    // Rounds up to the next multiple of 4 (offset 5 becomes 8, 8 stays 8) but stops at the
    // buffer's end, so padding missing after the last item is not an error.
    void align4() { offset_ = std::min((offset_ + 3) / 4 * 4, bytes_.size()); }

    [[nodiscard]] std::size_t offset() const { return offset_; }
    [[nodiscard]] bool at_end() const { return offset_ >= bytes_.size(); }

private:
    std::span<std::uint8_t const> bytes_;
    std::size_t offset_;
};

}  // namespace velmora::tests

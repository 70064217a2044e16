/*
 * A growing byte buffer that format writers fill field by field, in file order. Multi-byte
 * integers are split into bytes here, and `std::move(writer).bytes()` hands over the finished
 * buffer through the rvalue overload.
 */
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::tools {

// Appends integers in a fixed byte order to a byte buffer, for the container formats.
class ByteWriter {
public:
    void u8(std::uint8_t value) { bytes_.push_back(value); }
    void u16_le(std::uint16_t value) { put_le(value, 2); }
    void u32_le(std::uint32_t value) { put_le(value, 4); }
    void u32_be(std::uint32_t value) {
        // Highest byte first: 0x11223344 becomes 11 22 33 44.
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    void text(std::string_view chars) { bytes_.insert(bytes_.end(), chars.begin(), chars.end()); }
    void append(std::span<std::uint8_t const> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }

    [[nodiscard]] std::size_t size() const { return bytes_.size(); }
    [[nodiscard]] std::vector<std::uint8_t> const& bytes() const& { return bytes_; }
    [[nodiscard]] std::vector<std::uint8_t> bytes() && { return std::move(bytes_); }

private:
    // Lowest byte first, `count` bytes: put_le(0x1234, 2) gives 34 12.
    void put_le(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }

    std::vector<std::uint8_t> bytes_;
};

}  // namespace velmora::tools

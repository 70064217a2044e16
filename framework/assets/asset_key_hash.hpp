#pragma once

// The seeded key hash and slot arithmetic of the embedded asset map. The
// embed_assets tool searches a seed and displacements with these same
// functions, so a lookup at run time lands on exactly the slot the tool chose.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "framework/assets/asset_table_data.hpp"

namespace velmora::framework {

struct KeyHash {
    std::uint32_t bucket;
    std::uint32_t first;
    std::uint32_t second;
};

constexpr std::uint64_t mix64(std::uint64_t value) noexcept {
    value ^= value >> 30;
    value *= 0xbf58476d1ce4e5b9ULL;
    value ^= value >> 27;
    value *= 0x94d049bb133111ebULL;
    value ^= value >> 31;
    return value;
}

// FNV-1a over the key's bytes from a seeded basis, then a finalising mix so
// that all 64 bits depend on every byte.
constexpr KeyHash hash_key(std::uint64_t seed, std::string_view key) noexcept {
    std::uint64_t state = 0xcbf29ce484222325ULL ^ mix64(seed);
    for (const char c : key) {
        state ^= static_cast<unsigned char>(c);
        state *= 0x100000001b3ULL;
    }
    const std::uint64_t hash = mix64(state);
    return KeyHash{static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(hash),
                   static_cast<std::uint32_t>(mix64(hash))};
}

// Widened to 64 bits so the arithmetic never wraps for any table size.
constexpr std::size_t slot_of(const KeyHash& hash, Displacement d, std::size_t slot_count) noexcept {
    const std::uint64_t mixed = std::uint64_t{hash.second} +
                                std::uint64_t{hash.first} * d.multiplier + d.offset;
    return static_cast<std::size_t>(mixed % slot_count);
}

}  // namespace velmora::framework

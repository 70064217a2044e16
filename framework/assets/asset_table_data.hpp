#pragma once

// The plain-data layout that the embed_assets tool writes into read-only data.
// Everything here is a literal type so a generated table is a constant
// expression: no constructor runs at start-up and nothing lives on the heap.

#include <cstdint>
#include <span>
#include <string_view>

namespace velmora::framework {

// One file: its path from the front end's root (leading "/") and its
// Brotli-compressed bytes. Nothing else is stored per file.
struct AssetEntry {
    std::string_view key;
    std::span<const std::uint8_t> compressed;
};

// Per-bucket offsets of the perfect-hash map (see asset_key_hash.hpp).
struct Displacement {
    std::uint32_t multiplier;
    std::uint32_t offset;
};

// Content-security hash sources that belong to one HTML page.
struct PageHashes {
    std::string_view page;
    std::span<const std::string_view> hashes;
};

struct AssetTableData {
    std::uint64_t seed;
    std::span<const Displacement> displacements;
    // In slot order: a key's slot is computed from `seed` and `displacements`.
    std::span<const AssetEntry> entries;
    std::span<const std::string_view> script_hashes;
    std::span<const PageHashes> page_hashes;
};

}  // namespace velmora::framework

/*
 * Looks up embedded front-end files in the perfect-hash table and returns the content-security
 * hash lists.
 */
#include "framework/assets/asset_table.hpp"

#include <algorithm>

#include "framework/assets/asset_key_hash.hpp"
#include "framework/assets/brotli_decode.hpp"

namespace velmora::framework {

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
    const auto entries = data_->entries;
    const auto displacements = data_->displacements;
    if (entries.empty() || displacements.empty()) {
        return std::nullopt;
    }
    const KeyHash hash = hash_key(data_->seed, key);
    // The bucket picks a displacement, and that displacement with the other two hash parts picks
    // the one slot the key can occupy.
    const Displacement d = displacements[hash.bucket % displacements.size()];
    const AssetEntry& entry = entries[slot_of(hash, d, entries.size())];
    // A key absent from the table still lands on some slot, so the stored key is compared to
    // reject it.
    if (entry.key != key) {
        return std::nullopt;
    }
    return brotli_decode(entry.compressed);
}

std::span<const std::string_view> AssetTable::script_hashes() const noexcept {
    return data_->script_hashes;
}

std::span<const std::string_view> AssetTable::page_hashes(std::string_view page) const noexcept {
    const auto pages = data_->page_hashes;
    const auto found = std::find_if(pages.begin(), pages.end(),
                                    [page](const PageHashes& entry) { return entry.page == page; });
    return found == pages.end() ? std::span<const std::string_view>{} : found->hashes;
}

}  // namespace velmora::framework

#pragma once

// The table generated from fixture/ at build time, the fixture's files as read
// from disk, and copies of the table with chosen entries' stored bytes replaced.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/assets/asset_table.hpp"
#include "framework/assets/asset_table_data.hpp"
#include "framework/assets/embedded_asset_data.hpp"

namespace velmora::framework::testing {

using Bytes = std::vector<std::uint8_t>;

inline const std::filesystem::path fixture_dir{VELMORA_ASSET_FIXTURE_DIR};

inline Bytes fixture_bytes(std::string_view key) {
    std::ifstream in(fixture_dir / std::filesystem::path(key.substr(1)), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline AssetTable fixture_table() { return AssetTable{velmora::embedded_asset_data()}; }

// The fixture's map with the stored bytes of some keys swapped for others.
class AlteredFixture {
public:
    explicit AlteredFixture(std::map<std::string, Bytes> stored) : stored_(std::move(stored)) {
        const AssetTableData& original = velmora::embedded_asset_data();
        entries_.assign(original.entries.begin(), original.entries.end());
        for (AssetEntry& entry : entries_) {
            if (const auto found = stored_.find(std::string{entry.key}); found != stored_.end()) {
                entry.compressed = found->second;
            }
        }
        data_ = original;
        data_.entries = entries_;
    }
    AlteredFixture(const AlteredFixture&) = delete;
    AlteredFixture& operator=(const AlteredFixture&) = delete;

    [[nodiscard]] AssetTable table() const { return AssetTable{data_}; }

private:
    std::map<std::string, Bytes> stored_;
    std::vector<AssetEntry> entries_;
    AssetTableData data_{};
};

inline std::span<const std::uint8_t> stored_bytes(std::string_view key) {
    for (const AssetEntry& entry : velmora::embedded_asset_data().entries) {
        if (entry.key == key) {
            return entry.compressed;
        }
    }
    return {};
}

}  // namespace velmora::framework::testing

#pragma once

// The front end's files as embedded in the program, by path.
//
// An AssetTable only refers to static data (an AssetTableData produced by the
// embed_assets tool): building or copying one copies a pointer and allocates
// nothing. Every lookup decompresses the stored bytes afresh; nothing is cached.
//
// The window backend uses a table as the source of the local application
// origin: it calls setup() once when the event loop starts, then answers each
// request of the web view with serve() from serve.hpp.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "framework/assets/asset_table_data.hpp"

namespace velmora::framework {

class AssetTable {
public:
    constexpr explicit AssetTable(const AssetTableData& data) noexcept : data_(&data) {}

    // The file's plain bytes, or nothing when the key is not in the table or
    // its stored bytes do not decompress.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

    // Script hash sources, in the order the embed_assets tool wrote them.
    [[nodiscard]] std::span<const std::string_view> script_hashes() const noexcept;

    // Hash sources for one HTML page; empty when the page has none.
    [[nodiscard]] std::span<const std::string_view> page_hashes(std::string_view page) const noexcept;

    // The embedded table needs no preparation before serving.
    constexpr void setup() const noexcept {}

    // Two tables are equal when they refer to the same static data.
    friend bool operator==(const AssetTable&, const AssetTable&) = default;

private:
    const AssetTableData* data_;
};

}  // namespace velmora::framework

#pragma once

// How the local application origin answers a request of the web view from the
// embedded table: the front end relies on "/" giving the entry page and on every
// path that names no file falling back to "/index.html", so that each route of
// its router survives a reload.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/assets/asset_table.hpp"

namespace velmora::framework {

struct ServedAsset {
    std::vector<std::uint8_t> bytes;
    std::string content_type;

    friend bool operator==(const ServedAsset&, const ServedAsset&) = default;
};

// The answer for `request_path` (the path of a request URL, beginning with "/"),
// or nothing when neither the path nor "/index.html" can be read from the table.
[[nodiscard]] std::optional<ServedAsset> serve(const AssetTable& table, std::string_view request_path);

}  // namespace velmora::framework

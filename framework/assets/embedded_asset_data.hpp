#pragma once

#include "framework/assets/asset_table_data.hpp"

namespace velmora {

// The front end's files, written into read-only data by the embed_assets tool
// when the program is built (see velmora_embed_assets in CMakeLists.txt).
[[nodiscard]] const framework::AssetTableData& embedded_asset_data() noexcept;

}  // namespace velmora

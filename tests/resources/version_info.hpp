#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmora::tests {

// One block of a version resource: VS_VERSIONINFO itself, StringFileInfo, a string table, a
// string, VarFileInfo or Var.
struct VersionBlock {
    std::u16string key;
    bool text{};  // the value is UTF-16 text rather than binary
    std::vector<std::uint8_t> value;
    std::vector<VersionBlock> children;

    // The value read as text, without its terminating NUL.
    [[nodiscard]] std::u16string text_value() const;
};

VersionBlock parse_version_info(std::span<std::uint8_t const> bytes);

}  // namespace velmora::tests

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velmora::framework {

// Decodes one complete Brotli stream. A stream that is corrupt, cut short or
// followed by further bytes gives nothing.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> compressed);

}  // namespace velmora::framework

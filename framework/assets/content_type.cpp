/*
 * Picks a served file's content type in two passes: a table of leading-byte signatures is tried
 * first, unless the name's extension is ".svg", and then a table of lower-cased extensions taken
 * from the name's last path segment. A name that matches neither table gets "text/html". The
 * extension is copied into a caller-owned eight-byte buffer, so the view it returns is only valid
 * while that buffer lives.
 */
#include "framework/assets/content_type.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

namespace velmora::framework {
namespace {

struct Signature {
    std::span<const std::uint8_t> prefix;
    std::string_view type;
};

struct Extension {
    std::string_view suffix;
    std::string_view type;
};

constexpr std::array<std::uint8_t, 8> png_prefix{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Reserved word 0, then image type 1 (an icon, not a cursor).
constexpr std::array<std::uint8_t, 4> ico_prefix{0x00, 0x00, 0x01, 0x00};

constexpr std::array signatures{
    Signature{png_prefix, "image/png"},
    Signature{ico_prefix, "image/vnd.microsoft.icon"},
};

// PNG and icon files are known by content alone: a missing "/favicon.png"
// falls back to the entry page, which must then still be "text/html".
constexpr std::array extensions{
    Extension{".html", "text/html"},
    Extension{".js", "text/javascript"},
    Extension{".css", "text/css"},
    Extension{".svg", "image/svg+xml"},
};

constexpr std::string_view fallback_type = "text/html";

// The extension of the name's last path segment, lower-cased, dot included.
std::string_view extension_of(std::string_view name, std::array<char, 8>& buffer) noexcept {
    // Only the last path segment counts: for "/v1.2/app" the segment is "app", which has no dot,
    // so the extension is empty.
    const std::size_t segment = name.rfind('/');
    const std::string_view file = segment == std::string_view::npos ? name : name.substr(segment + 1);
    const std::size_t dot = file.rfind('.');
    // An extension longer than the buffer, dot included, counts as none: in "a.typescript" the dot
    // is at 1 and 12 - 1 = 11 > 8, so the result is empty and the name ends up as "text/html".
    if (dot == std::string_view::npos || file.size() - dot > buffer.size()) {
        return {};
    }
    const std::string_view extension = file.substr(dot);
    // Only ASCII A–Z are lowered, so ".HTML" matches ".html" while other bytes are copied
    // unchanged.
    std::transform(extension.begin(), extension.end(), buffer.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    // The view points into the caller's buffer, not into `name`.
    return {buffer.data(), extension.size()};
}

std::optional<std::string_view> sniffed_type(std::span<const std::uint8_t> bytes) noexcept {
    for (const Signature& signature : signatures) {
        if (bytes.size() >= signature.prefix.size() &&
            std::equal(signature.prefix.begin(), signature.prefix.end(), bytes.begin())) {
            return signature.type;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string_view content_type_for(std::string_view name, std::span<const std::uint8_t> bytes) noexcept {
    std::array<char, 8> buffer{};
    const std::string_view extension = extension_of(name, buffer);
    // An empty extension still sniffs: "/favicon.ico" has ".ico", which is in neither table, so
    // only a matching icon signature keeps it from becoming "text/html".
    if (extension != ".svg") {
        if (const auto sniffed = sniffed_type(bytes)) {
            return *sniffed;
        }
    }
    const auto known = std::find_if(extensions.begin(), extensions.end(),
                                    [extension](const Extension& e) { return e.suffix == extension; });
    // An empty extension equals no suffix, so a route such as "settings" ends here as the
    // fallback.
    return known == extensions.end() ? fallback_type : known->type;
}

}  // namespace velmora::framework

/*
 * Answers a request path from the asset table. The path is trimmed, percent-decoded and repaired
 * to valid UTF-8, then looked up under four keys in order, the last being the entry page. The
 * first hit is returned with a content type worked out from the requested name, not from the key
 * found. Bytes found under an ".html" key go through UTF-8 repair before they are served.
 */
#include "framework/assets/serve.hpp"

#include <array>
#include <utility>

#include "framework/assets/content_type.hpp"
#include "framework/assets/percent_decode.hpp"
#include "framework/assets/utf8_text.hpp"

namespace velmora::framework {
namespace {

constexpr std::string_view entry_page = "index.html";

// The requested name: the path without one trailing "/", percent-decoded as
// UTF-8 text, without its leading "/"; the entry page when nothing is left.
std::string requested_name(std::string_view path) {
    // Only one slash is dropped: "/docs/" becomes "/docs", and "/" becomes empty, so the bare root
    // is answered with the entry page.
    if (path.ends_with('/')) {
        path.remove_suffix(1);
    }
    std::string decoded = to_utf8_text(percent_decode(path));
    if (decoded.empty()) {
        return std::string{entry_page};
    }
    if (decoded.front() == '/') {
        decoded.erase(0, 1);
    }
    return decoded;
}

struct Found {
    std::string key;
    std::vector<std::uint8_t> bytes;
};

std::optional<Found> find_first(const AssetTable& table, const std::string& name) {
    // For the name "docs" the keys are "/docs", "/docs.html", "/docs/index.html" and then
    // "/index.html"; that last key is what makes any unknown path fall back to the entry page.
    const std::array candidates{"/" + name, "/" + name + ".html", "/" + name + "/index.html",
                                "/" + std::string{entry_page}};
    for (const std::string& key : candidates) {
        if (auto bytes = table.get(key)) {
            return Found{key, std::move(*bytes)};
        }
    }
    return std::nullopt;
}

std::vector<std::uint8_t> as_text(const std::vector<std::uint8_t>& bytes) {
    const std::string text = to_utf8_text({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    return {text.begin(), text.end()};
}

}  // namespace

std::optional<ServedAsset> serve(const AssetTable& table, std::string_view request_path) {
    const std::string name = requested_name(request_path);
    auto found = find_first(table, name);
    if (!found) {
        return std::nullopt;
    }
    // The type below is worked out from `name`, so the entry page served for "docs" is judged by a
    // name with no extension and becomes "text/html" unless its bytes match a signature.
    std::vector<std::uint8_t> bytes = found->key.ends_with(".html") ? as_text(found->bytes) : std::move(found->bytes);
    std::string content_type{content_type_for(name, bytes)};
    return ServedAsset{std::move(bytes), std::move(content_type)};
}

}  // namespace velmora::framework

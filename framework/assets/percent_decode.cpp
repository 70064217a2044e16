/*
 * Decodes %XX escapes in one pass into a string reserved to the input's size, which the output
 * never exceeds because each escape turns three bytes into one.
 */
#include "framework/assets/percent_decode.hpp"

#include <cstddef>
#include <optional>

namespace velmora::framework {
namespace {

constexpr std::optional<unsigned> hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned>(c - 'A' + 10);
    }
    return std::nullopt;
}

}  // namespace

std::string percent_decode(std::string_view input) {
    std::string output;
    output.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        // An escape needs two more bytes: in "a%4" the size test fails and "%" is copied; in "%4G"
        // the "G" is not hex, so only "%" is copied and "4G" is read as plain bytes.
        const bool escape = input[i] == '%' && input.size() - i > 2;
        const auto high = escape ? hex_value(input[i + 1]) : std::nullopt;
        const auto low = escape ? hex_value(input[i + 2]) : std::nullopt;
        if (high && low) {
            // "%2F" gives 2 * 16 + 15 = 47, the byte "/".
            output.push_back(static_cast<char>(*high * 16 + *low));
            i += 2;
        } else {
            output.push_back(input[i]);
        }
    }
    return output;
}

}  // namespace velmora::framework

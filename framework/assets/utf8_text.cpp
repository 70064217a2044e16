/*
 * Rewrites bytes into well-formed UTF-8 in one forward scan. ASCII passes straight through. Each
 * other lead byte is classified to learn how many continuation bytes it needs and the narrower
 * range its second byte must fall in. The run that matches is then either copied whole or replaced
 * by one U+FFFD. A mismatch stops the run before the offending byte, which is read again as a new
 * lead.
 */
#include "framework/assets/utf8_text.hpp"

#include <cstddef>

namespace velmora::framework {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

struct LeadByte {
    std::size_t continuation_count;
    unsigned char second_low;
    unsigned char second_high;
};

// Continuation count and the allowed range of the second byte, which excludes
// overlong forms, surrogates and code points above U+10FFFF.
constexpr bool classify(unsigned char lead, LeadByte& out) noexcept {
    // Stray continuation bytes 0x80–0xBF and the lead bytes 0xC0, 0xC1 and 0xF5–0xFF fall through
    // to the false branch, and each becomes one replacement.
    if (lead >= 0xC2 && lead <= 0xDF) {
        out = {1, 0x80, 0xBF};
    } else if (lead == 0xE0) {
        // E0 needs A0 or above next, so the overlong E0 80 80 is rejected at its second byte.
        out = {2, 0xA0, 0xBF};
    } else if (lead == 0xED) {
        out = {2, 0x80, 0x9F};
    } else if (lead >= 0xE1 && lead <= 0xEF) {
        out = {2, 0x80, 0xBF};
    } else if (lead == 0xF0) {
        out = {3, 0x90, 0xBF};
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        out = {3, 0x80, 0xBF};
    } else if (lead == 0xF4) {
        out = {3, 0x80, 0x8F};
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::string to_utf8_text(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            text.push_back(bytes[i]);
            ++i;
            continue;
        }
        LeadByte form{};
        if (!classify(lead, form)) {
            text.append(replacement_character);
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        std::size_t matched = 0;
        while (matched < form.continuation_count && end < bytes.size()) {
            const auto byte = static_cast<unsigned char>(bytes[end]);
            // Only the first continuation byte has the narrowed range; every later one takes the
            // general 0x80–0xBF.
            const unsigned char low = matched == 0 ? form.second_low : 0x80;
            const unsigned char high = matched == 0 ? form.second_high : 0xBF;
            if (byte < low || byte > high) {
                break;
            }
            ++end;
            ++matched;
        }
        // Example: E2 82 41 matches one of two continuations, so "E2 82" becomes one U+FFFD, and i
        // moves on to 41, which is copied as ASCII.
        if (matched == form.continuation_count) {
            text.append(bytes.substr(i, end - i));
        } else {
            text.append(replacement_character);
        }
        // A sequence cut short by the end of input leaves the loop with end at the size, and the
        // partial run gives one replacement.
        i = end;
    }
    return text;
}

}  // namespace velmora::framework

/*
 * Tests serve(), which maps a request path to bytes and a content type over an AssetTable. It
 * falls back to the entry page, decodes percent escapes and repairs ill-formed UTF-8 in text. It
 * also tests the two helpers it uses, percent_decode and to_utf8_text, on their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fixture_table.hpp"
#include "framework/assets/percent_decode.hpp"
#include "framework/assets/serve.hpp"
#include "framework/assets/utf8_text.hpp"

namespace velmora::framework {
namespace {

using testing::AlteredFixture;
using testing::Bytes;
using testing::fixture_bytes;
using testing::fixture_table;
using testing::to_bytes;

// The expected body of /docs.html: each ill-formed byte run becomes EF BF BD (U+FFFD), while the
// valid three-byte character is kept.
constexpr std::string_view docs_as_text =
    "<!doctype html>\n<title>docs</title>\n<p>bad \xEF\xBF\xBD byte, cut \xEF\xBF\xBD sequence, kept 夜</p>\n";

struct ServeCase {
    std::string_view request;
    Bytes bytes;
    std::string_view content_type;
};

// Asserts that each request is served, then compares its bytes and content type.
void expect_served(const AssetTable& table, const std::vector<ServeCase>& cases) {
    for (const ServeCase& c : cases) {
        const auto served = serve(table, c.request);
        ASSERT_TRUE(served.has_value()) << c.request;
        EXPECT_EQ(served->bytes, c.bytes) << c.request;
        EXPECT_EQ(served->content_type, c.content_type) << c.request;
    }
}

TEST(Serve, AnswersRequestsAsTheFrontEndExpects) {
    const Bytes entry = fixture_bytes("/index.html");
    const Bytes script = fixture_bytes("/assets/index-AbCdEfGh.js");
    const Bytes png = fixture_bytes("/apple-touch-icon.png");
    // Paths with no matching file get the entry page. The type still follows the requested
    // extension, so "/missing.js" gets the entry page's bytes as text/javascript. A trailing slash
    // and an encoded slash still find the script. "%FF" decodes to a byte that text repair turns
    // into U+FFFD, which matches the fixture file's name. "/docs" and "/docs/" resolve to
    // /docs.html, while "/docs/index" and "/help/" resolve to index.html files.
    expect_served(fixture_table(), {
        {"/", entry, "text/html"},
        {"/index.html", entry, "text/html"},
        {"/index", entry, "text/html"},
        {"/sleep/3/edit", entry, "text/html"},
        {"/favicon.png", entry, "text/html"},
        {"/assets/", entry, "text/html"},
        {"/assets/index-AbCdEfGh.js", script, "text/javascript"},
        {"/assets%2Findex-AbCdEfGh.js", script, "text/javascript"},
        {"/assets/index-AbCdEfGh.js/", script, "text/javascript"},
        {"/assets/mark-%FF.js", fixture_bytes("/assets/mark-\xEF\xBF\xBD.js"), "text/javascript"},
        {"/assets/index-AbCdEfGh.css", fixture_bytes("/assets/index-AbCdEfGh.css"), "text/css"},
        {"/favicon.svg", fixture_bytes("/favicon.svg"), "image/svg+xml"},
        {"/favicon.ico", fixture_bytes("/favicon.ico"), "image/vnd.microsoft.icon"},
        {"/apple-touch-icon.png", png, "image/png"},
        {"/assets/sprite", png, "image/png"},
        {"/assets/disguised.svg", png, "image/svg+xml"},
        {"/missing.js", entry, "text/javascript"},
        {"/docs", to_bytes(docs_as_text), "text/html"},
        {"/docs/", to_bytes(docs_as_text), "text/html"},
        {"/docs/index", fixture_bytes("/docs/index.html"), "text/html"},
        {"/help/", fixture_bytes("/help/index.html"), "text/html"},
    });
}

// Once /docs.html fails to decompress, "/docs" falls through to /docs/index.html. The broken
// script gives the entry page, still labelled text/javascript.
TEST(Serve, ABrokenEntryCountsAsMissing) {
    const Bytes garbage{0x01, 0x02, 0x03};
    const AlteredFixture altered({{"/docs.html", garbage}, {"/assets/index-AbCdEfGh.js", garbage}});
    expect_served(altered.table(), {
        {"/docs", fixture_bytes("/docs/index.html"), "text/html"},
        {"/assets/index-AbCdEfGh.js", fixture_bytes("/index.html"), "text/javascript"},
    });
}

// Page routes fail only when the entry page itself cannot be read. Files that exist are still
// served.
TEST(Serve, FailsOnlyWithoutAReadableEntryPage) {
    const AlteredFixture altered({{"/index.html", Bytes{0xff}}});
    const AssetTable table = altered.table();
    EXPECT_FALSE(serve(table, "/").has_value());
    EXPECT_FALSE(serve(table, "/sleep/3/edit").has_value());
    expect_served(table, {{"/favicon.svg", fixture_bytes("/favicon.svg"), "image/svg+xml"}});
}

// Only '%' followed by two hex digits, in either case, is decoded. In "%%41" the first '%' has no
// hex pair after it and stays, then "%41" becomes 'A'. "%00" yields a real NUL byte, which is why
// that expectation carries an explicit length.
TEST(PercentDecode, DecodesOnlyWellFormedEscapes) {
    const std::vector<std::pair<std::string_view, std::string_view>> cases{
        {"/a%2Fb", "/a/b"},  {"%2f%41%7e", "/A~"}, {"%zz", "%zz"},         {"100%", "100%"},
        {"%4", "%4"},        {"%%41", "%A"},       {"%00x", std::string_view("\0x", 2)},
        {"%E5%A4%9C", "夜"},
    };
    for (const auto& [input, decoded] : cases) {
        EXPECT_EQ(percent_decode(input), decoded) << input;
    }
}

// Each maximal ill-formed subsequence becomes one U+FFFD. The cut sequence E6 97 gives one. C0 can
// never start a sequence, so C0 AF gives two. The surrogate ED A0 80 gives three. F4 90 lies
// beyond U+10FFFF, so its four bytes give four. Each lone continuation byte gives one.
TEST(Utf8Text, ReplacesEachMaximalIllFormedSubsequence) {
    const std::vector<std::pair<std::string_view, std::string_view>> cases{
        {"plain ascii", "plain ascii"},
        {"夜 \xF0\x9F\x8C\x99", "夜 \xF0\x9F\x8C\x99"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xE6\x97", "\xEF\xBF\xBD"},
        {"\xE6\x97" "a", "\xEF\xBF\xBD" "a"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& [input, text] : cases) {
        EXPECT_EQ(to_utf8_text(input), text) << input;
    }
}

}  // namespace
}  // namespace velmora::framework

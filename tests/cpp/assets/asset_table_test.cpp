/*
 * Tests AssetTable over the asset data embedded at build time from the fixture folder. Each
 * expected value comes from the fixture files on disk through fixture_bytes, or from a table whose
 * stored bytes AlteredFixture has replaced. Together the tests cover exact-key lookup that gives
 * the decompressed bytes, script hashes in page order, large entries, entries that fail to
 * decompress, and copy and equality.
 */
#include <gtest/gtest.h>
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <array>
#include <filesystem>
#include <string>
#include <type_traits>

#include "fixture_table.hpp"

namespace velmora::framework {
namespace {

using testing::AlteredFixture;
using testing::Bytes;
using testing::fixture_bytes;
using testing::fixture_table;

// Builds the expected text for one script: the SHA-256 digest of the plain bytes, Base64-encoded,
// inside single quotes after "sha256-". The 32 digest bytes give 44 Base64 characters, and
// EVP_EncodeBlock adds a NUL, hence 45. That makes 1 + 7 + 44 + 1 = 53 characters.
std::string expected_hash_source(const Bytes& plain) {
    std::array<unsigned char, 32> digest{};
    unsigned int size = 0;
    EVP_Digest(plain.data(), plain.size(), digest.data(), &size, EVP_sha256(), nullptr);
    std::array<unsigned char, 45> base64{};
    EVP_EncodeBlock(base64.data(), digest.data(), static_cast<int>(size));
    return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data())) + "'";
}

TEST(AssetTable, LookupGivesEveryFixtureFilePlain) {
    const AssetTable table = fixture_table();
    std::size_t files = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(testing::fixture_dir)) {
        if (!item.is_regular_file()) {
            continue;
        }
        ++files;
        // A file at fixture_dir/assets/a.js becomes the key "/assets/a.js": a leading slash and
        // forward slashes on every platform.
        const std::string key = "/" + item.path().lexically_relative(testing::fixture_dir).generic_string();
        const auto plain = table.get(key);
        ASSERT_TRUE(plain.has_value()) << key;
        EXPECT_EQ(*plain, fixture_bytes(key)) << key;
    }
    // The entry count must equal the file count, so the table holds no key beyond the fixture's
    // files.
    EXPECT_EQ(velmora::embedded_asset_data().entries.size(), files);
}

TEST(AssetTable, LookupIsExact) {
    const AssetTable table = fixture_table();
    // Each key is a near miss of a real one: no leading slash, wrong case, a cut extension, a
    // trailing or doubled slash, a folder, a missing extension. None may be found.
    for (const std::string_view key : {"", "/", "index.html", "/INDEX.html", "/index.htm", "/index.html/",
                                       "//index.html", "/assets", "/assets/index-AbCdEfGh"}) {
        EXPECT_FALSE(table.get(key).has_value()) << key;
    }
}

TEST(AssetTable, ScriptHashesAreThoseOfThePlainScriptsInPageOrder) {
    // The hashes must come in exactly this order, with the four view scripts first and the index
    // script last.
    const std::array scripts{"/assets/SleepListView-Q1w2E3r4.js", "/assets/SleepDetailView-T5y6U7i8.js",
                             "/assets/SleepNewView-O9p0A1s2.js", "/assets/SleepEditView-D3f4G5h6.js",
                             "/assets/index-AbCdEfGh.js"};
    const auto hashes = fixture_table().script_hashes();
    ASSERT_EQ(hashes.size(), scripts.size());
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        EXPECT_EQ(hashes[i], expected_hash_source(fixture_bytes(scripts[i]))) << scripts[i];
        EXPECT_EQ(hashes[i].size(), 53U);
    }
    // The fixture table gives no hashes for the entry page.
    EXPECT_TRUE(fixture_table().page_hashes("/index.html").empty());
}

TEST(AssetTable, LookupGivesFilesLargerThanTheMainScriptWhole) {
    // Fills 300 KiB from a linear congruential generator, keeping the top byte of each state, so
    // the input is the same on every run.
    Bytes plain(300 * 1024);
    std::uint32_t state = 1;
    for (auto& byte : plain) {
        state = state * 1664525U + 1013904223U;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    // The buffer starts at Brotli's worst-case bound and is then cut to the size the encoder
    // reports.
    Bytes compressed(BrotliEncoderMaxCompressedSize(plain.size()));
    std::size_t size = compressed.size();
    ASSERT_EQ(BrotliEncoderCompress(1, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(), plain.data(), &size,
                                    compressed.data()),
              BROTLI_TRUE);
    compressed.resize(size);
    const AlteredFixture altered({{"/docs.html", compressed}});
    EXPECT_EQ(altered.table().get("/docs.html"), plain);
}

TEST(AssetTable, StoredBytesThatDoNotDecompressGiveNothing) {
    const auto stored = testing::stored_bytes("/docs.html");
    ASSERT_FALSE(stored.empty());
    // A valid stream followed by one extra zero byte.
    Bytes with_trailing_byte(stored.begin(), stored.end());
    with_trailing_byte.push_back(0);
    const std::array<std::pair<const char*, Bytes>, 4> corruptions{{
        {"garbage", Bytes{0xde, 0xad, 0xbe, 0xef, 0x00, 0x11}},
        {"cut short", Bytes(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(stored.size() / 2))},
        {"trailing byte", with_trailing_byte},
        {"empty", Bytes{}},
    }};
    for (const auto& [name, bytes] : corruptions) {
        const AlteredFixture altered({{"/docs.html", bytes}});
        EXPECT_FALSE(altered.table().get("/docs.html").has_value()) << name;
        // The healthy entry must still decode, so one broken entry affects only its own key.
        EXPECT_EQ(altered.table().get("/index.html"), fixture_bytes("/index.html")) << name;
    }
}

TEST(AssetTable, IsACheapReferenceEqualOnlyToTheSameData) {
    // The static_assert keeps copies cheap. The table with no replacements has the same contents
    // as the fixture table but its own data, yet the test expects the two to differ, so equality
    // goes by which data a table refers to.
    static_assert(std::is_trivially_copyable_v<AssetTable>);
    const AssetTable table = fixture_table();
    const AssetTable copy = table;
    EXPECT_EQ(copy, table);
    const AlteredFixture other({});
    EXPECT_NE(other.table(), table);
}

}  // namespace
}  // namespace velmora::framework

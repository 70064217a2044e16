// Reads back the Windows resources as windres compiled them from icons/windows/velmora.rc.

#include "byte_reader.hpp"
#include "file_bytes.hpp"
#include "png_header.hpp"
#include "res_file.hpp"
#include "version_info.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::tests {
namespace {

// Numeric resource type and name ids the .res must use; 1033 is the English (United States)
// language id.
constexpr std::uint16_t rt_icon = 3;
constexpr std::uint16_t rt_group_icon = 14;
constexpr std::uint16_t rt_version = 16;
constexpr std::uint16_t rt_manifest = 24;
constexpr std::uint16_t english_united_states = 1033;
constexpr std::uint16_t default_application_icon = 32512;

// Keeps only the low byte of each UTF-16 unit, which is enough for the ASCII keys and values
// compared here.
std::string narrow(std::u16string const& text) { return {text.begin(), text.end()}; }

class WindowsResources : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty path means the .res was not built, so every test in this fixture is skipped
        // instead of failing.
        std::string_view const path = VELMORA_WINDOWS_RES;
        if (path.empty()) {
            GTEST_SKIP() << "x86_64-w64-mingw32-windres was not found when the build was configured";
        }
        resources_ = parse_res_file(file_bytes(path));
    }

    // Matches numbered ids only. It throws instead of returning nothing, so a missing resource
    // fails the test that asked for it.
    Resource const& find(std::uint16_t type, std::uint16_t name) const {
        auto const found = std::find_if(resources_.begin(), resources_.end(), [&](Resource const& r) {
            return r.type == ResourceId{type, {}} && r.name == ResourceId{name, {}};
        });
        if (found == resources_.end()) {
            throw std::runtime_error("no resource " + std::to_string(name) + " of type " + std::to_string(type));
        }
        return *found;
    }

    // Parses the data of the type 16, name 1 resource again on every call.
    VersionBlock version() const { return parse_version_info(find(rt_version, 1).data); }

    std::vector<Resource> resources_;
};

TEST_F(WindowsResources, HoldsTheIconsGroupManifestAndVersionAllInEnglishUnitedStates) {
    std::vector<std::pair<ResourceId, ResourceId>> found;
    for (Resource const& resource : resources_) {
        found.emplace_back(resource.type, resource.name);
        EXPECT_EQ(resource.language, english_united_states)
            << "type " << resource.type.number << " name " << resource.name.number;
    }
    // Sorting by type, then by name (ResourceId's defaulted ordering) makes the check independent
    // of file order; expected is built already in that order.
    std::sort(found.begin(), found.end());
    std::vector<std::pair<ResourceId, ResourceId>> expected;
    for (std::uint16_t icon = 1; icon <= 6; ++icon) {
        expected.push_back({{rt_icon, {}}, {icon, {}}});
    }
    expected.push_back({{rt_group_icon, {}}, {default_application_icon, {}}});
    expected.push_back({{rt_version, {}}, {1, {}}});
    expected.push_back({{rt_manifest, {}}, {1, {}}});
    EXPECT_EQ(found, expected);
}

TEST_F(WindowsResources, VersionResourceFixedPart) {
    VersionBlock const root = version();
    EXPECT_EQ(narrow(root.key), "VS_VERSION_INFO");
    // The fixed part is 13 little-endian 32-bit words, read below in layout order.
    ASSERT_EQ(root.value.size(), 52U);
    ByteReader in(root.value);
    struct Field {
        char const* name;
        std::uint32_t value;
    };
    // File and product versions are split into high and low words: 0x00000002 and 0x00080000 give
    // 0.2 and 8.0, which matches the 0.2.8 strings.
    std::array const fields{
        Field{"signature", 0xFEEF04BD}, Field{"structure version", 0x00010000},
        Field{"file version (high)", 0x00000002}, Field{"file version (low)", 0x00080000},
        Field{"product version (high)", 0x00000002}, Field{"product version (low)", 0x00080000},
        Field{"flags mask", 0x3F}, Field{"flags", 0}, Field{"operating system", 0x40004},
        Field{"file type", 1}, Field{"file subtype", 0}, Field{"date (high)", 0}, Field{"date (low)", 0},
    };
    for (Field const& field : fields) {
        EXPECT_EQ(in.u32(), field.value) << field.name;
    }
}

TEST_F(WindowsResources, StringTableHoldsExactlyTheFiveStrings) {
    VersionBlock const root = version();
    auto const string_info = std::find_if(root.children.begin(), root.children.end(),
                                          [](VersionBlock const& b) { return b.key == u"StringFileInfo"; });
    ASSERT_NE(string_info, root.children.end());
    ASSERT_EQ(string_info->children.size(), 1U);
    VersionBlock const& table = string_info->children.front();
    // The table key is language 0000 with code page 04b0, the same pair the Translation value
    // holds as 0 and 1200.
    EXPECT_EQ(narrow(table.key), "000004b0");

    std::vector<std::pair<std::string, std::string>> strings;
    for (VersionBlock const& entry : table.children) {
        EXPECT_TRUE(entry.text) << narrow(entry.key);
        // text_value stops at the NUL, so the compared string excludes the terminator.
        strings.emplace_back(narrow(entry.key), narrow(entry.text_value()));
    }
    std::vector<std::pair<std::string, std::string>> const expected{
        {"CompanyName", "quorrin"},   {"FileDescription", "velmora"}, {"FileVersion", "0.2.8"},
        {"ProductName", "velmora"},   {"ProductVersion", "0.2.8"},
    };
    EXPECT_EQ(strings, expected);
}

TEST_F(WindowsResources, TranslationIsLanguageNeutralUnicode) {
    VersionBlock const root = version();
    std::vector<std::string> keys;
    for (VersionBlock const& child : root.children) {
        keys.push_back(narrow(child.key));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"StringFileInfo", "VarFileInfo"}));

    auto const var_info = std::find_if(root.children.begin(), root.children.end(),
                                       [](VersionBlock const& b) { return b.key == u"VarFileInfo"; });
    ASSERT_NE(var_info, root.children.end());
    ASSERT_EQ(var_info->children.size(), 1U);
    VersionBlock const& translation = var_info->children.front();
    EXPECT_EQ(narrow(translation.key), "Translation");
    EXPECT_FALSE(translation.text);
    ASSERT_EQ(translation.value.size(), 4U);
    ByteReader in(translation.value);
    EXPECT_EQ(in.u16(), 0) << "language";
    EXPECT_EQ(in.u16(), 1200) << "code page";
}

TEST_F(WindowsResources, IconGroupIsSixPngIconsInSizeOrder) {
    Resource const& group = find(rt_group_icon, default_application_icon);
    ByteReader in(group.data);
    EXPECT_EQ(in.u16(), 0) << "reserved";
    EXPECT_EQ(in.u16(), 1) << "icon, not cursor";
    ASSERT_EQ(in.u16(), 6) << "count";

    // Pictures are listed in this fixed order, not sorted by size. A side of 256 does not fit a
    // byte and is stored as 0, which the static_cast reproduces.
    constexpr std::array<std::uint32_t, 6> sizes{32, 16, 24, 48, 64, 256};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i + 1) + ", " + std::to_string(sizes[i]) + " pixels");
        std::uint8_t const width = in.u8();
        std::uint8_t const height = in.u8();
        EXPECT_EQ(width, static_cast<std::uint8_t>(sizes[i])) << "256 is written as 0";
        EXPECT_EQ(height, static_cast<std::uint8_t>(sizes[i]));
        in.u8();  // colour count
        in.u8();  // reserved
        EXPECT_EQ(in.u16(), 1) << "planes";
        EXPECT_EQ(in.u16(), 32) << "bits per pixel";
        // The entry gives the icon resource's byte size and its RT_ICON id; ids must run 1 to 6 in
        // directory order.
        std::uint32_t const bytes = in.u32();
        std::uint16_t const id = in.u16();
        EXPECT_EQ(id, i + 1);

        Resource const& icon = find(rt_icon, id);
        EXPECT_EQ(bytes, icon.data.size());
        auto const png = read_png_header(icon.data);
        ASSERT_TRUE(png.has_value()) << "not stored as PNG";
        EXPECT_EQ(png->width, sizes[i]);
        EXPECT_EQ(png->height, sizes[i]);
        EXPECT_EQ(png->bit_depth, 8);
        EXPECT_EQ(png->colour_type, 6) << "RGBA";
    }
    // Nothing may follow the six 14-byte entries, so the 6-byte header plus entries make exactly
    // 90 bytes.
    EXPECT_TRUE(in.at_end());
}

TEST_F(WindowsResources, ManifestIsTheCommonControlsDependencyAlone) {
    // The embedded manifest must equal the source file byte for byte; the counts below then pin
    // down its contents.
    auto const manifest_file = file_bytes(VELMORA_WINDOWS_MANIFEST);
    Resource const& manifest = find(rt_manifest, 1);
    EXPECT_EQ(manifest.data, manifest_file);

    std::string const text(manifest.data.begin(), manifest.data.end());
    // The search resumes one byte after each match, so overlapping occurrences are counted too.
    auto count = [&text](std::string_view needle) {
        std::size_t n = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("<dependency>"), 1U);
    EXPECT_EQ(count("<assemblyIdentity"), 1U);
    for (std::string_view const attribute :
         {R"(type="win32")", R"(name="Microsoft.Windows.Common-Controls")", R"(version="6.0.0.0")",
          R"(processorArchitecture="*")", R"(publicKeyToken="6595b64144ccf1df")", R"(language="*")"}) {
        EXPECT_EQ(count(attribute), 1U) << attribute;
    }
    // None of these other manifest settings may appear anywhere in the text.
    for (std::string_view const absent : {"dpiAware", "requestedExecutionLevel", "supportedOS", "trustInfo"}) {
        EXPECT_EQ(count(absent), 0U) << absent;
    }
}

}  // namespace
}  // namespace velmora::tests

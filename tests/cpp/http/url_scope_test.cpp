// The HTTP commands' URL scope: only "https://" URLs on the configured hosts pass, however the
// URL is dressed up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugins/http/url_scope.hpp"

namespace velmora::plugins::http {
namespace {

using framework::acl::ScopeValue;
using framework::acl::UrlScope;

// As the permission set carries it: the API host, then a sign-in host that names a port.
const UrlScope kScope{{ScopeValue{"https://api.velmora.example/*"}, ScopeValue{"https://signin.velmora.example:8443/*"}},
                      {}};

bool admitted(const UrlScope& scope, const std::string& url) {
  auto parsed = ParsedUrl::parse(url);
  return parsed && scope_admits(scope, *parsed);
}

struct Case {
  std::string url;
  bool admitted;
};

void PrintTo(const Case& c, std::ostream* out) { *out << '"' << c.url << "\" -> " << c.admitted; }

class UrlScopeTable : public ::testing::TestWithParam<Case> {};

TEST_P(UrlScopeTable, AdmitsOnlyTheConfiguredHosts) {
  EXPECT_EQ(admitted(kScope, GetParam().url), GetParam().admitted);
}

INSTANTIATE_TEST_SUITE_P(
    CraftedUrls, UrlScopeTable,
    ::testing::Values(
        // Any path, query, fragment and user info on the right host.
        Case{"https://api.velmora.example/", true}, Case{"https://api.velmora.example", true},
        Case{"https://api.velmora.example/api/sleep/12?x=1#top", true},
        Case{"https://user:secret@api.velmora.example/api/me", true},
        Case{"https://api.velmora.example?@evil.example/", true},
        Case{"https://api.velmora.example#@evil.example/", true},
        Case{"https://evil.example%23@api.velmora.example/", true},
        Case{"https://signin.velmora.example:8443/application/o/velmora-cli/", true},
        // Case, the default port and escapes that spell the same host.
        Case{"HTTPS://API.VELMORA.EXAMPLE/sleep", true}, Case{"https://api.velmora.example:443/", true},
        Case{"https://API.velmora.example:0443/", true}, Case{"https://%61pi.velmora.example/", true},
        // User info that tries to pass for the host.
        Case{"https://api.velmora.example@evil.example/", false},
        Case{"https://api.velmora.example:443@evil.example/", false},
        Case{"https://api.velmora.example:@evil.example/", false},
        Case{"https://api.velmora.example;@evil.example/", false},
        Case{"https://api.velmora.example%2f@evil.example/", false},
        // Backslashes, which the web's parser reads as slashes and libcurl does not.
        Case{"https://api.velmora.example\\@evil.example/", false},
        Case{"https://api.velmora.example%5c@evil.example/", false}, Case{"https:\\\\api.velmora.example\\", false},
        // Other hosts that contain the right one.
        Case{"https://api.velmora.example./", false}, Case{"https://api.velmora.example%2e/", false},
        Case{"https://api.velmora.example.evil.example/", false},
        Case{"https://api.velmora.example%2eevil.example/", false},
        Case{"https://evil.example/https://api.velmora.example/", false},
        Case{"https://evil.example/?url=https://api.velmora.example/", false},
        Case{"https://xn--pi-7ld.velmora.example/", false}, Case{"https://\xd0\xb0pi.velmora.example/", false},
        Case{"https://api.%E2%80%8Bvelmora.example/", false},
        // Ports: the default only where the entry names none, the named one only where it does.
        Case{"https://api.velmora.example:8443/", false}, Case{"https://api.velmora.example:80/", false},
        Case{"https://signin.velmora.example/", false}, Case{"https://signin.velmora.example:443/", false},
        Case{"https://signin.velmora.example:8444/", false}, Case{"https://api.velmora.example:65979/", false},
        // Other schemes on the right host.
        Case{"http://api.velmora.example/", false}, Case{"http://api.velmora.example:443/", false},
        Case{"wss://api.velmora.example/", false}, Case{"ftp://api.velmora.example/", false},
        Case{"file://api.velmora.example/etc/passwd", false},
        // Addresses in place of the name.
        Case{"https://[::1]/", false}, Case{"https://[::ffff:7f00:1]/", false}, Case{"https://127.0.0.1/", false},
        Case{"https://0x7f.1/", false},
        // Blanks and control characters, and forms that are no absolute URL to libcurl.
        Case{" https://api.velmora.example/", false}, Case{"https://api.velmora.example /", false},
        Case{"https://api.velmora.ex\tample/", false}, Case{"https://api.velmora.example\n/", false},
        Case{"https://api.velmora.example%09/", false},
        Case{std::string("https://evil.example/\0.api.velmora.example/", 43), false},
        Case{std::string("https://api.velmora.example/\0", 29), false}, Case{"https:api.velmora.example/", false},
        Case{"//api.velmora.example/", false}, Case{"api.velmora.example/", false}, Case{"", false}));

TEST(UrlScope, ADenyEntryOutweighsAnAllowEntry) {
  const UrlScope scope{{ScopeValue{"https://api.velmora.example/*"}, ScopeValue{"https://signin.velmora.example/*"}},
                       {ScopeValue{"https://signin.velmora.example/*"}}};
  EXPECT_TRUE(admitted(scope, "https://api.velmora.example/api/me"));
  EXPECT_FALSE(admitted(scope, "https://signin.velmora.example/"));
  EXPECT_FALSE(admitted(scope, "https://SIGNIN.velmora.example:443/x"));
}

TEST(UrlScope, EntriesOfAnotherFormAdmitNothing) {
  for (const char* entry : {"*", "https://*", "https://api.velmora.example", "https://api.velmora.example/api/*",
                            "https://user@api.velmora.example/*", "https://api.velmora.example/?x=1/*"}) {
    const UrlScope scope{{ScopeValue{entry}}, {}};
    EXPECT_FALSE(admitted(scope, "https://api.velmora.example/api/x")) << entry;
  }
  EXPECT_FALSE(admitted(UrlScope{}, "https://api.velmora.example/"));
}

TEST(UrlScope, RefusalNamesTheUrl) {
  EXPECT_EQ(scope_refusal("http://api.velmora.example/"),
            "url not allowed on the configured scope: http://api.velmora.example/");
}

TEST(ParsedUrl, ResolvesARedirectAgainstTheCurrentUrl) {
  const auto base = ParsedUrl::parse("https://api.velmora.example/api/sleep/12?x=1#top");
  ASSERT_TRUE(base);
  EXPECT_EQ(base->resolve("../me")->text(), "https://api.velmora.example/api/me");
  EXPECT_EQ(base->resolve("//evil.example/p")->text(), "https://evil.example/p");
  EXPECT_EQ(base->resolve("https://signin.velmora.example:8443/a")->text(), "https://signin.velmora.example:8443/a");
  EXPECT_EQ(base->text_without_fragment(), "https://api.velmora.example/api/sleep/12?x=1");
  EXPECT_TRUE(base->same_origin(*ParsedUrl::parse("https://API.velmora.example:443/other")));
  EXPECT_FALSE(base->same_origin(*ParsedUrl::parse("https://signin.velmora.example/")));
}

}  // namespace
}  // namespace velmora::plugins::http

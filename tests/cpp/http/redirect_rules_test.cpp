// How a request changes when it follows a redirect.
#include <gtest/gtest.h>

#include "plugins/http/redirect_rules.hpp"

namespace velmora::plugins::http {
namespace {

const ParsedUrl kFrom = *ParsedUrl::parse("https://api.velmora.example/api/sleep");
const ParsedUrl kSameOrigin = *ParsedUrl::parse("https://API.velmora.example:443/api/other");
const ParsedUrl kOtherOrigin = *ParsedUrl::parse("https://signin.velmora.example/next");

FetchRequest request(const std::string& method, std::optional<std::string> body) {
  return {method, kFrom.text(), {{"Content-Type", "application/json"}, {"Authorization", "Bearer t"}, {"X-Other", "1"}},
          std::move(body)};
}

struct Case {
  long status;
  std::string method;
  std::string method_after;
  bool keeps_body;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.status << ' ' << c.method; }

class RedirectMethod : public ::testing::TestWithParam<Case> {};

TEST_P(RedirectMethod, ChangesOrKeepsMethodAndBody) {
  const Case& c = GetParam();
  const bool has_body = c.method != "GET" && c.method != "HEAD";
  auto changed = request(c.method, has_body ? std::optional<std::string>("{}") : std::nullopt);
  adapt_for_redirect(changed, c.status, kFrom, kSameOrigin);
  EXPECT_EQ(changed.method, c.method_after);
  EXPECT_EQ(changed.body.has_value(), has_body && c.keeps_body);
  const bool content_type_kept =
      std::ranges::any_of(changed.headers, [](const Header& h) { return h.first == "Content-Type"; });
  EXPECT_EQ(content_type_kept, c.keeps_body);
  EXPECT_EQ(changed.headers.back(), (Header{"X-Other", "1"}));
}

INSTANTIATE_TEST_SUITE_P(AsTheWebsFetch, RedirectMethod,
                         ::testing::Values(Case{301, "POST", "GET", false}, Case{302, "POST", "GET", false},
                                           Case{301, "PUT", "PUT", true}, Case{302, "DELETE", "DELETE", true},
                                           Case{303, "POST", "GET", false}, Case{303, "PATCH", "GET", false},
                                           Case{303, "GET", "GET", true}, Case{303, "HEAD", "HEAD", true},
                                           Case{307, "POST", "POST", true}, Case{308, "PUT", "PUT", true}));

TEST(RedirectRules, AuthorizationStaysOnItsOriginOnly) {
  auto same = request("GET", std::nullopt);
  adapt_for_redirect(same, 302, kFrom, kSameOrigin);
  EXPECT_EQ(same.headers.size(), 3u);

  auto other = request("GET", std::nullopt);
  other.headers.emplace_back("authorization", "Bearer again");
  adapt_for_redirect(other, 307, kFrom, kOtherOrigin);
  EXPECT_EQ(other.headers, (HeaderList{{"Content-Type", "application/json"}, {"X-Other", "1"}}));
}

TEST(RedirectRules, FollowsOnlyTheFiveRedirectStatuses) {
  for (long status : {301, 302, 303, 307, 308}) EXPECT_TRUE(is_redirect_status(status)) << status;
  for (long status : {200, 300, 304, 305, 306, 309, 401}) EXPECT_FALSE(is_redirect_status(status)) << status;
}

}  // namespace
}  // namespace velmora::plugins::http

#include "framework/gtk/one_time_bytes.hpp"

#include <gtest/gtest.h>

#include <set>

namespace velmora::framework::gtk {
namespace {

TEST(OneTimeBytes, HandsOutEachResultOnceUnderItsOwnToken) {
  OneTimeBytes results;
  const std::string first = results.put({1, 2, 3});
  const std::string second = results.put({});

  EXPECT_EQ(results.take(second), Bytes{});
  EXPECT_EQ(results.take(first), (Bytes{1, 2, 3}));
  EXPECT_EQ(results.take(first), std::nullopt);
  EXPECT_EQ(results.take(second), std::nullopt);
  EXPECT_EQ(results.take(""), std::nullopt);
}

TEST(OneTimeBytes, TokensAre128BitHexAndNeverRepeat) {
  OneTimeBytes results;
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string token = results.put({});
    ASSERT_EQ(token.size(), 32u);
    ASSERT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    ASSERT_TRUE(seen.insert(token).second) << token;
  }
}

}  // namespace
}  // namespace velmora::framework::gtk

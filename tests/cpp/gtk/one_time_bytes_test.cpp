/*
 * Checks the one-time store: put files bytes under a fresh 32-character lowercase hex token tied
 * to a PageLifetime. take hands the bytes back once and nullopt after that, or for any unknown
 * token. Entries go when their page ends, entries of other pages stay, and bytes put for a page
 * that has already ended are never kept.
 */
#include "framework/gtk/one_time_bytes.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace velmora::framework::gtk {
namespace {

TEST(OneTimeBytes, HandsOutEachResultOnceUnderItsOwnToken) {
  OneTimeBytes results;
  const auto page = std::make_shared<PageLifetime>();
  const std::string first = results.put({1, 2, 3}, page);
  const std::string second = results.put({}, page);

  // An empty result is still a result, distinct from the nullopt of a token that is spent or
  // unknown.
  EXPECT_EQ(results.take(second), Bytes{});
  EXPECT_EQ(results.take(first), (Bytes{1, 2, 3}));
  EXPECT_EQ(results.take(first), std::nullopt);
  EXPECT_EQ(results.take(second), std::nullopt);
  EXPECT_EQ(results.take(""), std::nullopt);
}

TEST(OneTimeBytes, TokensAre128BitHexAndNeverRepeat) {
  OneTimeBytes results;
  const auto page = std::make_shared<PageLifetime>();
  std::set<std::string> seen;
  // A hundred tokens in a row must all differ and match the format.
  for (int i = 0; i < 100; ++i) {
    const std::string token = results.put({}, page);
    ASSERT_EQ(token.size(), 32u);
    ASSERT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    ASSERT_TRUE(seen.insert(token).second) << token;
  }
}

TEST(OneTimeBytes, AResultGoesWithItsPageAndOnlyWithIt) {
  OneTimeBytes results;
  const auto ending = std::make_shared<PageLifetime>();
  const auto staying = std::make_shared<PageLifetime>();
  const std::string unread = results.put({1}, ending);
  const std::string other = results.put({2}, staying);
  const std::string fetched = results.put({3}, ending);
  // Taken before the end, so ending the page has one entry less of its own to drop.
  ASSERT_EQ(results.take(fetched), Bytes{3});

  ending->end();
  EXPECT_EQ(results.take(unread), std::nullopt);
  // Another page's entry survives the end of this one.
  EXPECT_EQ(results.take(other), Bytes{2});
  // Put for a page that has ended already, it is never kept.
  EXPECT_EQ(results.take(results.put({4}, ending)), std::nullopt);
}

}  // namespace
}  // namespace velmora::framework::gtk

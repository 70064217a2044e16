// What is tied to a page goes when the page ends: once, and never what was withdrawn.
#include "framework/page_lifetime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velmora::framework {
namespace {

// Releases run in the order they were tied, skipping the withdrawn one, so the result is "body"
// then "request". A default Ticket, like one not yet filled in, withdraws nothing and disturbs no
// other entry.
TEST(PageLifetime, EndingRunsEachReleaseNotWithdrawnOnce) {
  PageLifetime page;
  std::vector<std::string> released;
  page.on_end([&] { released.push_back("body"); });
  const auto withdrawn = page.on_end([&] { released.push_back("read already"); });
  page.on_end([&] { released.push_back("request"); });
  page.forget(withdrawn);
  // What an entry holds before it has its ticket: it withdraws nothing.
  page.forget(PageLifetime::Ticket{});
  EXPECT_FALSE(page.ended());
  EXPECT_TRUE(released.empty());

  // The second end() must run nothing more, which the unchanged list of two proves.
  page.end();
  page.end();
  EXPECT_TRUE(page.ended());
  EXPECT_EQ(released, (std::vector<std::string>{"body", "request"}));
}

// Tied after the end, the release runs inside on_end itself. So the forget that follows has
// nothing left to withdraw, and a later end() does not run it again.
TEST(PageLifetime, AReleaseForAPageThatHasEndedRunsAtOnce) {
  PageLifetime page;
  page.end();
  int released = 0;
  page.forget(page.on_end([&] { ++released; }));
  EXPECT_EQ(released, 1);
  page.end();
  EXPECT_EQ(released, 1);
}

TEST(PageLifetime, AReleaseMayTieAnotherToThePageItEnds) {
  PageLifetime page;
  int released = 0;
  // The inner on_end is called while end() is running, and it still runs exactly once.
  page.on_end([&] { page.on_end([&] { ++released; }); });
  page.end();
  EXPECT_EQ(released, 1);
}

// The threads race end(): a release tied before the end runs at it, and one tied after runs at
// once. Either way 4 × 2000 = 8000 calls are counted.
TEST(PageLifetime, EveryReleaseTiedFromOtherThreadsRunsExactlyOnce) {
  auto page = std::make_shared<PageLifetime>();
  std::atomic<int> released{0};
  std::vector<std::thread> threads;
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) page->on_end([&] { released.fetch_add(1); });
    });
  }
  // Called while the threads may still be tying releases, before any join.
  page->end();
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(released.load(), kThreads * kEach);
}

}  // namespace
}  // namespace velmora::framework

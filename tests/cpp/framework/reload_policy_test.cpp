// Which ends of a page's web process give a reload and which one gives up, on a clock the test sets.
#include "framework/reload_policy.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace velmora::framework {
namespace {

using std::chrono::milliseconds;

// One sequence of web process ends and the reload decision expected for each.
struct EndsCase {
  std::string name;
  std::vector<milliseconds> ends;  // since the first, in order
  std::vector<bool> reloaded;      // one per end
};

// Lets gtest show the case name on failure, since the generated test names are only indexes.
void PrintTo(const EndsCase& ends, std::ostream* out) { *out << ends.name; }

class ReloadPolicyEnds : public ::testing::TestWithParam<EndsCase> {};

TEST_P(ReloadPolicyEnds, ReloadOrGiveUp) {
  const auto start = std::chrono::steady_clock::now();
  auto now = start;
  // The clock reads `now` by reference, so the policy sees exactly the offset set before each
  // call.
  ReloadPolicy policy([&now] { return now; });
  std::vector<bool> reloaded;
  for (const auto end : GetParam().ends) {
    now = start + end;
    reloaded.push_back(policy.admit_reload());
  }
  EXPECT_EQ(reloaded, GetParam().reloaded);
}

// Whole seconds as milliseconds, so for example s(60) - milliseconds(1) is 59999 ms.
constexpr milliseconds s(long long seconds) { return milliseconds(seconds * 1000); }

// The cases bear out at most three admitted reloads within a minute. A fourth end at 59999 ms
// after the first gives up, but one at exactly 60000 ms reloads. With ends 20 s + 1 ms apart, the
// fourth lands at 60003 ms and reloads; with 20 s − 1 ms it lands at 59997 ms and gives up. The
// refused end at s(3) is not counted, so s(60) sees only s(1) and s(2) and reloads.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReloadPolicyEnds,
    ::testing::Values(
        EndsCase{"one end reloads", {s(0)}, {true}},
        EndsCase{"three ends within a second all reload, the fourth gives up",
                 {s(0), milliseconds(300), milliseconds(600), milliseconds(900)},
                 {true, true, true, false}},
        EndsCase{"the fourth end just under a minute after the first gives up",
                 {s(0), s(1), s(2), s(60) - milliseconds(1)},
                 {true, true, true, false}},
        EndsCase{"the fourth end a minute after the first reloads", {s(0), s(1), s(2), s(60)}, {true, true, true, true}},
        EndsCase{"ends just over a minute apart keep reloading",
                 {s(0), s(60) + milliseconds(1), s(120) + milliseconds(2), s(180) + milliseconds(3),
                  s(240) + milliseconds(4), s(300) + milliseconds(5)},
                 {true, true, true, true, true, true}},
        EndsCase{"ends just over twenty seconds apart keep reloading",
                 {s(0), s(20) + milliseconds(1), s(40) + milliseconds(2), s(60) + milliseconds(3),
                  s(80) + milliseconds(4), s(100) + milliseconds(5)},
                 {true, true, true, true, true, true}},
        EndsCase{"ends just under twenty seconds apart give up at the fourth",
                 {s(0), s(20) - milliseconds(1), s(40) - milliseconds(2), s(60) - milliseconds(3)},
                 {true, true, true, false}},
        EndsCase{"after a quiet minute three more reload and the next gives up",
                 {s(0), s(1), s(2), s(62), s(63), s(64), s(65)},
                 {true, true, true, true, true, true, false}},
        EndsCase{"a refused end does not count against later ones",
                 {s(0), s(1), s(2), s(3), s(60)},
                 {true, true, true, false, true}}),
    [](const ::testing::TestParamInfo<EndsCase>& info) { return "case_" + std::to_string(info.index); });

}  // namespace
}  // namespace velmora::framework

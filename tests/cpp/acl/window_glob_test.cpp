/*
 * Checks glob_matches against a table of pattern and label pairs, each with its expected answer,
 * and quotes the failing pair in any failure message.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/acl/window_glob.hpp"

namespace velmora::framework::acl {
namespace {

TEST(WindowGlob, MatchesWholeLabels) {
  struct Case {
    std::string pattern;
    std::string label;
    bool matches;
  };
  // The pattern must cover the whole label, case-sensitively. '*' takes any run, even an empty
  // one. '?' takes exactly one character. So "*aab" matches "aaab" only when the star takes the
  // first "a", and "*a*b" fails on "xaxbx" because the label must end at the "b".
  const std::vector<Case> cases = {
      {"main", "main", true},      {"main", "main2", false},     {"main", "Main", false},
      {"main", "mai", false},      {"main", "", false},          {"main", "xmain", false},
      {"", "", true},              {"", "main", false},          {"*", "", true},
      {"*", "any label", true},    {"main-*", "main-1", true},   {"main-*", "main-", true},
      {"main-*", "main", false},   {"*-view", "side-view", true}, {"*-view", "side-view2", false},
      {"m?in", "main", true},      {"m?in", "min", false},       {"m?in", "maain", false},
      {"?", "", false},            {"a*b*c", "abbbc", true},     {"a*b*c", "acb", false},
      {"*aab", "aaab", true},      {"*a*b", "xaxbx", false},     {"**", "x", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glob_matches(c.pattern, c.label), c.matches) << '"' << c.pattern << "\" vs \"" << c.label << '"';
  }
}

}  // namespace
}  // namespace velmora::framework::acl

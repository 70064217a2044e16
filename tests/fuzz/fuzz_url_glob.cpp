// The opener's URL globs and the window-label globs on arbitrary patterns and texts, against a
// plain dynamic-programming matcher; and the opener's scope, which admits exactly the URLs that
// begin with one of its four schemes when no application is named.
//
// Input: the pattern, a NUL byte, the text; without a NUL byte the input is both.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/acl/build_permission_tables.hpp"
#include "framework/acl/window_glob.hpp"
#include "plugins/opener/open_scope.hpp"
#include "plugins/opener/url_glob.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

using velmora::fuzz::require;

// Whether `pattern` matches all of `text`, "*" any run and, when `question_mark` is on, "?" any
// one character; every other character itself.
bool reference_matches(std::string_view pattern, std::string_view text, bool question_mark) {
  // matched[t]: the pattern read so far matches the first t characters of the text.
  std::vector<char> matched(text.size() + 1, 0);
  matched[0] = 1;
  for (const char p : pattern) {
    std::vector<char> next(text.size() + 1, 0);
    if (p == '*') {
      char any = 0;
      for (std::size_t t = 0; t <= text.size(); ++t) next[t] = any = static_cast<char>(any | matched[t]);
    } else {
      for (std::size_t t = 1; t <= text.size(); ++t) {
        next[t] = static_cast<char>(matched[t - 1] && ((question_mark && p == '?') || p == text[t - 1]));
      }
    }
    matched = std::move(next);
  }
  return matched[text.size()] != 0;
}

const velmora::framework::acl::UrlScope& opener_scope() {
  static const auto scope = velmora::framework::acl::build_permission_tables().global_scopes.at("opener");
  return scope;
}

void check_globs(std::string_view pattern, std::string_view text) {
  const bool url = velmora::plugins::opener::glob_matches(pattern, text);
  const bool label = velmora::framework::acl::glob_matches(pattern, text);
  // The reference is quadratic; long pairs are left to the properties below.
  if (pattern.size() * text.size() <= 1 << 20) {
    require(url == reference_matches(pattern, text, false), "the URL glob matches as the reference does");
    require(label == reference_matches(pattern, text, true), "the label glob matches as the reference does");
  }
  if (pattern.find('*') == std::string_view::npos) {
    require(url == (pattern == text), "a URL pattern without a star matches only itself");
    if (pattern.find('?') == std::string_view::npos) {
      require(label == (pattern == text), "a label pattern without wildcards matches only itself");
    }
  }
  require(velmora::plugins::opener::glob_matches(pattern, pattern), "a URL pattern matches its own text");
  require(velmora::plugins::opener::glob_matches("*", text) && velmora::framework::acl::glob_matches("*", text),
          "a lone star matches everything");
}

void check_opener_scope(const std::string& url) {
  constexpr std::array<std::string_view, 4> kSchemes = {"mailto:", "tel:", "http://", "https://"};
  const bool expected = std::ranges::any_of(kSchemes, [&](std::string_view scheme) { return url.starts_with(scheme); });
  require(velmora::plugins::opener::scope_admits(&opener_scope(), url, std::nullopt) == expected,
          "the opener admits exactly its four schemes");
  require(!velmora::plugins::opener::scope_admits(&opener_scope(), url, std::string("app")),
          "a URL to be opened with a named application is refused");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto nul = input.find('\0');
  const std::string_view pattern = input.substr(0, nul);
  const std::string_view text = nul == std::string_view::npos ? input : input.substr(nul + 1);
  check_globs(pattern, text);
  check_opener_scope(std::string(text));
  return 0;
}

/*
 * Splits a version string from the right, build part after '+' first, then pre-release after the
 * first '-'. The core that remains must hold exactly three dot-separated numbers. A malformed part
 * throws invalid_argument, and to_string joins the fields back in the same layout.
 */
#include "framework/semver.hpp"

#include <cctype>
#include <charconv>
#include <stdexcept>

namespace velmora::framework {
namespace {

std::uint64_t parse_number(std::string_view part, std::string_view whole) {
  std::uint64_t value = 0;
  // "0" is accepted but "01" is refused.
  const bool leading_zero = part.size() > 1 && part.front() == '0';
  auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  // Also refused: an empty part, a sign, a non-digit and a value beyond uint64
  // (result_out_of_range).
  if (part.empty() || leading_zero || error != std::errc() || end != part.data() + part.size()) {
    throw std::invalid_argument("invalid semantic version: " + std::string(whole));
  }
  return value;
}

bool valid_identifiers(std::string_view dotted) {
  if (dotted.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = dotted.find('.', start);
    const std::string_view id = dotted.substr(start, dot == std::string_view::npos ? dotted.npos : dot - start);
    // Empty identifiers are refused, so "rc..1", a leading dot and a trailing dot all fail.
    if (id.empty()) return false;
    for (char c : id) {
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

SemVer SemVer::parse(std::string_view text) {
  SemVer version;
  std::string_view core = text;
  // The build part may hold hyphens, so it is cut off before the dash search; "1.2.3-rc.1+b-5"
  // yields build "b-5" and pre_release "rc.1".
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    version.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(version.build)) throw std::invalid_argument("invalid build part: " + std::string(text));
    core = core.substr(0, plus);
  }
  // Only the first dash splits, so "1.0.0-alpha-1" keeps pre_release "alpha-1".
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(core.substr(dash + 1));
    if (!valid_identifiers(version.pre_release)) {
      throw std::invalid_argument("invalid pre-release part: " + std::string(text));
    }
    core = core.substr(0, dash);
  }
  const auto first = core.find('.');
  const auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
  // Fewer than two dots fails here; a third dot stays in the patch part and fails parse_number.
  if (second == std::string_view::npos) throw std::invalid_argument("invalid semantic version: " + std::string(text));
  version.major = parse_number(core.substr(0, first), text);
  version.minor = parse_number(core.substr(first + 1, second - first - 1), text);
  version.patch = parse_number(core.substr(second + 1), text);
  return version;
}

std::string SemVer::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) text += "-" + pre_release;
  // The fields come out in parse's order, so an accepted text, such as "1.2.3-rc.1+b.5", reads
  // back as the same string.
  if (!build.empty()) text += "+" + build;
  return text;
}

}  // namespace velmora::framework

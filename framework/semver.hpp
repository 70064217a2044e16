// Semantic versions (semver.org 2.0.0), as the package information carries them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::framework {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // empty when none
  std::string build;        // empty when none

  // Throws std::invalid_argument when `text` is not a semantic version.
  static SemVer parse(std::string_view text);
  std::string to_string() const;

  bool operator==(const SemVer&) const = default;
};

}  // namespace velmora::framework

// A property that a fuzz target holds: a violation stops the run at once, so that libFuzzer keeps
// the input that caused it.
#pragma once

#include <cstdio>

namespace velmora::fuzz {

inline void require(bool holds, const char* property) {
  if (!holds) {
    std::fprintf(stderr, "property violated: %s\n", property);
    __builtin_trap();
  }
}

}  // namespace velmora::fuzz

// The test main of binaries with death tests. Loading the web engine's library already starts a
// thread of its own, so a forked child could inherit a lock that thread holds: every death test
// runs in a fresh run of the binary instead. The flag is set here because a static initializer
// of a test file may run before gtest's own flag definitions, which then reset it.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

/*
 * Checks that an exception escaping a task posted with post_to_main ends the process with status
 * 101 and exactly one "unexpected failure:" line once GLib's default context runs the task.
 */
#include "framework/gtk/main_thread.hpp"

#include <gtest/gtest.h>
#include <glib.h>

#include <stdexcept>

namespace velmora::framework::gtk {
namespace {

TEST(MainThread, ATaskThatThrowsIsFatalWhereGLibCalledIt) {
  EXPECT_EXIT(
      {
        post_to_main([] { throw std::runtime_error("lost the reply"); });
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
      },
      ::testing::ExitedWithCode(101), "^unexpected failure: lost the reply\n$");
}

}  // namespace
}  // namespace velmora::framework::gtk

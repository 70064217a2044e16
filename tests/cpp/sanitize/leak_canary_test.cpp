// The leak suppressions of the sanitized runs must hide the engine's own memory and nothing of
// ours. A child run of this binary drops one string that jsc_value_to_string handed to it, as a
// forgotten g_free in the bridge would; under the project's suppressions LeakSanitizer must still
// report exactly that allocation.
#include <gtest/gtest.h>
#include <jsc/jsc.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "framework/gtk/glib_handles.hpp"
#include "tests/cpp/support/temporary_folder.hpp"

namespace {

using velmora::framework::gtk::adopt;
using velmora::framework::gtk::GCharPtr;
using velmora::framework::gtk::GErrorPtr;

constexpr const char* kLeakFlag = "--leak-one-string";

struct StrvDeleter {
  void operator()(gchar** strings) const { g_strfreev(strings); }
};
using StrvPtr = std::unique_ptr<gchar*, StrvDeleter>;

// On a thread of its own, so that no stack the leak check scans still holds the pointer.
void leak_one_string() {
  std::thread([] {
    const auto context = adopt(jsc_context_new());
    const auto value = adopt(jsc_value_new_string(context.get(), "canary"));
    static_cast<void>(jsc_value_to_string(value.get()));
  }).join();
}

struct ChildRun {
  bool exited = false;
  int exit_status = 0;
  std::string report;
};

// Runs the leak in a child with the project's suppressions. Its report goes to its standard
// error, captured here, rather than to the log folder of the run, which must stay empty.
ChildRun run_leaking_child() {
  // The sanitizer options are split at ':', ',' and blanks, so the copy of the suppressions lives
  // under /tmp, by a path free of those whatever the temporary folder is.
  const velmora::testing::TemporaryFolder dir("velmora-leak-canary-", "/tmp");
  const auto suppressions = dir.path() / "lsan.supp";
  std::filesystem::copy_file(VELMORA_LSAN_SUPPRESSIONS, suppressions);

  // Each of the three option sets can name the log, and the last one read wins: the child's
  // report goes to standard error whatever the run gave. Full stacks: the library frames, without
  // frame pointers, are where the report names jsc_value_to_string and where the suppressions match.
  const auto options = [](const char* name, const std::string& own) {
    const char* inherited = g_getenv(name);
    return std::string(inherited ? inherited : "") + ":" + own + ":log_path=stderr";
  };
  const std::pair<const char*, std::string> settings[] = {
      {"ASAN_OPTIONS", options("ASAN_OPTIONS", "detect_leaks=1:fast_unwind_on_malloc=0")},
      {"LSAN_OPTIONS", options("LSAN_OPTIONS", "suppressions=" + suppressions.string() + ":print_suppressions=0")},
      {"UBSAN_OPTIONS", options("UBSAN_OPTIONS", "print_stacktrace=1")},
  };
  StrvPtr environment(g_get_environ());
  for (const auto& [name, value] : settings) {
    environment.reset(g_environ_setenv(environment.release(), name, value.c_str(), TRUE));
  }

  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const char* argv[] = {self.c_str(), kLeakFlag, nullptr};
  gchar* standard_error = nullptr;
  gint wait_status = 0;
  GError* error = nullptr;
  const bool spawned = g_spawn_sync(nullptr, const_cast<gchar**>(argv), environment.get(), G_SPAWN_STDOUT_TO_DEV_NULL,
                                    nullptr, nullptr, nullptr, &standard_error, &wait_status, &error);
  const GErrorPtr error_owner(error);
  const GCharPtr standard_error_owner(standard_error);
  if (!spawned) throw std::runtime_error(std::string("cannot run the leaking child: ") + error->message);
  ChildRun run;
  run.exited = WIFEXITED(wait_status);
  run.exit_status = run.exited ? WEXITSTATUS(wait_status) : -1;
  run.report = standard_error ? standard_error : "";
  return run;
}

TEST(LeakSuppressions, LeaveAForgottenEngineStringReported) {
  const ChildRun run = run_leaking_child();
  ASSERT_TRUE(run.exited) << run.report;
  ASSERT_NE(run.exit_status, 0) << "the leak check passed over the dropped string:\n" << run.report;
  EXPECT_NE(run.report.find("ERROR: LeakSanitizer: detected memory leaks"), std::string::npos) << run.report;
  EXPECT_NE(run.report.find(" in jsc_value_to_string "), std::string::npos)
      << "the report does not name the allocating function (is llvm-symbolizer found?):\n"
      << run.report;
  // The engine's own memory stays suppressed: the dropped string is the one leak.
  EXPECT_NE(run.report.find(" leaked in 1 allocation(s)."), std::string::npos) << run.report;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], kLeakFlag) == 0) {
    leak_one_string();
    return 0;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

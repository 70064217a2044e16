// The trial of the web view's sandbox against stand-ins for bwrap on PATH: one that the system
// refuses, one that runs, one that hangs, and none at all.
#include "framework/gtk/sandbox_trial.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>

#include "tests/cpp/support/temporary_folder.hpp"

namespace velmora::framework::gtk {
namespace {

using Outcome = SandboxTrial::Outcome;
using namespace std::chrono_literals;

// PATH holds only a folder with the given bwrap script (none when empty), for one test.
class BwrapOnPath {
 public:
  explicit BwrapOnPath(const std::string& script) {
    if (!script.empty()) {
      const auto bwrap = folder_.path() / "bwrap";
      std::ofstream(bwrap) << "#!/bin/sh\n" << script;
      chmod(bwrap.c_str(), 0755);
    }
    if (const char* path = getenv("PATH")) saved_ = path;
    setenv("PATH", folder_.path().c_str(), 1);
  }
  ~BwrapOnPath() {
    if (saved_) setenv("PATH", saved_->c_str(), 1);
    else unsetenv("PATH");
  }
  BwrapOnPath(const BwrapOnPath&) = delete;
  BwrapOnPath& operator=(const BwrapOnPath&) = delete;

 private:
  testing::TemporaryFolder folder_{"velmora-bwrap-"};
  std::optional<std::string> saved_;
};

TEST(SandboxTrial, ARefusedSandboxGivesTheFirstLineBwrapWrote) {
  // /bin/sh by its full name: PATH holds only the stand-in.
  const BwrapOnPath bwrap(
      "[ \"$1 $2\" = '--unshare-pid --unshare-uts' ] || exit 0\n"
      "/bin/sh -c 'echo \"bwrap: setting up uid map: Permission denied\" >&2; echo \"more\" >&2'\n"
      "exit 1\n");
  const SandboxTrial trial = try_web_sandbox();
  EXPECT_EQ(trial.outcome, Outcome::Refused);
  EXPECT_EQ(trial.said, "bwrap: setting up uid map: Permission denied");
}

TEST(SandboxTrial, ASandboxThatRunsItsProgramRuns) {
  const BwrapOnPath bwrap("exit 0\n");
  EXPECT_EQ(try_web_sandbox().outcome, Outcome::Runs);
}

TEST(SandboxTrial, ATrialThatHangsIsEndedAndCountsAsOneThatRuns) {
  const BwrapOnPath bwrap("exec /bin/sleep 60\n");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(try_web_sandbox(300ms).outcome, Outcome::Runs);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(SandboxTrial, NoBwrapCannotRun) {
  const BwrapOnPath none("");
  const SandboxTrial trial = try_web_sandbox();
  EXPECT_EQ(trial.outcome, Outcome::CannotRun);
  EXPECT_EQ(trial.said, "bwrap: No such file or directory");
}

}  // namespace
}  // namespace velmora::framework::gtk

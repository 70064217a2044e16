// The real program, its own thread creations refused one at a time by a preloaded shim: each run
// must end with exit status 101 and one line naming the cause, never with an abort.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/cpp/support/private_display.hpp"
#include "tests/cpp/support/test_app.hpp"

namespace velmora {
namespace {

// Far more than start-up asks for; reaching it means the event loop was never reached.
constexpr int kMostOwnThreads = 1024;
constexpr auto kRunTimeout = std::chrono::seconds(30);

struct Outcome {
  int status = -1;  // the exit status; -1 when a signal or the timeout ended the run
  std::string diagnostics;  // standard error
  std::string report;  // the shim's own account
};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Runs the program with its `refused`th own thread refused.
Outcome run_refusing_own_thread(int refused, const std::filesystem::path& report) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
  variables.push_back("LD_PRELOAD=" VELMORA_THREAD_SHIM);
  variables.push_back("VELMORA_FAIL_OWN_THREAD=" + std::to_string(refused));
  variables.push_back("VELMORA_SHIM_REPORT=" + report.string());
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  int diagnostics[2];
  if (::pipe2(diagnostics, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, diagnostics[1], 2);
  char* const argv[] = {const_cast<char*>(VELMORA_BINARY), nullptr};
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(diagnostics[1]);
  if (failed != 0) throw std::runtime_error("cannot start the program");

  Outcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + kRunTimeout;
  bool timed_out = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{diagnostics[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) != 1) {
      timed_out = true;
      break;
    }
    char chunk[512];
    const ssize_t got = ::read(diagnostics[0], chunk, sizeof chunk);
    if (got <= 0) break;
    outcome.diagnostics.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(diagnostics[0]);
  if (timed_out) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!timed_out && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  outcome.report = read_file(report);
  return outcome;
}

TEST(RealProgram, EveryOwnThreadOfStartupThatCannotBeCreatedEndsWith101AndItsCause) {
  const testing::PrivateDisplay display;
  const testing::PrivateXdgHomes homes;
  for (int refused = 1; refused <= kMostOwnThreads; ++refused) {
    const Outcome run = run_refusing_own_thread(refused, homes.root() / ("report-" + std::to_string(refused)));
    const std::string loop_reached = "event loop reached after " + std::to_string(refused - 1) + " own threads\n";
    if (run.report == loop_reached) {
      EXPECT_EQ(run.status, 0) << run.diagnostics;
      // The context thread and the runtime's workers at the least were refused on the way.
      EXPECT_GE(refused, 4);
      return;
    }
    SCOPED_TRACE("own thread " + std::to_string(refused) + " refused");
    EXPECT_EQ(run.report, "refused own thread " + std::to_string(refused) + "\n");
    EXPECT_EQ(run.status, 101) << run.diagnostics;
    EXPECT_EQ(std::count(run.diagnostics.begin(), run.diagnostics.end(), '\n'), 1) << run.diagnostics;
    EXPECT_TRUE(run.diagnostics.ends_with(": Resource temporarily unavailable\n")) << run.diagnostics;
    if (refused == 1) {
      EXPECT_EQ(run.diagnostics, "unable to create thread with 8MiB stack: Resource temporarily unavailable\n");
    }
    std::cout << "own thread " << refused << ": " << run.diagnostics;
    if (::testing::Test::HasFailure()) return;
  }
  FAIL() << "start-up never reached the event loop";
}

}  // namespace
}  // namespace velmora

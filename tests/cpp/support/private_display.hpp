// An X display of the test's own, for code that needs GTK to start: Xvfb on a display number it
// picks itself, ended with the object.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

extern char** environ;

namespace velmora::testing {

class PrivateDisplay {
 public:
  // A death test's child is a fresh run of the test binary: it finds its parent's display here
  // and uses it rather than starting one that nobody would end.
  static constexpr const char* kInheritedDisplay = "VELMORA_TEST_PRIVATE_DISPLAY";

  PrivateDisplay() {
    if (const char* inherited = getenv(kInheritedDisplay)) {
      name_ = inherited;
    } else {
      name_ = start_xvfb();
      setenv(kInheritedDisplay, name_.c_str(), 1);
    }
    setenv("DISPLAY", name_.c_str(), 1);
    // No accessibility bus and no session bus: nothing of the desktop is started for a test.
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-test-bus", 1);
  }
  ~PrivateDisplay() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    unsetenv(kInheritedDisplay);
    unsetenv("DISPLAY");
  }
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  const std::string& name() const { return name_; }

 private:
  static constexpr int kReportFd = 3;
  static constexpr int kStartTimeoutMs = 20'000;

  // Xvfb writes the number it took to the descriptor given with -displayfd once it accepts clients.
  std::string start_xvfb() {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, report[1], kReportFd);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string fd = std::to_string(kReportFd);
    const char* const argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24",
                                "-nolisten", "tcp", "-noreset", nullptr};
    const int failed = posix_spawnp(&pid_, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(report[1]);
    if (failed != 0) {
      ::close(report[0]);
      pid_ = 0;
      throw std::runtime_error("cannot start Xvfb");
    }
    std::string number;
    pollfd ready{report[0], POLLIN, 0};
    char c = 0;
    while (::poll(&ready, 1, kStartTimeoutMs) == 1 && ::read(report[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(report[0]);
    if (c != '\n' || number.empty()) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      pid_ = 0;
      throw std::runtime_error("Xvfb did not report its display");
    }
    return ":" + number;
  }

  std::string name_;
  pid_t pid_ = 0;
};

}  // namespace velmora::testing

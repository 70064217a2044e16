/*
 * Spawns bwrap with stdin and stdout on /dev/null and stderr on a pipe. It reads the pipe until it
 * closes or the timeout passes, then reaps the child and maps the exit status to a SandboxTrial. A
 * spawn failure is CannotRun with strerror's text, and a non-zero exit is Refused with bwrap's
 * first stderr line. A pipe failure, a timeout or a zero exit all count as Runs. FileDescriptor
 * and SpawnActions close the pipe ends and free the spawn actions on every return path.
 */
#include "framework/gtk/sandbox_trial.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

extern char** environ;

namespace velmora::framework::gtk {
namespace {

// Only the first line is reported, so a cap on the kept text is enough.
constexpr std::size_t kKeptChars = 1024;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// What the child writes to `fd` until it closes it or `timeout` has passed, up to kKeptChars;
// whether it closed it in time.
bool read_until_closed(int fd, std::chrono::milliseconds timeout, std::string& kept) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::array<char, 512> chunk{};
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The remaining time is recomputed on each round, so retries after EINTR and several reads all
    // share the one deadline.
    if (left.count() <= 0) return false;
    pollfd readable{fd, POLLIN, 0};
    const int ready = poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t got = read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    // A read of zero is end of file: every copy of the write end has been closed.
    if (got <= 0) return true;
    // Text past the cap is still read and dropped, so a chatty child does not block on a full
    // pipe.
    if (kept.size() < kKeptChars) kept.append(chunk.data(), std::min<std::size_t>(got, kKeptChars - kept.size()));
  }
}

// With no newline, find returns npos and substr keeps the whole text.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

SandboxTrial try_web_sandbox(std::chrono::milliseconds timeout) {
  int ends[2];
  // Close-on-exec keeps both pipe ends out of the child except the copy duplicated onto its
  // stderr, since dup2 clears that flag on the new descriptor.
  if (pipe2(ends, O_CLOEXEC) != 0) return {SandboxTrial::Outcome::Runs, ""};
  FileDescriptor reader(ends[0]);
  FileDescriptor writer(ends[1]);

  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), writer.get(), STDERR_FILENO);
  const char* const argv[] = {"bwrap", "--unshare-pid", "--unshare-uts", "--ro-bind", "/", "/", "true", nullptr};
  pid_t child = -1;
  const int failed = posix_spawnp(&child, argv[0], actions.get(), nullptr, const_cast<char* const*>(argv), environ);
  if (failed != 0) return {SandboxTrial::Outcome::CannotRun, std::string("bwrap: ") + std::strerror(failed)};
  // With the parent's write end closed, end of file arrives only once the child's processes have
  // closed stderr.
  writer.reset();

  std::string said;
  const bool ended = read_until_closed(reader.get(), timeout, said);
  if (!ended) kill(child, SIGKILL);
  int status = 0;
  // The child is reaped even after a kill, retrying while waitpid is interrupted.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal before the deadline is not WIFEXITED, so it counts as Refused.
  if (!ended || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) return {SandboxTrial::Outcome::Runs, ""};
  return {SandboxTrial::Outcome::Refused, first_line(said)};
}

}  // namespace velmora::framework::gtk

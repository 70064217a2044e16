/*
 * Replaces a file by writing a temporary one beside it and renaming it over the target.
 * FileDescriptor and TemporaryName are scoped owners: when any step throws, the descriptor is
 * closed and the temporary name unlinked, so the target keeps its old contents. The order is
 * create, set mode, write, flush, close, rename, then flush the folder.
 * remove_unfinished_replacements finds leftover temporaries by the name pattern mkostemp produces.
 */
#include "plugins/http/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

namespace velmora::plugins::http {
namespace {

// Reads errno, so it must be called right after the failing system call.
[[noreturn]] void fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    // After close() fd_ is -1, so the destructor does not close the descriptor a second time.
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  // Closes now, so that a failing close is seen.
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

// Removes the temporary file unless it was renamed into place.
class TemporaryName {
 public:
  explicit TemporaryName(std::string path) : path_(std::move(path)) {}
  ~TemporaryName() {
    // Runs on every path that throws before keep(), removing the partly written file.
    if (!kept_) ::unlink(path_.c_str());
  }
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;

  const std::string& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

void write_all(int fd, std::string_view contents, const std::string& path) {
  while (!contents.empty()) {
    // A write may take fewer bytes than asked, so the loop continues with the rest.
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0) {
      // A write interrupted by a signal is retried rather than reported.
      if (errno == EINTR) continue;
      fail("cannot write " + path);
    }
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
}

// mkostemp's name for a new file beside `file`: its name, a ".", and six letters or digits.
bool is_replacement_of(const std::string& candidate, const std::string& file_name) {
  constexpr std::size_t kUniqueLength = 6;
  // For "data.json", "data.json.a1B2c3" passes: 9 + 1 + 6 = 16 characters, the right prefix, and
  // six letters or digits.
  if (candidate.size() != file_name.size() + 1 + kUniqueLength || !candidate.starts_with(file_name + '.')) {
    return false;
  }
  return std::all_of(candidate.end() - kUniqueLength, candidate.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

}  // namespace

void replace_file_atomically(const std::filesystem::path& file, std::string_view contents, mode_t mode) {
  std::string pattern = file.string() + ".XXXXXX";
  // mkostemp replaces the XXXXXX in pattern in place, so pattern then holds the real name of the
  // new file.
  FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (fd.get() < 0) fail("cannot create a file beside " + file.string());
  TemporaryName temporary(pattern);
  // mkostemp creates the file with mode 0600, so the requested mode is set explicitly before any
  // contents go in.
  if (::fchmod(fd.get(), mode) != 0) fail("cannot set the mode of " + temporary.path());
  write_all(fd.get(), contents, temporary.path());
  // The data reaches the disk before the rename, so the name never points at unflushed contents.
  if (::fsync(fd.get()) != 0) fail("cannot flush " + temporary.path());
  if (!fd.close()) fail("cannot close " + temporary.path());
  // rename replaces the target in a single step; on failure the temporary is unlinked and the
  // target stays as it was.
  if (::rename(temporary.path().c_str(), file.c_str()) != 0) fail("cannot replace " + file.string());
  // After the rename the temporary name is gone, so the destructor must leave that path alone.
  temporary.keep();

  // Makes the rename itself durable; the new contents are in place whether or not this works.
  const std::string folder = file.parent_path().empty() ? "." : file.parent_path().string();
  FileDescriptor folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A folder that cannot be opened or flushed is ignored here.
  if (folder_fd.get() >= 0) ::fsync(folder_fd.get());
}

void remove_unfinished_replacements(const std::filesystem::path& file) noexcept {
  try {
    const std::string name = file.filename().string();
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    std::error_code error;
    // The error_code overloads make an unreadable folder give no entries and a failed removal pass
    // silently, rather than throw.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      if (is_replacement_of(entry.path().filename().string(), name)) std::filesystem::remove(entry.path(), error);
    }
  } catch (...) {
    // Leftovers are harmless; one that cannot go now goes the next time.
  }
}

}  // namespace velmora::plugins::http

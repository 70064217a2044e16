// A fresh folder in the temporary folder for one test's files, removed with the object.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace velmora::testing {

class TemporaryFolder {
 public:
  // Named `prefix` and six random characters, in `base`.
  explicit TemporaryFolder(const std::string& prefix, const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
    std::string pattern = (base / (prefix + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "cannot make " + pattern);
    path_ = pattern;
  }
  // Only the process that made the folder removes it: a forked child that exits also runs the
  // destructors of static objects.
  ~TemporaryFolder() {
    if (maker_ != getpid()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  pid_t maker_ = getpid();
};

}  // namespace velmora::testing

/*
 * Derives the per-user data and cache folders and creates private folders on disk.
 */
#include "framework/app_paths.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace velmora::framework {
namespace {

std::filesystem::path xdg_home(const char* variable, const char* fallback_under_home) {
  // A variable that is unset, empty or relative is ignored; with HOME unset or empty the fallback
  // lands under /tmp, e.g. /tmp/.cache joined with the identifier.
  if (const char* value = std::getenv(variable); value && *value == '/') return value;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / fallback_under_home;
}

}  // namespace

AppPaths AppPaths::for_identifier(std::string_view identifier) {
  return AppPaths{xdg_home("XDG_DATA_HOME", ".local/share") / identifier,
                  xdg_home("XDG_CACHE_HOME", ".cache") / identifier};
}

void create_private_dir(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir.parent_path());
  // EEXIST is accepted so that an existing folder still gets its mode tightened below.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::system_error(errno, std::generic_category(), "cannot create " + dir.string());
  }
  // An existing folder may have been made by someone with a looser umask.
  if (::chmod(dir.c_str(), 0700) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot restrict " + dir.string());
  }
}

}  // namespace velmora::framework

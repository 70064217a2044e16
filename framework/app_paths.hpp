// The application's per-user folders, derived from the identifier.
#pragma once

#include <filesystem>
#include <string_view>

namespace velmora::framework {

struct AppPaths {
  std::filesystem::path data_dir;   // persistent web-view storage
  std::filesystem::path cache_dir;  // web-view cache and the HTTP cookie jar

  // XDG data and cache homes (with their usual fallbacks under $HOME) joined with the identifier.
  static AppPaths for_identifier(std::string_view identifier);
};

// Creates `dir` and its missing parents; the last component gets mode 0700. Throws on failure.
void create_private_dir(const std::filesystem::path& dir);

}  // namespace velmora::framework

// Replacing a file so that a crash at any moment leaves either the old or the new contents.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace velmora::plugins::http {

// Writes `contents` to a new file beside `file` with `mode`, flushes it to disk, renames it over
// `file` and flushes the folder. Throws std::system_error when the new file cannot be put in
// place; `file` is then unchanged.
void replace_file_atomically(const std::filesystem::path& file, std::string_view contents, mode_t mode);

// Removes the new files that replacements of `file` left behind when the process ended during
// one. A replacement under way elsewhere loses its new file too, so this belongs before a process
// first writes `file`.
void remove_unfinished_replacements(const std::filesystem::path& file) noexcept;

}  // namespace velmora::plugins::http

// Loading a ".cookies" file of arbitrary bytes, then saving it as the program does: the saved
// file loads again to the same jar, and a valid cookie line after the arbitrary bytes is kept.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "plugins/http/atomic_file.hpp"
#include "plugins/http/cookie_jar.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

using velmora::fuzz::require;
using velmora::plugins::http::CookieJar;

// A private folder for the files of this run, removed when the run ends.
const std::filesystem::path& work_dir() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-fuzz-cookies-XXXXXX").string();
    require(mkdtemp(pattern.data()) != nullptr, "a private folder can be made");
    std::atexit([] { std::filesystem::remove_all(work_dir()); });
    return std::filesystem::path(pattern);
  }();
  return dir;
}

void write_file(const std::filesystem::path& file, std::string_view contents) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  require(static_cast<bool>(out), "the input file is written");
}

std::string jar_text(const std::filesystem::path& file) {
  CookieJar jar;
  jar.load(file);
  return jar.netscape_text();
}

constexpr std::string_view kValidLine = "api.velmora.example\tFALSE\t/api\tTRUE\t0\tvelmora_kept\tvalue\n";

// The valid line as the jar writes it back.
const std::string& kept_line() {
  static const std::string line = [] {
    const auto file = work_dir() / "valid";
    write_file(file, kValidLine);
    const std::string text = jar_text(file);
    const auto start = text.find("velmora_kept");
    require(start != std::string::npos, "the valid line loads on its own");
    const auto line_start = text.rfind('\n', start) + 1;
    return text.substr(line_start, text.find('\n', start) + 1 - line_start);
  }();
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto input = work_dir() / ".cookies";
  const auto saved = work_dir() / "saved" / ".cookies";

  write_file(input, bytes);
  const std::string loaded = jar_text(input);
  std::filesystem::create_directories(saved.parent_path());
  velmora::plugins::http::replace_file_atomically(saved, loaded, 0600);
  require(jar_text(saved) == loaded, "the saved file loads again to the same jar");

  write_file(input, std::string(bytes) + "\n" + std::string(kValidLine));
  require(jar_text(input).find(kept_line()) != std::string::npos, "a valid line after damaged ones is kept");
  return 0;
}

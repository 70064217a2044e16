// Loading a ".cookies" file of arbitrary bytes, then saving it as the program does: the saved
// file loads again with no cookie that the jar did not hold, a second save loads again to the
// same jar, and a valid cookie line after the arbitrary bytes is kept.
// The first round may lose cookies all the same: a jar may still list a cookie that expired
// (libcurl never sends it, and drops it when it reads it back), and libcurl may keep two cookies
// from differently malformed lines (same name, domain and path) that then read back as one.
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "plugins/http/atomic_file.hpp"
#include "plugins/http/cookie_jar.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

using velmora::fuzz::require;
using velmora::plugins::http::CookieJar;

// A private folder for the files of this run; in memory where the system offers it, since every
// save flushes its file to disk. The object that holds the folder's name removes it when the run
// ends, so the name lasts as long as the clean-up needs it. A run that stops on a finding leaves
// at once, and the folder stays beside the finding.
class WorkDir {
 public:
  WorkDir() {
    const std::filesystem::path shared_memory = "/dev/shm";
    const auto base = std::filesystem::is_directory(shared_memory) ? shared_memory : std::filesystem::temp_directory_path();
    std::string pattern = (base / "velmora-fuzz-cookies-XXXXXX").string();
    require(mkdtemp(pattern.data()) != nullptr, "a private folder can be made");
    path_ = pattern;
  }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  ~WorkDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

const std::filesystem::path& work_dir() {
  static const WorkDir dir;
  return dir.path();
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

// The jar's lines of cookies that have not expired by `now`; the expiry is the fifth
// of the seven fields that libcurl writes, 0 for a cookie of the session.
std::set<std::string_view> live_cookies(std::string_view text, std::time_t now) {
  std::set<std::string_view> live;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
    const std::string_view line = text.substr(start, end + 1 - start);
    std::size_t field = 0;
    for (int tabs = 0; tabs < 4 && field != std::string_view::npos; ++tabs) {
      field = line.find('\t', field);
      if (field != std::string_view::npos) ++field;
    }
    std::int64_t expires = 0;
    if (field != std::string_view::npos) std::from_chars(line.data() + field, line.data() + line.size(), expires);
    if (expires == 0 || expires > now) live.insert(line);
  }
  return live;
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
  const std::time_t now = std::time(nullptr);
  const std::string loaded = jar_text(input);
  std::filesystem::create_directories(saved.parent_path());
  velmora::plugins::http::replace_file_atomically(saved, loaded, 0600);
  const std::string reloaded = jar_text(saved);
  require(std::ranges::includes(live_cookies(loaded, now), live_cookies(reloaded, now)),
          "the saved file loads again with no cookie the jar did not hold");
  velmora::plugins::http::replace_file_atomically(saved, reloaded, 0600);
  require(live_cookies(jar_text(saved), now) == live_cookies(reloaded, now), "a second save loads again to the same jar");

  write_file(input, std::string(bytes) + "\n" + std::string(kValidLine));
  require(jar_text(input).find(kept_line()) != std::string::npos, "a valid line after damaged ones is kept");
  return 0;
}

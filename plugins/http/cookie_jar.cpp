#include "plugins/http/cookie_jar.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <new>
#include <string_view>

#include "framework/fatal.hpp"
#include "plugins/http/ascii.hpp"

namespace velmora::plugins::http {
namespace {

// CURLOPT_COOKIELIST reads these words as commands to the jar rather than as a cookie.
bool is_cookie_list_command(std::string_view line) {
  return std::ranges::any_of(std::array<std::string_view, 4>{"ALL", "SESS", "FLUSH", "RELOAD"},
                             [&](std::string_view command) { return equal_ignoring_ascii_case(line, command); });
}

// Whether libcurl reads `line`, a cookie as it lists it, back as the same cookie. It does not
// for a cookie for no host, whose domain is empty, begins with a blank (the loader takes blanks
// off the start of a line), or begins with "#" or "." once the one leading "." of a domain match
// is taken off (it reads a comment, or a domain with a "." fewer), nor for one with an empty
// path or name, since its reader skips empty fields and so shifts the rest. Such cookies are
// never sent to a host, and are not written.
bool reads_back(std::string_view line) {
  constexpr std::string_view kHttpOnly = "#HttpOnly_";
  if (line.starts_with(kHttpOnly)) line.remove_prefix(kHttpOnly.size());
  if (line.starts_with(' ')) return false;
  const bool leading_dot = line.starts_with('.');
  if (leading_dot) line.remove_prefix(1);
  if (line.starts_with('#') || line.starts_with('.')) return false;
  // Domain, domain match, path, secure, expiry and name must each hold something; the value may
  // be empty, as the last field.
  std::array<std::string_view, 6> fields;
  for (std::string_view& field : fields) {
    const std::size_t tab = line.find('\t');
    if (tab == 0 || tab == std::string_view::npos) return false;
    field = line.substr(0, tab);
    line.remove_prefix(tab + 1);
  }
  // The reader takes a leading "." off the domain; only a domain match writes it back.
  return !leading_dot || fields[1] == "TRUE";
}

}  // namespace

CookieJar::CookieJar() {
  ensure_curl_initialised();
  share_.reset(curl_share_init());
  if (!share_) throw std::bad_alloc();
  curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &CookieJar::lock);
  curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &CookieJar::unlock);
  curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this);
  curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

// libcurl has no way to hear that a lock failed, and going on without it would let two threads
// into the jar at once: a failure here is fatal.
void CookieJar::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) noexcept {
  framework::callback_boundary([&] { static_cast<CookieJar*>(self)->locks_[data].lock(); });
}

void CookieJar::unlock(CURL*, curl_lock_data data, void* self) noexcept {
  framework::callback_boundary([&] { static_cast<CookieJar*>(self)->locks_[data].unlock(); });
}

void CookieJar::load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const EasyHandle easy = make_easy();
  curl_easy_setopt(easy.get(), CURLOPT_SHARE, share_.get());
  // Line by line rather than through libcurl's own file reader, which loses the line after one
  // that holds a NUL byte: a damaged line costs only itself. The text after the last line feed
  // is a torn line and is dropped, as libcurl's reader does.
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string_view line = std::string_view(text).substr(start, end - start);
    const std::size_t content = line.find_first_not_of(" \t");
    if (content == std::string_view::npos || line.find('\0') != std::string_view::npos) continue;
    line.remove_prefix(content);
    if (is_cookie_list_command(line)) continue;
    curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, std::string(line).c_str());
  }
}

std::string CookieJar::netscape_text() const {
  const EasyHandle easy = make_easy();
  curl_easy_setopt(easy.get(), CURLOPT_SHARE, share_.get());
  curl_slist* raw = nullptr;
  curl_easy_getinfo(easy.get(), CURLINFO_COOKIELIST, &raw);
  const Slist cookies(raw);
  std::string text = "# Netscape HTTP Cookie File\n";
  for (const curl_slist* line = cookies.get(); line; line = line->next) {
    if (!reads_back(line->data)) continue;
    text += line->data;
    text += '\n';
  }
  return text;
}

}  // namespace velmora::plugins::http

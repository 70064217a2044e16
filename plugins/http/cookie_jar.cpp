#include "plugins/http/cookie_jar.hpp"

#include <new>

namespace velmora::plugins::http {

CookieJar::CookieJar() {
  ensure_curl_initialised();
  share_.reset(curl_share_init());
  if (!share_) throw std::bad_alloc();
  curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &CookieJar::lock);
  curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &CookieJar::unlock);
  curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this);
  curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

void CookieJar::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<CookieJar*>(self)->locks_[data].lock();
}

void CookieJar::unlock(CURL*, curl_lock_data data, void* self) { static_cast<CookieJar*>(self)->locks_[data].unlock(); }

void CookieJar::load(const std::filesystem::path& file) {
  const EasyHandle easy = make_easy();
  curl_easy_setopt(easy.get(), CURLOPT_SHARE, share_.get());
  curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, file.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "RELOAD");
}

std::string CookieJar::netscape_text() const {
  const EasyHandle easy = make_easy();
  curl_easy_setopt(easy.get(), CURLOPT_SHARE, share_.get());
  curl_slist* raw = nullptr;
  curl_easy_getinfo(easy.get(), CURLINFO_COOKIELIST, &raw);
  const Slist cookies(raw);
  std::string text = "# Netscape HTTP Cookie File\n";
  for (const curl_slist* line = cookies.get(); line; line = line->next) {
    text += line->data;
    text += '\n';
  }
  return text;
}

}  // namespace velmora::plugins::http

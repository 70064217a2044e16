// The cookies every request shares: one libcurl share object, guarded by locks since the driver's
// thread and the saver read it concurrently.
#pragma once

#include <curl/curl.h>

#include <array>
#include <filesystem>
#include <mutex>
#include <string>

#include "plugins/http/curl_handles.hpp"

namespace velmora::plugins::http {

class CookieJar {
 public:
  CookieJar();
  CookieJar(const CookieJar&) = delete;
  CookieJar& operator=(const CookieJar&) = delete;

  CURLSH* share() const { return share_.get(); }

  // Adds the cookies of a Netscape cookie file; a missing file adds none.
  void load(const std::filesystem::path& file);

  // Every cookie for a host, as the text of a Netscape cookie file.
  std::string netscape_text() const;

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) noexcept;
  static void unlock(CURL*, curl_lock_data data, void* self) noexcept;

  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
  ShareHandle share_;
};

}  // namespace velmora::plugins::http

// Owning handles for libcurl's objects, and the one-time global initialisation they need.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace velmora::plugins::http {

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiCleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ShareCleanup {
  void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
struct UrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct SlistCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlFree {
  void operator()(char* text) const { curl_free(text); }
};

using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using MultiHandle = std::unique_ptr<CURLM, MultiCleanup>;
using ShareHandle = std::unique_ptr<CURLSH, ShareCleanup>;
using UrlHandle = std::unique_ptr<CURLU, UrlCleanup>;
using Slist = std::unique_ptr<curl_slist, SlistCleanup>;
using CurlText = std::unique_ptr<char, CurlFree>;

// libcurl's global set-up, done once per process before the first handle is made; it is never
// undone, since handles may live until the process ends.
void ensure_curl_initialised();

// A new easy handle; throws std::bad_alloc when libcurl cannot make one.
EasyHandle make_easy();

// Appends `line` to `list`; throws std::bad_alloc when libcurl cannot.
void append(Slist& list, const char* line);

}  // namespace velmora::plugins::http

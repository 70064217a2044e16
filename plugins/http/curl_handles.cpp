/*
 * Makes libcurl's global set-up happen once, builds easy handles and grows string lists, reporting
 * every libcurl failure as std::bad_alloc.
 */
#include "plugins/http/curl_handles.hpp"

#include <mutex>
#include <new>

namespace velmora::plugins::http {

void ensure_curl_initialised() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::bad_alloc();
  });
}

EasyHandle make_easy() {
  ensure_curl_initialised();
  EasyHandle easy(curl_easy_init());
  if (!easy) throw std::bad_alloc();
  return easy;
}

void append(Slist& list, const char* line) {
  curl_slist* grown = curl_slist_append(list.get(), line);
  if (!grown) throw std::bad_alloc();
  // Released first: for a non-empty list libcurl returns the same head, which reset would
  // otherwise free.
  static_cast<void>(list.release());
  list.reset(grown);
}

}  // namespace velmora::plugins::http

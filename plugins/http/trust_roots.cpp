/*
 * Captures certificate locations once and turns on peer and host verification for each handle they
 * are applied to.
 */
#include "plugins/http/trust_roots.hpp"

#include <cstdlib>

#include "plugins/http/curl_handles.hpp"

namespace velmora::plugins::http {

TrustRoots TrustRoots::from_environment() {
  TrustRoots roots;
  // An empty SSL_CERT_FILE counts as unset.
  if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file) roots.bundle_file_ = file;
  const EasyHandle probe = make_easy();
  char* folder = nullptr;
  // A throwaway handle reveals libcurl's built-in certificate folder; it is kept only when libcurl
  // reports one.
  if (curl_easy_getinfo(probe.get(), CURLINFO_CAPATH, &folder) == CURLE_OK && folder) roots.system_folder_ = folder;
  return roots;
}

void TrustRoots::apply(CURL* easy) const {
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (bundle_file_) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, bundle_file_->c_str());
    if (system_folder_) curl_easy_setopt(easy, CURLOPT_CAPATH, system_folder_->c_str());
  }
}

}  // namespace velmora::plugins::http

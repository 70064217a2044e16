// The certificates a server's chain is checked against: the system's store and, as tools built on
// OpenSSL do, the bundle that SSL_CERT_FILE names when it is set.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>

namespace velmora::plugins::http {

class TrustRoots {
 public:
  // Reads SSL_CERT_FILE and libcurl's built-in store locations once.
  static TrustRoots from_environment();

  // Verification on, with these roots. libcurl's built-in bundle file gives way to SSL_CERT_FILE;
  // the system's hashed certificate folder stays in force either way.
  void apply(CURL* easy) const;

 private:
  std::optional<std::string> bundle_file_;  // SSL_CERT_FILE, when set
  std::optional<std::string> system_folder_;
};

}  // namespace velmora::plugins::http

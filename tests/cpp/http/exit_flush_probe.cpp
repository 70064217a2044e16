// Sets a cookie through the HTTP plugin, then ends the application the clean way at once; the
// test that runs this checks that the cookie reached the jar file all the same.
//   exit_flush_probe ORIGIN   (SSL_CERT_FILE and XDG_CACHE_HOME come from the environment)
#include <iostream>
#include <string>

#include "tests/cpp/http/http_bridge.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string origin = argv[1];
  velmora::testing::HttpBridge bridge(
      velmora::framework::acl::UrlScope{{velmora::framework::acl::ScopeValue{origin + "/*"}}, {}});
  const auto outcome = bridge.fetch("GET", origin + "/cookie?name=flushed&value=yes");
  if (std::holds_alternative<std::string>(outcome)) {
    std::cerr << std::get<std::string>(outcome) << '\n';
    return 3;
  }
  bridge.exit(0);
}

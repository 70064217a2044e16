// Figures for the HTTP bridge against a loopback HTTPS server: the time of a small request's
// round trip through fetch, fetch_send and fetch_read_body, and of a 1 MiB body, next to the same
// requests made with libcurl directly on one reused connection. It reports; it never fails.
#include <curl/curl.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/cpp/http/http_bridge.hpp"
#include "tests/cpp/http/loopback_server.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
  double p50_ms;
  double p95_ms;
};

Figures measure(int runs, const std::function<bool()>& once) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    if (!once()) return {-1, -1};
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times[std::min(times.size() - 1, times.size() * 95 / 100)]};
}

void report(const char* what, const Figures& figures, double mebibytes = 0) {
  if (figures.p50_ms < 0) {
    std::printf("%-44s failed\n", what);
    return;
  }
  std::printf("%-44s p50 %8.3f ms   p95 %8.3f ms", what, figures.p50_ms, figures.p95_ms);
  if (mebibytes > 0) std::printf("   %7.1f MiB/s at p50", mebibytes / (figures.p50_ms / 1000));
  std::printf("\n");
}

std::size_t keep(char* data, std::size_t size, std::size_t count, void* body) {
  auto& bytes = *static_cast<std::vector<std::uint8_t>*>(body);
  bytes.insert(bytes.end(), data, data + size * count);
  return size * count;
}

// The same GET with libcurl alone, on one handle (so one kept-alive connection), keeping the body
// in memory as the bridge does.
class DirectCurl {
 public:
  DirectCurl() : easy_(curl_easy_init()) {}
  ~DirectCurl() { curl_easy_cleanup(easy_); }
  DirectCurl(const DirectCurl&) = delete;
  DirectCurl& operator=(const DirectCurl&) = delete;

  bool get(const std::string& url, std::size_t expected) {
    std::vector<std::uint8_t> body;
    body.reserve(expected);
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &keep);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy_, CURLOPT_CAINFO, std::getenv("SSL_CERT_FILE"));
    return curl_easy_perform(easy_) == CURLE_OK && body.size() == expected;
  }

 private:
  CURL* easy_;
};

}  // namespace

int main() {
  using velmora::testing::HttpBridge;
  std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
  const std::filesystem::path root = ::mkdtemp(pattern.data());
  velmora::testing::make_test_certificates(root);
  ::setenv("SSL_CERT_FILE", (root / "ca.pem").c_str(), 1);
  ::setenv("no_proxy", "127.0.0.1,localhost", 1);
  ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  {
    const velmora::testing::LoopbackServer server(root);
    HttpBridge bridge({{velmora::framework::acl::ScopeValue{server.origin() + "/*"}}, {}});
    DirectCurl direct;
    const std::string small = server.url("/status?code=200&body=ok");
    const std::string mebibyte = server.url("/bytes?n=1048576");
    auto through_bridge = [&](const std::string& url, std::size_t expected) {
      const auto outcome = bridge.fetch("GET", url);
      const auto* response = std::get_if<HttpBridge::Response>(&outcome);
      return response && response->body.size() == expected;
    };

    through_bridge(small, 2);  // connection and TLS session set up before timing
    direct.get(small, 2);
    std::printf("HTTP bridge against loopback HTTPS (%s)\n", server.origin().c_str());
    report("small GET, bridge (1000 round trips)", measure(1000, [&] { return through_bridge(small, 2); }));
    report("small GET, libcurl alone (1000)", measure(1000, [&] { return direct.get(small, 2); }));
    report("1 MiB GET, bridge (50)", measure(50, [&] { return through_bridge(mebibyte, 1048576); }), 1);
    report("1 MiB GET, libcurl alone (50)", measure(50, [&] { return direct.get(mebibyte, 1048576); }), 1);
  }
  std::filesystem::remove_all(root);
  return 0;
}

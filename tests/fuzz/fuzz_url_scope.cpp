// Parse, scope check and redirect resolution of the HTTP commands on arbitrary URL text and
// Location values. A URL is admitted exactly when the scheme, host and port that libcurl reads
// from the very handle that is sent are those of an allow entry and of no deny entry, the entries
// read by hand; an admitted URL's text, parsed afresh, names the same entry. The same holds for
// the target of a redirect, and a redirect keeps "Authorization" only on the same origin.
//
// Input: the URL, then optionally a line feed and the Location of a redirect from it. Since most
// texts name no entry, the URL is also tried after each entry's origin and before each entry's
// host, where a confused parse would let another host through.
#include <curl/curl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/acl/build_permission_tables.hpp"
#include "plugins/http/redirect_rules.hpp"
#include "plugins/http/url_scope.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

using velmora::framework::acl::ScopeValue;
using velmora::framework::acl::UrlScope;
using velmora::fuzz::require;
using velmora::plugins::http::ParsedUrl;
using velmora::plugins::http::UrlHandle;

// Where a request goes: scheme and host in lower case, the port in digits (the default one when
// the URL names none).
struct Destination {
  std::string scheme;
  std::string host;
  std::string port;

  bool operator==(const Destination&) const = default;
};

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return text;
}

std::string part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(url, which, &raw, flags) != CURLUE_OK) return {};
  std::string text = raw ? raw : "";
  curl_free(raw);
  return text;
}

Destination destination_of(CURLU* url) {
  return {lower(part(url, CURLUPART_SCHEME)), lower(part(url, CURLUPART_HOST)),
          part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT)};
}

// An entry "https://" + host [":" port] + "/*" read by hand, without libcurl.
Destination destination_of(const ScopeValue& entry) {
  std::string_view host_port(entry.url);
  host_port.remove_prefix(std::string_view("https://").size());
  host_port.remove_suffix(std::string_view("/*").size());
  const auto colon = host_port.rfind(':');
  if (colon == std::string_view::npos) return {"https", lower(std::string(host_port)), "443"};
  return {"https", lower(std::string(host_port.substr(0, colon))), std::string(host_port.substr(colon + 1))};
}

const std::vector<UrlScope>& scopes() {
  static const std::vector<UrlScope> all = [] {
    const auto tables = velmora::framework::acl::build_permission_tables();
    require(!tables.command_scopes.empty(), "the HTTP commands have a scope");
    return std::vector<UrlScope>{
        tables.command_scopes.begin()->second,
        // As the unit tests have it: a host that names a port beside one that does not.
        UrlScope{{ScopeValue{"https://api.velmora.example/*"}, ScopeValue{"https://signin.velmora.example:8443/*"}},
                 {}},
        // A deny entry that takes back one of the allowed ports of a host, spelt in capitals and
        // with the default port written out.
        UrlScope{{ScopeValue{"https://api.velmora.example/*"}, ScopeValue{"https://api.velmora.example:8443/*"}},
                 {ScopeValue{"https://API.velmora.example:443/*"}}},
    };
  }();
  return all;
}

bool names_one_of(const std::vector<ScopeValue>& entries, const Destination& destination) {
  return std::ranges::any_of(entries, [&](const ScopeValue& entry) { return destination_of(entry) == destination; });
}

bool admits(const UrlScope& scope, const Destination& destination) {
  return names_one_of(scope.allow, destination) && !names_one_of(scope.deny, destination);
}

// Whether the scope admits the URL, after checking that it admits exactly what its entries name.
bool check_scope(const UrlScope& scope, const ParsedUrl& url) {
  const bool admitted = velmora::plugins::http::scope_admits(scope, url);
  require(admitted == admits(scope, destination_of(url.handle())),
          "a URL is admitted exactly when it is sent to an allow entry's scheme, host and port and to no deny entry's");
  if (!admitted) return false;

  const std::string text = url.text();
  const UrlHandle reparsed(curl_url());
  require(curl_url_set(reparsed.get(), CURLUPART_URL, text.c_str(), 0) == CURLUE_OK, "an admitted URL's text parses");
  require(admits(scope, destination_of(reparsed.get())), "an admitted URL's text names an admitted scheme, host and port");
  return true;
}

void check_redirect(const UrlScope& scope, const ParsedUrl& from, std::string_view location) {
  const auto to = from.resolve(location);
  if (!to) return;
  velmora::plugins::http::FetchRequest request{"GET", from.text(), {{"Authorization", "Bearer t"}}, std::nullopt};
  velmora::plugins::http::adapt_for_redirect(request, 302, from, *to);
  const bool same_destination = destination_of(from.handle()) == destination_of(to->handle());
  require(request.headers.empty() != same_destination, "Authorization goes on to the same origin only");
  check_scope(scope, *to);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto line_feed = input.find('\n');
  const std::string url_text(input.substr(0, line_feed));
  const std::optional<std::string_view> location =
      line_feed == std::string_view::npos ? std::nullopt : std::optional(input.substr(line_feed + 1));

  for (const UrlScope& scope : scopes()) {
    std::vector<std::string> candidates = {url_text};
    std::vector<ScopeValue> entries = scope.allow;
    entries.insert(entries.end(), scope.deny.begin(), scope.deny.end());
    for (const ScopeValue& entry : entries) {
      const std::string origin = entry.url.substr(0, entry.url.size() - 2);
      candidates.push_back(origin + url_text);
      candidates.push_back("https://" + url_text + origin.substr(std::string_view("https://").size()) + "/");
    }
    for (const std::string& candidate : candidates) {
      const auto url = ParsedUrl::parse(candidate);
      if (!url || !check_scope(scope, *url)) continue;
      if (location) check_redirect(scope, *url, *location);
    }
  }
  return 0;
}

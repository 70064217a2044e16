// Parse, scope check and redirect resolution of the HTTP commands on arbitrary URL text and
// Location values. Whenever a URL is admitted, the scheme, host and port that libcurl reads from
// the very handle that is sent are those of an entry of the scope; so are those of the URL's text
// when libcurl parses it afresh. A redirect keeps "Authorization" only on the same origin.
//
// Input: the URL, then optionally a line feed and the Location of a redirect from it. Since most
// texts are admitted by no scope, the URL is also tried after each entry's origin and before
// each entry's host, where a confused parse would let another host through.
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
    };
  }();
  return all;
}

bool is_entry(const UrlScope& scope, const Destination& destination) {
  return std::ranges::any_of(scope.allow, [&](const ScopeValue& entry) { return destination_of(entry) == destination; });
}

void require_goes_to_an_entry(const UrlScope& scope, const ParsedUrl& url) {
  require(is_entry(scope, destination_of(url.handle())), "an admitted URL is sent to an entry's scheme, host and port");

  const std::string text = url.text();
  const UrlHandle reparsed(curl_url());
  require(curl_url_set(reparsed.get(), CURLUPART_URL, text.c_str(), 0) == CURLUE_OK, "an admitted URL's text parses");
  require(is_entry(scope, destination_of(reparsed.get())), "an admitted URL's text names an entry's scheme, host and port");
}

void check_redirect(const UrlScope& scope, const ParsedUrl& from, std::string_view location) {
  const auto to = from.resolve(location);
  if (!to) return;
  velmora::plugins::http::FetchRequest request{"GET", from.text(), {{"Authorization", "Bearer t"}}, std::nullopt};
  velmora::plugins::http::adapt_for_redirect(request, 302, from, *to);
  const bool same_destination = destination_of(from.handle()) == destination_of(to->handle());
  require(request.headers.empty() != same_destination, "Authorization goes on to the same origin only");
  if (velmora::plugins::http::scope_admits(scope, *to)) require_goes_to_an_entry(scope, *to);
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
    for (const ScopeValue& entry : scope.allow) {
      const std::string origin = entry.url.substr(0, entry.url.size() - 2);
      candidates.push_back(origin + url_text);
      candidates.push_back("https://" + url_text + origin.substr(std::string_view("https://").size()) + "/");
    }
    for (const std::string& candidate : candidates) {
      const auto url = ParsedUrl::parse(candidate);
      if (!url || !velmora::plugins::http::scope_admits(scope, *url)) continue;
      require_goes_to_an_entry(scope, *url);
      if (location) check_redirect(scope, *url, *location);
    }
  }
  return 0;
}

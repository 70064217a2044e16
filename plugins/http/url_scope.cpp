/*
 * Wraps libcurl's URL handles so that the parse checked against a scope is the one sent, and
 * checks scopes against it. On every check, each entry is reparsed into scheme, host and port and
 * compared with the URL's parts. An allow match is needed, and any deny match refuses.
 */
#include "plugins/http/url_scope.hpp"

#include <algorithm>
#include <new>

#include "plugins/http/ascii.hpp"

namespace velmora::plugins::http {
namespace {

// Spaces and non-ASCII characters are percent-encoded on the way in, as the web's URL parser does.
constexpr unsigned kParseFlags = CURLU_URLENCODE;

// The part of an entry that a URL must equal; the rest of the URL is free.
struct HostPattern {
  std::string scheme;
  std::string host;
  std::string port;

  static std::optional<HostPattern> from_entry(std::string_view entry) {
    constexpr std::string_view kAnyPath = "/*";
    if (!entry.ends_with(kAnyPath)) return std::nullopt;
    auto origin = ParsedUrl::parse(std::string(entry.substr(0, entry.size() - kAnyPath.size())) + "/");
    if (!origin || !origin->is_bare_origin()) return std::nullopt;
    return HostPattern{origin->scheme(), origin->host(), origin->port()};
  }

  bool matches(const ParsedUrl& url) const {
    return equal_ignoring_ascii_case(url.scheme(), scheme) && equal_ignoring_ascii_case(url.host(), host) &&
           url.port() == port;
  }
};

bool any_entry_matches(const std::vector<framework::acl::ScopeValue>& entries, const ParsedUrl& url) {
  return std::ranges::any_of(entries, [&](const framework::acl::ScopeValue& entry) {
    auto pattern = HostPattern::from_entry(entry.url);
    return pattern && pattern->matches(url);
  });
}

}  // namespace

std::optional<ParsedUrl> ParsedUrl::parse(std::string_view text) {
  // libcurl reads C strings: a NUL would cut the URL short of what the page asked for.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  ensure_curl_initialised();
  UrlHandle handle(curl_url());
  if (!handle) throw std::bad_alloc();
  if (curl_url_set(handle.get(), CURLUPART_URL, std::string(text).c_str(), kParseFlags) != CURLUE_OK) {
    return std::nullopt;
  }
  return ParsedUrl(std::move(handle));
}

std::optional<ParsedUrl> ParsedUrl::resolve(std::string_view reference) const {
  if (reference.find('\0') != std::string_view::npos) return std::nullopt;
  // The copy keeps this URL's parts, so setting a relative reference resolves it against them; an
  // absolute one replaces them.
  ParsedUrl next(*this);
  if (curl_url_set(next.handle(), CURLUPART_URL, std::string(reference).c_str(), kParseFlags) != CURLUE_OK) {
    return std::nullopt;
  }
  return next;
}

ParsedUrl::ParsedUrl(const ParsedUrl& other) : handle_(curl_url_dup(other.handle())) {
  if (!handle_) throw std::bad_alloc();
}

ParsedUrl& ParsedUrl::operator=(const ParsedUrl& other) {
  // Copies into a temporary and moves it in, so a failed duplicate throws before this object
  // changes.
  if (this != &other) *this = ParsedUrl(other);
  return *this;
}

std::string ParsedUrl::part(CURLUPart which, unsigned flags) const {
  char* raw = nullptr;
  // A part libcurl does not hold reads as the empty string, which is how is_bare_origin and port()
  // treat absence.
  if (curl_url_get(handle(), which, &raw, flags) != CURLUE_OK) return {};
  const CurlText owned(raw);
  return owned ? std::string(owned.get()) : std::string();
}

std::string ParsedUrl::scheme() const { return part(CURLUPART_SCHEME); }
std::string ParsedUrl::host() const { return part(CURLUPART_HOST); }
std::string ParsedUrl::port() const { return part(CURLUPART_PORT, CURLU_NO_DEFAULT_PORT); }
std::string ParsedUrl::text() const { return part(CURLUPART_URL); }

std::string ParsedUrl::text_without_fragment() const {
  ParsedUrl copy(*this);
  // A null value clears the fragment on the copy only.
  curl_url_set(copy.handle(), CURLUPART_FRAGMENT, nullptr, 0);
  return copy.text();
}

bool ParsedUrl::is_bare_origin() const {
  return part(CURLUPART_USER).empty() && part(CURLUPART_PASSWORD).empty() && part(CURLUPART_QUERY).empty() &&
         part(CURLUPART_FRAGMENT).empty() && part(CURLUPART_PATH) == "/";
}

bool ParsedUrl::same_origin(const ParsedUrl& other) const {
  return equal_ignoring_ascii_case(scheme(), other.scheme()) && equal_ignoring_ascii_case(host(), other.host()) &&
         port() == other.port();
}

bool scope_admits(const framework::acl::UrlScope& scope, const ParsedUrl& url) {
  // An empty allow list admits nothing.
  return any_entry_matches(scope.allow, url) && !any_entry_matches(scope.deny, url);
}

std::string scope_refusal(std::string_view url) {
  return "url not allowed on the configured scope: " + std::string(url);
}

}  // namespace velmora::plugins::http

// The URL scope of the HTTP commands: which URLs a request (and each of its redirects) may reach.
//
// A scope entry's `url` is a URL pattern of the form "https://" + host [":" port] + "/*". A URL
// matches it when, after libcurl's URL parser has read both:
//   - the scheme is the entry's (compared without regard to case, as parsers lower-case it),
//   - the host equals the entry's host, ASCII letters compared without regard to case; no other
//     folding: a trailing dot, an IPv6 literal or a different spelling of an address is another
//     host,
//   - the port equals the entry's, the scheme's default port counting as no port,
// with any user info, path, query and fragment. An entry of any other form matches nothing, and a
// URL that libcurl cannot parse matches no entry. A URL is admitted when it matches an allow
// entry and no deny entry.
//
// The request is later sent with the very parse that was checked (see ParsedUrl), so the host that
// was admitted is the host that is connected to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/acl/types.hpp"
#include "plugins/http/curl_handles.hpp"

namespace velmora::plugins::http {

// A URL as libcurl's URL API parsed it.
class ParsedUrl {
 public:
  // Parses an absolute URL; nothing when libcurl refuses it (or it holds a NUL character).
  static std::optional<ParsedUrl> parse(std::string_view text);

  // Resolves `reference` (absolute or relative, as a Location header gives it) against this URL.
  std::optional<ParsedUrl> resolve(std::string_view reference) const;

  ParsedUrl(const ParsedUrl& other);
  ParsedUrl& operator=(const ParsedUrl& other);
  ParsedUrl(ParsedUrl&&) noexcept = default;
  ParsedUrl& operator=(ParsedUrl&&) noexcept = default;

  std::string scheme() const;
  std::string host() const;
  std::string port() const;  // empty when the URL names none or names the scheme's default
  std::string text() const;  // the whole URL as libcurl writes it
  std::string text_without_fragment() const;

  // Only scheme, host and port, with the path "/": no user info, query or fragment.
  bool is_bare_origin() const;

  // Scheme, host and effective port agree (the web's "same origin" for these URLs).
  bool same_origin(const ParsedUrl& other) const;

  CURLU* handle() const { return handle_.get(); }

 private:
  explicit ParsedUrl(UrlHandle handle) : handle_(std::move(handle)) {}
  std::string part(CURLUPart which, unsigned flags = 0) const;

  UrlHandle handle_;
};

bool scope_admits(const framework::acl::UrlScope& scope, const ParsedUrl& url);

// The refusal for a URL outside the scope.
std::string scope_refusal(std::string_view url);

}  // namespace velmora::plugins::http

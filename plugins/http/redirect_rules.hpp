// How a request changes when it follows a redirect, as the web's fetch does it.
#pragma once

#include "plugins/http/fetch_request.hpp"
#include "plugins/http/url_scope.hpp"

namespace velmora::plugins::http {

inline constexpr int kMaxRedirects = 20;

// 301, 302, 303, 307 and 308 are followed; any other status is the answer.
bool is_redirect_status(long status);

// Rewrites `request` for the next hop after a redirect `status` from `from` to `to`:
// 301/302 turn a POST into a GET and 303 turns anything but GET and HEAD into a GET, dropping
// the body and the headers that describe it; 307/308 keep method and body. Leaving the origin
// drops "Authorization", so a credential meant for one host is never handed to another.
void adapt_for_redirect(FetchRequest& request, long status, const ParsedUrl& from, const ParsedUrl& to);

}  // namespace velmora::plugins::http

/*
 * Decides whether a status is a redirect to follow, and rewrites the request for the next hop.
 * Some statuses turn the method into GET and strip the body and the headers that describe it. A
 * hop to another origin strips Authorization. Header names are matched without regard to ASCII
 * case.
 */
#include "plugins/http/redirect_rules.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "plugins/http/ascii.hpp"

namespace velmora::plugins::http {
namespace {

template <std::size_t N>
void remove_headers(HeaderList& headers, const std::array<std::string_view, N>& names) {
  // Erases in place every header whose name equals any listed name, so repeated fields of one name
  // all go.
  std::erase_if(headers, [&](const Header& header) {
    return std::ranges::any_of(names, [&](std::string_view name) { return equal_ignoring_ascii_case(header.first, name); });
  });
}

}  // namespace

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void adapt_for_redirect(FetchRequest& request, long status, const ParsedUrl& from, const ParsedUrl& to) {
  const bool post_becomes_get = (status == 301 || status == 302) && request.method == "POST";
  const bool see_other = status == 303 && request.method != "GET" && request.method != "HEAD";
  if (post_becomes_get || see_other) {
    request.method = "GET";
    request.body.reset();
    constexpr std::array<std::string_view, 4> kBodyHeaders = {"Content-Encoding", "Content-Language",
                                                              "Content-Location", "Content-Type"};
    remove_headers(request.headers, kBodyHeaders);
  }
  if (!from.same_origin(to)) remove_headers(request.headers, std::array<std::string_view, 1>{"Authorization"});
}

}  // namespace velmora::plugins::http

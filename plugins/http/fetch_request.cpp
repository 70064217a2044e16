/*
 * Turns a fetch command's arguments into a FetchRequest, checked before anything is sent. The
 * method must be a token other than CONNECT, TRACE or TRACK; the six standard methods, matched
 * without regard to case, come back in upper case. Each header is a two-string array whose name is
 * a token and whose trimmed value has no NUL, CR or LF. The GET/HEAD body check runs on the
 * normalised method, so "get" with a body is refused too.
 */
#include "plugins/http/fetch_request.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

#include "framework/reader_texts.hpp"
#include "plugins/http/ascii.hpp"

namespace velmora::plugins::http {
namespace {

bool is_token_char(char c) {
  constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         kMarks.find(c) != std::string_view::npos;
}

// An empty text is not a token, so an empty method or header name is refused.
bool is_token(std::string_view text) { return !text.empty() && std::ranges::all_of(text, is_token_char); }

// A method the page may use, normalised as the web's fetch does.
std::string normalise_method(std::string method) {
  if (!is_token(method)) throw std::invalid_argument("'" + method + "' is not a valid HTTP method");
  constexpr std::array<std::string_view, 3> kForbidden = {"CONNECT", "TRACE", "TRACK"};
  for (auto forbidden : kForbidden) {
    if (equal_ignoring_ascii_case(method, forbidden)) throw std::invalid_argument("'" + method + "' HTTP method is unsupported");
  }
  constexpr std::array<std::string_view, 6> kNormalised = {"DELETE", "GET", "HEAD", "OPTIONS", "POST", "PUT"};
  for (auto standard : kNormalised) {
    if (equal_ignoring_ascii_case(method, standard)) return std::string(standard);
  }
  // Any other token, such as "patch", keeps the case the page gave it.
  return method;
}

std::string_view trim_http_whitespace(std::string_view value) {
  constexpr std::string_view kBlank = " \t\r\n";
  const auto first = value.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  // For " \tabc \r", first is 2 and the last kept index is 4, so the length is 3 and the result is
  // "abc".
  return value.substr(first, value.find_last_not_of(kBlank) - first + 1);
}

Header read_header(const framework::CommandArgs& args, const nlohmann::json& pair) {
  if (!pair.is_array()) throw args.wrong_type("headers", pair, "a tuple of size 2");
  if (pair.size() != 2) throw args.invalid("headers", framework::invalid_length(pair.size(), "a tuple of size 2"));
  if (!pair[0].is_string()) throw args.wrong_type("headers", pair[0], "a string");
  if (!pair[1].is_string()) throw args.wrong_type("headers", pair[1], "a string");
  const std::string name = pair[0].get<std::string>();
  if (!is_token(name)) throw std::invalid_argument("invalid header name: '" + name + "'");
  // Trimming comes first, so a value that only ends in CR or LF is kept without them; the search
  // set below is given length 3 so that it includes the NUL.
  const std::string_view value = trim_http_whitespace(pair[1].get_ref<const std::string&>());
  // CR or LF would end the header line and let the value write headers of its own.
  if (value.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos) {
    throw std::invalid_argument("invalid value for header '" + name + "'");
  }
  return {name, std::string(value)};
}

}  // namespace

FetchRequest read_fetch_request(const framework::CommandArgs& args) {
  FetchRequest request;
  request.method = normalise_method(args.required_string("method"));
  request.url = args.required_string("url");

  const auto& headers = args.required("headers");
  if (!headers.is_array()) throw args.wrong_type("headers", headers, "a sequence");
  // Headers keep their order and any duplicates; pairs are checked in turn, so the first bad one
  // ends the read.
  for (const auto& pair : headers) request.headers.push_back(read_header(args, pair));

  request.body = args.optional_string("body");
  if (request.body && (request.method == "GET" || request.method == "HEAD")) {
    throw std::invalid_argument("Request with GET/HEAD method cannot have body.");
  }
  return request;
}

}  // namespace velmora::plugins::http

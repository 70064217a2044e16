#include "plugins/http/transfer.hpp"

#include <algorithm>

#include "framework/runtime.hpp"
#include "plugins/http/ascii.hpp"
#include "plugins/http/redirect_rules.hpp"

namespace velmora::plugins::http {
namespace {

// The most that an announced length reserves before the body arrives.
constexpr curl_off_t kLargestReservation = curl_off_t{4} << 20;

}  // namespace

std::string request_failure(std::string_view url, std::string_view cause) {
  return "error sending request for url (" + std::string(url) + "): " + std::string(cause);
}

Transfer::Transfer(FetchRequest request, ParsedUrl url, framework::acl::UrlScope scope,
                   const TransferEnvironment& environment, Finish finish)
    : request_(std::move(request)),
      url_(std::move(url)),
      url_text_(request_.url),
      scope_(std::move(scope)),
      environment_(environment),
      finish_(std::move(finish)) {
  start_hop();
}

void Transfer::start_hop() {
  easy_.reset();
  easy_ = make_easy();
  header_lines_.reset();
  head_ = ResponseHead();
  body_.clear();
  error_[0] = '\0';

  CURL* easy = easy_.get();
  curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // The very parse that passed the scope is what libcurl connects to.
  curl_easy_setopt(easy, CURLOPT_CURLU, url_.handle());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
  // Redirects are followed here, one checked hop at a time, never by libcurl itself.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_SHARE, environment_.cookies);
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // the cookie engine, on the shared jar
  environment_.roots.apply(easy);

  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);

  bool content_type_given = false;
  for (const auto& [name, value] : request_.headers) {
    // libcurl reads "Name:" as "do not send Name"; "Name;" is how an empty value is sent.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    append(header_lines_, line.c_str());
    content_type_given = content_type_given || equal_ignoring_ascii_case(name, "Content-Type");
  }
  // Neither libcurl's default form type nor its wait for "100 Continue" is what a fetch sends.
  if (!content_type_given) append(header_lines_, "Content-Type:");
  append(header_lines_, "Expect:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_lines_.get());

  const std::string& method = request_.method;
  if (method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (request_.body || method == "POST" || method == "PUT") {
    // Like the web's fetch, POST and PUT without a body still say "Content-Length: 0".
    const std::string& body = request_.body ? *request_.body : std::string();
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request_.body ? request_.body->data() : "");
    if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
}

std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t count, void* self) noexcept {
  return take_guarded(self, std::string_view(data, size * count), &Transfer::take_header);
}

std::size_t Transfer::on_body(char* data, std::size_t size, std::size_t count, void* self) noexcept {
  return take_guarded(self, std::string_view(data, size * count), &Transfer::take_body);
}

std::size_t Transfer::take_guarded(void* self, std::string_view data, void (Transfer::*take)(std::string_view)) noexcept {
  auto& transfer = *static_cast<Transfer*>(self);
  try {
    (transfer.*take)(data);
    return data.size();
  } catch (...) {
    transfer.callback_failure_ = std::current_exception();
    return CURL_WRITEFUNC_ERROR;
  }
}

void Transfer::take_header(std::string_view line) {
  // By the blank line that ends a head, libcurl has taken its cookies into the jar. The save is
  // scheduled now rather than when the answer completes, which it may never do.
  if (head_.add_line(line) && head_.has("Set-Cookie") && environment_.cookies_changed) environment_.cookies_changed();
}

void Transfer::take_body(std::string_view bytes) {
  if (body_.empty()) {
    // The announced length is the server's word, not a promise: it is reserved only up to a
    // bound, and a longer body grows as it comes.
    curl_off_t length = -1;
    curl_easy_getinfo(easy(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length > 0) body_.reserve(static_cast<std::size_t>(std::min(length, kLargestReservation)));
  }
  body_.insert(body_.end(), bytes.begin(), bytes.end());
}

bool Transfer::advance(CURLcode result) {
  if (callback_failure_) {
    fail(framework::failure_text(callback_failure_) + " while reading the answer");
    return false;
  }
  if (result != CURLE_OK) {
    fail(error_[0] != '\0' ? std::string_view(error_) : std::string_view(curl_easy_strerror(result)));
    return false;
  }
  long status = 0;
  curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);

  const auto location = is_redirect_status(status) ? head_.first("Location") : std::nullopt;
  if (!location) {
    finish(FetchResponse{status, head_.status_text(), url_.text_without_fragment(), head_.headers(),
                         std::move(body_)});
    return false;
  }
  auto next = url_.resolve(*location);
  if (!next) {
    fail("the redirect's location is not a valid URL");
    return false;
  }
  if (!scope_admits(scope_, *next)) {
    finish(scope_refusal(next->text()));
    return false;
  }
  if (redirects_ == kMaxRedirects) {
    fail("more than " + std::to_string(kMaxRedirects) + " redirects");
    return false;
  }
  ++redirects_;
  adapt_for_redirect(request_, status, url_, *next);
  easy_.reset();
  url_ = std::move(*next);
  url_text_ = url_.text();
  start_hop();
  return true;
}

void Transfer::fail(std::string_view cause) { finish(request_failure(url_text_, cause)); }

void Transfer::finish(FetchOutcome outcome) {
  if (!finish_) return;
  auto finish = std::move(finish_);
  finish_ = nullptr;
  finish(std::move(outcome));
}

}  // namespace velmora::plugins::http

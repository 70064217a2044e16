// One request on its way: the current hop's libcurl handle, and the step from one hop to the next
// when the answer is a redirect.
#pragma once

#include <curl/curl.h>

#include <exception>
#include <functional>
#include <string>
#include <variant>

#include "framework/acl/types.hpp"
#include "framework/invoke.hpp"
#include "plugins/http/curl_handles.hpp"
#include "plugins/http/fetch_request.hpp"
#include "plugins/http/response_head.hpp"
#include "plugins/http/trust_roots.hpp"
#include "plugins/http/url_scope.hpp"

namespace velmora::plugins::http {

struct FetchResponse {
  long status = 0;
  std::string status_text;
  std::string url;  // of the last hop, without its fragment
  HeaderList headers;
  framework::Bytes body;
};

// The response, or the text of the failure.
using FetchOutcome = std::variant<FetchResponse, std::string>;

// The text of a request that failed: it names the URL and the cause.
std::string request_failure(std::string_view url, std::string_view cause);
inline constexpr std::string_view kCancelled = "the request was cancelled";

// What every transfer shares; outlives the transfers.
struct TransferEnvironment {
  CURLSH* cookies = nullptr;
  TrustRoots roots;
  std::function<void()> cookies_changed;  // a response head carried Set-Cookie
};

class Transfer {
 public:
  using Finish = std::function<void(FetchOutcome)>;

  // `url` has passed `scope`; every redirect must pass it too.
  Transfer(FetchRequest request, ParsedUrl url, framework::acl::UrlScope scope, const TransferEnvironment& environment,
           Finish finish);
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // The handle of the current hop, to be driven by a multi handle.
  CURL* easy() const { return easy_.get(); }

  // Called once libcurl is done with the current hop's handle (it is no longer in a multi
  // handle). Returns true when a redirect was followed and easy() is the next hop's handle;
  // false when the transfer has finished.
  bool advance(CURLcode result);

  // Ends the transfer with `cause` (its handle must no longer be driven).
  void fail(std::string_view cause);

 private:
  void start_hop();
  void finish(FetchOutcome outcome);

  // libcurl's callbacks. What taking the data throws goes no further: it is kept for the failure's
  // text, and the hop is aborted.
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) noexcept;
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) noexcept;
  static std::size_t take_guarded(void* self, std::string_view data, void (Transfer::*take)(std::string_view)) noexcept;
  void take_header(std::string_view line);
  void take_body(std::string_view bytes);

  FetchRequest request_;
  ParsedUrl url_;
  std::string url_text_;  // what failures name: the page's own text first, then each hop's URL
  framework::acl::UrlScope scope_;
  const TransferEnvironment& environment_;
  Finish finish_;
  int redirects_ = 0;

  EasyHandle easy_;
  Slist header_lines_;
  ResponseHead head_;
  framework::Bytes body_;
  char error_[CURL_ERROR_SIZE] = {};
  std::exception_ptr callback_failure_;
};

}  // namespace velmora::plugins::http

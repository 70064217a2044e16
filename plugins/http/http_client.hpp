// The HTTP client bridge's commands and the state they share.
//
// The protocol between the page and this plugin (every rid is a number; one counter serves both
// kinds, so a request's rid never names a body or the other way round):
//   fetch {method, url, headers: [[name, value], ...], body: string | null} -> rid
//       Reads and checks the request (method and headers must be valid HTTP, no body on GET or
//       HEAD) and its URL against the command's scope. Nothing is sent yet; the request waits
//       under rid.
//   fetch_send {rid} -> {status, statusText, url, headers: [[name, value], ...], bodyRid}
//       Sends the request and follows redirects, checking every hop against the scope, and answers
//       once the last response has arrived whole: its status, the reason phrase of its status line,
//       its URL and header fields in order. The request's rid is released; the body waits under
//       bodyRid.
//   fetch_read_body {rid: bodyRid} -> the body's bytes; bodyRid is released.
//   fetch_cancel {rid} -> null. A request not yet sent is dropped; one under way is aborted. Either
//       way its fetch_send is rejected.
//   fetch_cancel_body {rid: bodyRid} -> null; bodyRid is released unread.
// Requests and bodies belong to the page that made them: when it ends, a request not yet sent and
// a body not yet read are released, and a request under way is aborted.
// A rid that names nothing (never given out, or released) is rejected with a text that says so.
// Failures are plain texts that name the URL and the cause; none holds a header's value.
#pragma once

#include <filesystem>
#include <memory>

#include "framework/acl/types.hpp"
#include "framework/invoke.hpp"
#include "framework/page_lifetime.hpp"
#include "framework/runtime.hpp"
#include "plugins/http/cookie_jar.hpp"
#include "plugins/http/cookie_saver.hpp"
#include "plugins/http/resource_table.hpp"
#include "plugins/http/transfer.hpp"
#include "plugins/http/transfer_driver.hpp"

namespace velmora::plugins::http {

class HttpClient : public std::enable_shared_from_this<HttpClient> {
 public:
  // Loads the cookie jar from `cache_dir`/.cookies; saves go to the same file on `runtime`'s
  // blocking pool. `runtime` must outlive the client.
  HttpClient(const std::filesystem::path& cache_dir, framework::Runtime& runtime);
  // Ends the transfers still under way, then writes a pending save of the cookie jar.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  void fetch(const framework::InvokeArgs& args, const framework::acl::UrlScope& scope,
             const std::shared_ptr<framework::PageLifetime>& page, const framework::Resolver& resolver);
  void send(const framework::InvokeArgs& args, const framework::Resolver& resolver);
  void cancel(const framework::InvokeArgs& args, const framework::Resolver& resolver);
  void read_body(const framework::InvokeArgs& args, const framework::Resolver& resolver);
  void cancel_body(const framework::InvokeArgs& args, const framework::Resolver& resolver);

  // Writes a pending save of the cookie jar now; for a clean exit.
  void flush_cookies() { saver_->flush(); }

 private:
  struct PendingRequest {
    enum class Stage { Waiting, Sending, Cancelled };
    FetchRequest request;
    ParsedUrl url;
    framework::acl::UrlScope scope;
    std::shared_ptr<framework::PageLifetime> page;
    framework::PageLifetime::Ticket release{};
    Stage stage = Stage::Waiting;
  };
  struct HeldBody {
    framework::Bytes bytes;
    std::shared_ptr<framework::PageLifetime> page;
    framework::PageLifetime::Ticket release{};
  };

  void answer(ResourceId rid, const std::shared_ptr<framework::PageLifetime>& page, FetchOutcome outcome,
              const framework::Resolver& resolver);
  // Ties entry `rid` of `table` to `page`: it is released when the page ends.
  template <class Entry>
  void tie_to_page(ResourceTable<Entry>& table, ResourceId rid, framework::PageLifetime& page,
                   void (HttpClient::*release)(ResourceId));
  void release_request(ResourceId rid);
  void release_body(ResourceId rid);

  ResourceIds ids_;
  ResourceTable<PendingRequest> requests_{ids_};
  ResourceTable<HeldBody> bodies_{ids_};
  std::shared_ptr<CookieJar> cookies_;
  std::shared_ptr<CookieSaver> saver_;
  TransferEnvironment environment_;
  TransferDriver driver_;  // last: its transfers finish before anything above goes away
};

}  // namespace velmora::plugins::http

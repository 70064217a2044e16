/*
 * Runs the fetch commands over two resource tables that take rids from one counter: requests
 * waiting to be sent and bodies waiting to be read. fetch stores a checked request as Waiting;
 * send marks it Sending and hands a Transfer to the driver, whose callback, answer, takes the
 * request out and stores the response body. Each entry is tied to its page so the page's end
 * releases it, and a command that takes an entry out tells the page to forget its ticket. Every
 * command turns a thrown std::exception into a rejection of its call.
 */
#include "plugins/http/http_client.hpp"

#include <exception>

#include <nlohmann/json.hpp>

#include "framework/command_args.hpp"
#include "plugins/http/fetch_request.hpp"
#include "plugins/http/url_scope.hpp"

namespace velmora::plugins::http {
namespace {

// Joined to the cache folder both for loading in the constructor and for every save.
constexpr const char* kCookieFileName = ".cookies";

// Runs `command`, turning any failure into the call's rejection.
template <class Command>
void answering_failures(const framework::Resolver& resolver, Command&& command) {
  try {
    command();
  } catch (const std::exception& failure) {
    // Anything not derived from std::exception passes on to the caller.
    resolver.reject(failure.what());
  }
}

// Dumped compactly with non-ASCII kept as is; invalid UTF-8 in any string becomes U+FFFD instead
// of throwing.
std::string response_json(const FetchResponse& response, ResourceId body_rid) {
  const nlohmann::json answer = {{"status", response.status},
                                 {"statusText", response.status_text},
                                 {"url", response.url},
                                 {"headers", response.headers},
                                 {"bodyRid", body_rid}};
  // Header fields are bytes, not always UTF-8.
  return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string no_request(ResourceId rid) { return "no pending request with id " + std::to_string(rid); }
std::string no_body(ResourceId rid) { return "no response body with id " + std::to_string(rid); }

}  // namespace

// Members are built in declaration order: cookies_ before saver_, and both before environment_,
// whose callback schedules a save. The saver clears what an earlier cut-short save left before the
// jar file is read.
HttpClient::HttpClient(const std::filesystem::path& cache_dir, framework::Runtime& runtime)
    : cookies_(std::make_shared<CookieJar>()),
      saver_(std::make_shared<CookieSaver>(cookies_, cache_dir / kCookieFileName, runtime)),
      environment_{cookies_->share(), TrustRoots::from_environment(), [saver = saver_] { saver->schedule(); }} {
  cookies_->load(cache_dir / kCookieFileName);
}

// Transfers are ended before the flush, so none is left to change the jar after the last save.
HttpClient::~HttpClient() {
  driver_.stop();
  saver_->flush();
}

template <class Entry>
void HttpClient::tie_to_page(ResourceTable<Entry>& table, ResourceId rid, framework::PageLifetime& page,
                             void (HttpClient::*release)(ResourceId)) {
  // A page that has ended already releases the entry at once. The entry is in the table before
  // the page is told of it, and the page learns its rid only from the answer after this.
  const auto ticket = page.on_end([client = weak_from_this(), rid, release] {
    // A weak pointer, so a page that outlives the client neither keeps it alive nor calls into it.
    if (const auto alive = client.lock()) ((*alive).*release)(rid);
  });
  table.with(rid, [ticket](Entry& entry) { entry.release = ticket; });
}

void HttpClient::release_request(ResourceId rid) {
  // Not yet sent: dropped. Under way: aborted, and its answer then goes nowhere.
  if (!requests_.take_if(rid, [](const PendingRequest& pending) { return pending.stage != PendingRequest::Stage::Sending; })) {
    driver_.cancel(rid);
  }
}

void HttpClient::release_body(ResourceId rid) { static_cast<void>(bodies_.take(rid)); }

void HttpClient::fetch(const framework::InvokeArgs& args, const framework::acl::UrlScope& scope,
                       const std::shared_ptr<framework::PageLifetime>& page, const framework::Resolver& resolver) {
  answering_failures(resolver, [&] {
    FetchRequest request = read_fetch_request(framework::CommandArgs("fetch", args));
    auto url = ParsedUrl::parse(request.url);
    // A URL that does not parse gets the same refusal as one outside the scope.
    if (!url || !scope_admits(scope, *url)) {
      resolver.reject(scope_refusal(request.url));
      return;
    }
    const ResourceId rid = requests_.add(PendingRequest{std::move(request), std::move(*url), scope, page});
    tie_to_page(requests_, rid, *page, &HttpClient::release_request);
    resolver.resolve(nlohmann::json(rid));
  });
}

void HttpClient::send(const framework::InvokeArgs& args, const framework::Resolver& resolver) {
  answering_failures(resolver, [&] {
    const ResourceId rid = framework::CommandArgs("fetch_send", args).required_u32("rid");
    using Stage = PendingRequest::Stage;
    // Starts as Waiting so an unknown rid reaches only the first branch below; a known Waiting
    // request is answered later by answer.
    Stage found = Stage::Waiting;
    std::string cancelled_url;
    const bool known = requests_.with(rid, [&](PendingRequest& pending) {
      found = pending.stage;
      if (found == Stage::Cancelled) cancelled_url = pending.request.url;
      if (found != Stage::Waiting) return;
      pending.stage = Stage::Sending;
      // Started under the table's lock, so that a cancel that sees Sending comes after it.
      driver_.start(rid, std::make_unique<Transfer>(
                             std::move(pending.request), std::move(pending.url), std::move(pending.scope),
                             environment_,
                             [this, rid, page = pending.page, resolver](FetchOutcome outcome) {
                               // Captures this directly; driver_ is the last member, so its
                               // transfers end before the rest of the client goes away.
                               answer(rid, page, std::move(outcome), resolver);
                             }));
    });
    if (!known) {
      resolver.reject(no_request(rid));
    } else if (found == Stage::Cancelled) {
      // A cancelled request is taken out here rather than by cancel, so this call can reject it
      // naming its URL.
      if (const auto taken = requests_.take(rid)) taken->page->forget(taken->release);
      resolver.reject(request_failure(cancelled_url, kCancelled));
    } else if (found == Stage::Sending) {
      resolver.reject("request " + std::to_string(rid) + " was sent already");
    }
  });
}

void HttpClient::answer(ResourceId rid, const std::shared_ptr<framework::PageLifetime>& page, FetchOutcome outcome,
                        const framework::Resolver& resolver) {
  // The request leaves the table before the call is answered, so its rid names nothing from then
  // on.
  if (const auto request = requests_.take(rid)) page->forget(request->release);
  if (auto* failure = std::get_if<std::string>(&outcome)) {
    resolver.reject(std::move(*failure));
    return;
  }
  auto& response = std::get<FetchResponse>(outcome);
  // The body draws a fresh rid from the shared counter, so it never equals the request's.
  const ResourceId body_rid = bodies_.add(HeldBody{std::move(response.body), page});
  try {
    tie_to_page(bodies_, body_rid, *page, &HttpClient::release_body);
    resolver.resolve(response_json(response, body_rid));
  } catch (...) {
    // The answer could not be written (for want of memory, say): the call fails, not the client.
    if (const auto body = bodies_.take(body_rid)) body->page->forget(body->release);
    resolver.reject(request_failure(response.url, framework::failure_text(std::current_exception())));
  }
}

void HttpClient::cancel(const framework::InvokeArgs& args, const framework::Resolver& resolver) {
  answering_failures(resolver, [&] {
    const ResourceId rid = framework::CommandArgs("fetch_cancel", args).required_u32("rid");
    const bool known = requests_.with(rid, [&](PendingRequest& pending) {
      // A Waiting request becomes Cancelled and stays in the table until send rejects it; a
      // Sending one is aborted through the driver. Either way cancel itself resolves null.
      if (pending.stage == PendingRequest::Stage::Waiting) pending.stage = PendingRequest::Stage::Cancelled;
      if (pending.stage == PendingRequest::Stage::Sending) driver_.cancel(rid);
    });
    if (known) {
      resolver.resolve(nlohmann::json(nullptr));
    } else {
      resolver.reject(no_request(rid));
    }
  });
}

void HttpClient::read_body(const framework::InvokeArgs& args, const framework::Resolver& resolver) {
  answering_failures(resolver, [&] {
    const ResourceId rid = framework::CommandArgs("fetch_read_body", args).required_u32("rid");
    // Taken out before anything else, so a second read of the same rid is rejected as naming
    // nothing.
    auto body = bodies_.take(rid);
    if (!body) {
      resolver.reject(no_body(rid));
      return;
    }
    body->page->forget(body->release);
    resolver.resolve_bytes(std::move(body->bytes));
  });
}

void HttpClient::cancel_body(const framework::InvokeArgs& args, const framework::Resolver& resolver) {
  answering_failures(resolver, [&] {
    const ResourceId rid = framework::CommandArgs("fetch_cancel_body", args).required_u32("rid");
    const auto body = bodies_.take(rid);
    if (!body) {
      resolver.reject(no_body(rid));
      return;
    }
    body->page->forget(body->release);
    resolver.resolve(nlohmann::json(nullptr));
  });
}

}  // namespace velmora::plugins::http

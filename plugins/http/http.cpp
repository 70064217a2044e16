#include "plugins/http/http.hpp"

#include <exception>
#include <memory>
#include <string_view>

#include "framework/app.hpp"
#include "plugins/http/http_client.hpp"

namespace velmora::plugins::http {
namespace {

// Made by the plugin's setup, used by its command handler.
struct ClientSlot {
  std::shared_ptr<HttpClient> client;
};

using CommandBody = void (HttpClient::*)(const framework::InvokeArgs&, const framework::Resolver&);

CommandBody body_of(std::string_view command) {
  if (command == "fetch_send") return &HttpClient::send;
  if (command == "fetch_read_body") return &HttpClient::read_body;
  if (command == "fetch_cancel_body") return &HttpClient::cancel_body;
  return nullptr;
}

// Runs `body` on a worker. A task does not keep the plugin alive: one that starts after the
// application has let go of it is refused.
template <class Body>
void spawn_with(const std::shared_ptr<HttpClient>& client, framework::Invoke& call, Body body) {
  call.app.runtime().spawn(
      [client = std::weak_ptr<HttpClient>(client), args = std::move(call.args), resolver = call.resolver,
       body = std::move(body)] {
        if (const auto alive = client.lock()) {
          body(*alive, args, resolver);
        } else {
          resolver.reject("the HTTP client has stopped");
        }
      },
      framework::rejecting(call.resolver));
}

bool handle(const std::shared_ptr<HttpClient>& client, framework::Invoke& call) {
  if (call.command == "fetch_cancel") {
    // The one command that runs at once on the receiving thread, so it never waits behind others.
    client->cancel(call.args, call.resolver);
    return true;
  }
  if (call.command == "fetch") {
    // A grant without a scope admits no URL.
    auto scope = call.scopes.command ? *call.scopes.command : framework::acl::UrlScope{};
    spawn_with(client, call,
               [scope = std::move(scope), page = call.page](HttpClient& http, const auto& args, const auto& resolver) {
                 http.fetch(args, scope, page, resolver);
               });
    return true;
  }
  const CommandBody body = body_of(call.command);
  if (!body) return false;
  spawn_with(client, call, [body](HttpClient& http, const auto& args, const auto& resolver) { (http.*body)(args, resolver); });
  return true;
}

}  // namespace

framework::Plugin init() {
  auto slot = std::make_shared<ClientSlot>();
  framework::PluginBuilder builder("http");
  builder
      .setup([slot](const framework::AppHandle& app) -> std::optional<std::string> {
        try {
          slot->client = std::make_shared<HttpClient>(app.paths().cache_dir, app.runtime());
        } catch (const std::exception& failure) {
          return std::string(failure.what());
        }
        app.on_exit([client = std::weak_ptr<HttpClient>(slot->client)] {
          if (auto alive = client.lock()) alive->flush_cookies();
        });
        return std::nullopt;
      })
      .invoke_handler([slot](framework::Invoke& call) { return slot->client && handle(slot->client, call); });
  return std::move(builder).build();
}

}  // namespace velmora::plugins::http

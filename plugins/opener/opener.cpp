/*
 * Registers the "opener" plugin. Its invoke handler claims only open_url and moves the call's
 * arguments, global scope and resolver into a runtime task. That task reads the arguments, checks
 * the URL against the scope and hands the URL to a blocking task that opens it. Every outcome
 * reaches the caller through the one resolver: argument errors and scope refusals reject at once,
 * a handler failure rejects with its text later, and success resolves with JSON null.
 */
#include "plugins/opener/opener.hpp"

#include <exception>

#include <nlohmann/json.hpp>

#include "framework/app.hpp"
#include "plugins/opener/default_handler.hpp"
#include "plugins/opener/open_scope.hpp"
#include "plugins/opener/open_url_args.hpp"
#include "plugins/opener/page_script.hpp"

namespace velmora::plugins::opener {
namespace {

// Checks the URL against the scope, then starts the handler on the blocking pool.
void open_url(framework::Runtime& runtime, const framework::InvokeArgs& args, const framework::acl::UrlScope* scope,
              const framework::Resolver& resolver) {
  // Default-constructed so it can be filled inside the try; only argument reading sits in the try,
  // and a throw returns right after rejecting, so an unfilled request is never used.
  OpenUrlArgs request;
  try {
    request = read_open_url_args(args);
  } catch (const std::exception& failure) {
    resolver.reject(failure.what());
    return;
  }
  if (!scope_admits(scope, request.url, request.with)) {
    resolver.reject(open_refusal(request.url));
    return;
  }
  runtime.spawn_blocking(
      [url = std::move(request.url), resolver] {
        if (auto failure = open_with_default_handler(url)) {
          resolver.reject(std::move(*failure));
        } else {
          resolver.resolve(nlohmann::json(nullptr));
        }
      },
      framework::rejecting(resolver));
}

}  // namespace

framework::Plugin init() {
  framework::PluginBuilder builder("opener");
  builder
      .invoke_handler([](framework::Invoke& call) {
        if (call.command != "open_url") return false;
        framework::Runtime& runtime = call.app.runtime();
        runtime.spawn([&runtime, args = std::move(call.args), scope = call.scopes.global,
                       resolver = call.resolver] { open_url(runtime, args, scope, resolver); },
                      framework::rejecting(call.resolver));
        return true;
      })
      .page_script(std::string(kPageScript));
  return std::move(builder).build();
}

}  // namespace velmora::plugins::opener

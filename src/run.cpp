/*
 * Builds start-up from a StartupParts value. It registers the parts' plugins, setup hook and
 * runtime thread starter on an AppBuilder, builds the context on its dedicated thread, then builds
 * and runs the app. run_with funnels any exception from that sequence into
 * die_of_current_exception.
 */
#include "src/run.hpp"

#include <variant>

#include "framework/app.hpp"
#include "framework/assets/embedded_asset_data.hpp"
#include "framework/fatal.hpp"
#include "plugins/health-connect/src/lib.hpp"
#include "plugins/http/http.hpp"
#include "plugins/opener/opener.hpp"
#include "src/context.hpp"

namespace velmora {
namespace {

[[noreturn]] void start(const StartupParts& parts) {
  framework::AppBuilder builder;
  // parts.plugins() is called once and returns a new vector, so moving its elements out leaves
  // parts untouched.
  for (auto& plugin : parts.plugins()) builder.plugin(std::move(plugin));
  builder.setup(parts.setup);
  builder.runtime_threads(parts.start_runtime_thread);

  const framework::AssetTable assets(embedded_asset_data());
  // An empty build_context, which is the StartupParts default, falls back to inner.
  const ContextBuilder& build_context = parts.build_context ? parts.build_context : ContextBuilder(inner);
  framework::AppContext context = build_context_on_thread(assets, build_context, parts.create_thread);

  auto built = std::move(builder).build(std::move(context));
  // The build yields either the App or an error string; the string is wrapped in a FatalError,
  // which run_with turns into the process exit.
  if (auto* error = std::get_if<std::string>(&built)) {
    throw framework::FatalError("failed to run the application: " + *error);
  }
  std::get<framework::App>(built).run({});
}

}  // namespace

std::vector<framework::Plugin> default_plugins() {
  std::vector<framework::Plugin> plugins;
  plugins.push_back(plugins::http::init());
  plugins.push_back(plugins::opener::init());
  plugins.push_back(health_connect::init());
  return plugins;
}

std::optional<std::string> setup_app(framework::App&) { return std::nullopt; }

void run() { run_with(StartupParts{}); }

void run_with(const StartupParts& parts) {
  // Everything that goes wrong on the main thread before the loop, or travels out of it, ends here.
  try {
    start(parts);
  } catch (...) {
    framework::die_of_current_exception();
  }
}

}  // namespace velmora

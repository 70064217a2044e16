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

std::vector<framework::Plugin> default_plugins() {
  std::vector<framework::Plugin> plugins;
  plugins.push_back(plugins::http::init());
  plugins.push_back(plugins::opener::init());
  plugins.push_back(health_connect::init());
  return plugins;
}

void run() { run_with(StartupParts{}); }

void run_with(const StartupParts& parts) {
  framework::AppBuilder builder;
  for (auto& plugin : parts.plugins()) builder.plugin(std::move(plugin));
  builder.setup([](framework::App&) -> std::optional<std::string> { return std::nullopt; });

  const framework::AssetTable assets(embedded_asset_data());
  const ContextBuilder& build_context = parts.build_context ? parts.build_context : ContextBuilder(inner);
  framework::AppContext context = build_context_on_thread(assets, build_context, parts.create_thread);

  auto built = std::move(builder).build(std::move(context));
  if (auto* error = std::get_if<std::string>(&built)) framework::die("failed to run the application: " + *error);
  std::get<framework::App>(built).run({});
}

}  // namespace velmora

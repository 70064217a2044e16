#include "plugins/health-connect/src/lib.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "framework/runtime.hpp"
#include "plugins/health-connect/src/commands.hpp"

namespace velmora::health_connect {
namespace {

struct CommandEntry {
  std::string_view name;
  void (*run)(const framework::Invoke&);
};

// In declaration order, which is also the order of the plugin's default permission set.
constexpr std::array<CommandEntry, 7> kCommands{{
    {"availability", availability},
    {"request_health_permissions", request_health_permissions},
    {"read_sleep_sessions", read_sleep_sessions},
    {"set_sync_config", set_sync_config},
    {"set_background_sync", set_background_sync},
    {"run_background_sync_now", run_background_sync_now},
    {"background_sync_status", background_sync_status},
}};

// Matches the whole name byte for byte and starts the command as a task that nobody waits for;
// an unknown name is left to the host, which rejects the call with its own text. Whatever the
// command throws rejects its call.
bool handle_command(framework::Invoke& call) {
  const auto entry = std::ranges::find(kCommands, std::string_view(call.command), &CommandEntry::name);
  if (entry == kCommands.end()) return false;
  framework::Runtime& runtime = call.app.runtime();
  framework::TaskFailure on_failure = framework::rejecting(call.resolver);
  runtime.spawn([run = entry->run, owned = std::move(call)] { run(owned); }, std::move(on_failure));
  return true;
}

std::optional<std::string> register_backend(const framework::AppHandle& app) {
  // Runs once per application, so the registry always takes it.
  app.state().manage(HealthConnect{});
  return std::nullopt;
}

}  // namespace

framework::Plugin init() {
  framework::PluginBuilder builder("health-connect");
  builder.invoke_handler(handle_command).setup(register_backend);
  return std::move(builder).build();
}

}  // namespace velmora::health_connect

#include "plugins/health-connect/src/commands.hpp"

#include <string_view>

#include "framework/command_args.hpp"
#include "plugins/health-connect/src/lib.hpp"

namespace velmora::health_connect {
namespace {

using framework::CommandArgs;

// The argument under `key` read as a SyncConfig; the reader's failure text is the cause.
SyncConfig required_sync_config(const CommandArgs& args, std::string_view key) {
  SyncConfigReading reading = read_sync_config(args.required(key).dump());
  if (auto* fault = std::get_if<std::string>(&reading)) throw args.invalid(key, *fault);
  return std::get<SyncConfig>(std::move(reading));
}

// Runs `operation` (arguments, then the backend) and answers with what it gives back; the first
// argument that cannot be read ends the command with its rejection, before the backend is asked.
template <class Operation>
void run(const framework::Invoke& call, Operation operation) {
  try {
    answer(call.resolver, operation(CommandArgs(call.command, call.args)));
  } catch (const framework::InvalidArgs& invalid) {
    call.resolver.reject(invalid.what());
  }
}

}  // namespace

void availability(const framework::Invoke& call) {
  answer(call.resolver, health_connect(call.app).availability());
}

void request_health_permissions(const framework::Invoke& call) {
  run(call, [&](const CommandArgs& args) {
    PermissionRequest request{args.optional_boolean("background")};
    return health_connect(call.app).request_health_permissions(request);
  });
}

void read_sleep_sessions(const framework::Invoke& call) {
  run(call, [&](const CommandArgs& args) {
    std::string start = args.required_string("start");
    std::string end = args.required_string("end");
    return health_connect(call.app).read_sleep_sessions(ReadSleepRequest{std::move(start), std::move(end)});
  });
}

void set_sync_config(const framework::Invoke& call) {
  run(call, [&](const CommandArgs& args) {
    return health_connect(call.app).set_sync_config(required_sync_config(args, "config"));
  });
}

void set_background_sync(const framework::Invoke& call) {
  run(call, [&](const CommandArgs& args) {
    const bool enabled = args.required_boolean("enabled");
    return health_connect(call.app).set_background_sync(enabled);
  });
}

void run_background_sync_now(const framework::Invoke& call) {
  answer(call.resolver, health_connect(call.app).run_background_sync_now());
}

void background_sync_status(const framework::Invoke& call) {
  answer(call.resolver, health_connect(call.app).background_sync_status());
}

}  // namespace velmora::health_connect

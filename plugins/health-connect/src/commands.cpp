#include "plugins/health-connect/src/commands.hpp"

#include "plugins/health-connect/src/command_args.hpp"
#include "plugins/health-connect/src/lib.hpp"

namespace velmora::health_connect {
namespace {

// Runs `operation` (arguments, then the backend) and answers with what it gives back; the first
// argument that cannot be read ends the command with its rejection, before the backend is asked.
template <class Operation>
void run(const framework::Invoke& call, Operation operation) {
  try {
    answer(call.resolver, operation(CommandArgs(call.command, call.args)));
  } catch (const InvalidArgs& invalid) {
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
    std::string start = args.required_text("start");
    std::string end = args.required_text("end");
    return health_connect(call.app).read_sleep_sessions(ReadSleepRequest{std::move(start), std::move(end)});
  });
}

void set_sync_config(const framework::Invoke& call) {
  run(call, [&](const CommandArgs& args) {
    return health_connect(call.app).set_sync_config(args.required_sync_config("config"));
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

// The program's start-up: plugins, context thread, build, event loop.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/plugin.hpp"
#include "framework/runtime.hpp"
#include "src/context_thread.hpp"

namespace velmora {

// The three plugins in registration order: "http", "opener", "health-connect".
std::vector<framework::Plugin> default_plugins();

// The application's setup hook: there is nothing to set up.
std::optional<std::string> setup_app(framework::App& app);

// What start-up is made of; the release program uses the defaults, tests swap single pieces.
struct StartupParts {
  std::function<std::vector<framework::Plugin>()> plugins = default_plugins;
  framework::SetupHook setup = setup_app;
  ContextBuilder build_context;  // defaults to `inner`
  ThreadCreator create_thread = pthread_create;
  framework::ThreadStarter start_runtime_thread = framework::start_system_thread;
};

// The whole of start-up and the event loop; never returns. Every fatal failure on the main thread
// ends the process with its message on standard error and exit status 101.
[[noreturn]] void run();
[[noreturn]] void run_with(const StartupParts& parts);

}  // namespace velmora

// The program's start-up: plugins, context thread, build, event loop.
#pragma once

#include <functional>
#include <vector>

#include "framework/plugin.hpp"
#include "src/context_thread.hpp"

namespace velmora {

// The three plugins in registration order: "http", "opener", "health-connect".
std::vector<framework::Plugin> default_plugins();

// What start-up is made of; the release program uses the defaults, tests swap single pieces.
struct StartupParts {
  std::function<std::vector<framework::Plugin>()> plugins = default_plugins;
  ContextBuilder build_context;  // defaults to `inner`
  ThreadCreator create_thread = pthread_create;
};

// The whole of start-up and the event loop; never returns.
[[noreturn]] void run();
[[noreturn]] void run_with(const StartupParts& parts);

}  // namespace velmora

// Calls into the health-connect plugin the way the host makes them, on an application built with it.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "framework/app.hpp"
#include "plugins/health-connect/src/lib.hpp"
#include "tests/cpp/support/recording_reply.hpp"
#include "tests/cpp/support/test_app.hpp"

namespace velmora::health_connect::test {

// One application for the whole test program. Like the program's own, it lives until the process
// ends: a command's task may still hold it for a moment after its answer has arrived. Its private
// homes go at the exit; the plugin keeps nothing in them.
inline framework::App& plugin_app() {
  static const velmora::testing::PrivateXdgHomes homes;
  static framework::App* app = [] {
    std::vector<framework::Plugin> plugins;
    plugins.push_back(init());
    return new framework::App(velmora::testing::make_test_app(std::move(plugins)));
  }();
  return *app;
}

struct PluginCall {
  bool handled = false;
  std::shared_ptr<velmora::testing::RecordingReply> reply;
  framework::Resolver resolver;
};

// Hands `command` with `args` to the plugin's command handler.
inline PluginCall call_plugin(std::string command, framework::InvokeArgs args) {
  static const framework::Plugin plugin = init();
  auto [resolver, reply] = velmora::testing::recording_resolver();
  framework::Invoke invoke{std::move(command), std::move(args), resolver, plugin_app().handle(), {},
                           "main", "main", std::make_shared<framework::PageLifetime>()};
  const bool handled = plugin.handler(invoke);
  return {handled, reply, resolver};
}

inline PluginCall call_plugin(std::string command, const char* args_json) {
  return call_plugin(std::move(command), framework::InvokeArgs(nlohmann::json::parse(args_json)));
}

}  // namespace velmora::health_connect::test

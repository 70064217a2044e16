// Plugins: a name, a command handler and a setup hook, registered with the application builder.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "framework/app_handle.hpp"
#include "framework/invoke.hpp"

namespace velmora::framework {

// Takes over a call addressed to the plugin: returns true when it did (it then answers the call,
// now or later), false when the command is not one of its own.
using CommandHandler = std::function<bool(Invoke&)>;

// Runs once while the application is built; an error text stops the build.
using PluginSetup = std::function<std::optional<std::string>(const AppHandle&)>;

struct Plugin {
  std::string name;
  CommandHandler handler;
  PluginSetup setup;
  std::vector<std::string> page_scripts;  // installed at document start in our own pages
};

class PluginBuilder {
 public:
  explicit PluginBuilder(std::string name) { plugin_.name = std::move(name); }

  PluginBuilder& invoke_handler(CommandHandler handler);
  PluginBuilder& setup(PluginSetup setup);
  PluginBuilder& page_script(std::string script);

  // The plugin, or the reason it is refused (a name that is reserved for the framework).
  std::variant<Plugin, std::string> try_build() &&;
  // As try_build, but a refusal is fatal: "valid plugin: " and the reason.
  Plugin build() &&;

 private:
  Plugin plugin_;
};

}  // namespace velmora::framework

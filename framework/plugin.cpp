/*
 * Gathers a plugin's name, handler, setup hook and page scripts into one Plugin and moves it out
 * once the name passes the checks. try_build reports a refusal as text, and build makes that
 * refusal fatal.
 */
#include "framework/plugin.hpp"

#include <array>
#include <string_view>

#include "framework/fatal.hpp"

namespace velmora::framework {
namespace {

// "core" names the framework's own command sets, so a plugin may not take it.
constexpr std::array<std::string_view, 2> kReservedNames = {"core", "framework"};

}  // namespace

PluginBuilder& PluginBuilder::invoke_handler(CommandHandler handler) {
  plugin_.handler = std::move(handler);
  return *this;
}

PluginBuilder& PluginBuilder::setup(PluginSetup setup) {
  plugin_.setup = std::move(setup);
  return *this;
}

PluginBuilder& PluginBuilder::page_script(std::string script) {
  // Page scripts accumulate in call order, while handler and setup keep only the last value given.
  plugin_.page_scripts.push_back(std::move(script));
  return *this;
}

std::variant<Plugin, std::string> PluginBuilder::try_build() && {
  for (std::string_view reserved : kReservedNames) {
    // A reserved name is refused before the empty check, so the two refusals never overlap.
    if (plugin_.name == reserved) return "plugin name `" + plugin_.name + "` is reserved";
  }
  if (plugin_.name.empty()) return std::string("plugin name must not be empty");
  return std::move(plugin_);
}

Plugin PluginBuilder::build() && {
  auto built = std::move(*this).try_build();
  if (auto* refusal = std::get_if<std::string>(&built)) die("valid plugin: " + *refusal);
  return std::move(std::get<Plugin>(built));
}

}  // namespace velmora::framework

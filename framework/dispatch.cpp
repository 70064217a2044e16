/*
 * Routes one bridge call. The permission check runs first, and its refusal text goes straight back
 * to the page. Only an admitted key is split into plugin and command. The plugin is then found by
 * name, and the call is handed to it with the granted command and global scopes.
 */
#include "framework/dispatch.hpp"

#include <algorithm>
#include <variant>

namespace velmora::framework {
namespace {

struct SplitKey {
  std::string_view plugin;
  std::string_view command;
};

// Only keys that passed the permission check get here, so they have the "plugin:A|B" form.
SplitKey split_key(std::string_view key) {
  key.remove_prefix(std::string_view("plugin:").size());
  const auto bar = key.find('|');
  // For "plugin:fs|read" this gives the plugin "fs" and the command "read".
  return {key.substr(0, bar), key.substr(bar + 1)};
}

}  // namespace

void dispatch_call(CommandCall call, const acl::PermissionChecker& permissions,
                   const std::vector<Plugin>& plugins, const AppHandle& app) {
  auto access = permissions.check(call.key, call.window_label, call.webview_label, call.origin);
  if (auto* refusal = std::get_if<std::string>(&access)) {
    call.resolver.reject(*refusal);
    return;
  }
  const auto& granted = std::get<acl::ResolvedAccess>(access);
  const SplitKey key = split_key(call.key);
  // Built before the lookup so that a missing plugin, a plugin with no handler and a handler that
  // declines all answer with the same text.
  const std::string not_found = "Command " + std::string(key.command) + " not found";

  const auto plugin = std::ranges::find(plugins, key.plugin, &Plugin::name);
  if (plugin == plugins.end() || !plugin->handler) {
    call.resolver.reject(not_found);
    return;
  }
  Invoke invoke{std::string(key.command), std::move(call.args), call.resolver, app,
                CallScopes{granted.command_scope, granted.global_scope}, std::move(call.window_label),
                std::move(call.webview_label), std::move(call.page)};
  // A false return means the handler did not take the command, and the call gets the same
  // not-found rejection.
  if (!plugin->handler(invoke)) call.resolver.reject(not_found);
}

}  // namespace velmora::framework

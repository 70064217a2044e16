// Routing of bridge calls: the permission check, then the plugin named in the key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/acl/permission_checker.hpp"
#include "framework/invoke.hpp"
#include "framework/plugin.hpp"

namespace velmora::framework {

// A call as the window backend received it. The origin and labels are the backend's own findings
// about the calling page, never what the page says of itself.
struct CommandCall {
  std::string key;  // "plugin:" + plugin + "|" + command
  InvokeArgs args;
  acl::Origin origin = acl::Origin::Remote;
  std::string window_label;
  std::string webview_label;
  Resolver resolver;
  std::shared_ptr<PageLifetime> page;
};

// Refusals and missing commands are answered here; admitted calls go to the plugin's handler.
void dispatch_call(CommandCall call, const acl::PermissionChecker& permissions,
                   const std::vector<Plugin>& plugins, const AppHandle& app);

}  // namespace velmora::framework

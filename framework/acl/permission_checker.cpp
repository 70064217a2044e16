/*
 * Decides whether a bridge command key may run for a given window, web view and origin. check
 * validates the key's shape, then consults the denial table and then the grant table through
 * first_fitting, which takes the first grant under the key whose context and origin are both local
 * and whose window or web-view patterns match. An admitted call carries pointers into the
 * checker's own tables: the grant, its command scope when it names one, and the plugin's global
 * scope when one exists.
 */
#include "framework/acl/permission_checker.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "framework/acl/window_glob.hpp"

namespace velmora::framework::acl {
namespace {

constexpr std::string_view kKeyPrefix = "plugin:";

// The plugin part of a well-formed key, or nothing when the key lacks the prefix, the bar, or
// either name.
std::optional<std::string_view> plugin_of(std::string_view key) {
  if (!key.starts_with(kKeyPrefix)) {
    return std::nullopt;
  }
  const std::string_view rest = key.substr(kKeyPrefix.size());
  const std::size_t bar = rest.find('|');
  // Refuses "plugin:|x" (bar at 0), "plugin:fs|" (bar last) and "plugin:fs" (no bar);
  // "plugin:fs|read" yields "fs".
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) {
    return std::nullopt;
  }
  return rest.substr(0, bar);
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [label](const std::string& pattern) { return glob_matches(pattern, label); });
}

// Remote grants would need the page's URL matched against URL patterns, which these tables do
// not carry; so only local grants ever fit, and only for local pages.
bool fits(const CommandGrant& grant, std::string_view window_label, std::string_view webview_label,
          Origin origin) {
  if (grant.context != ExecutionContext::Local || origin != Origin::Local) {
    return false;
  }
  // Either list matching is enough; an empty list matches nothing, since any_of over no patterns
  // is false.
  return any_matches(grant.windows, window_label) || any_matches(grant.webviews, webview_label);
}

const CommandGrant* first_fitting(const CommandGrants& grants, const std::string& key,
                                  std::string_view window_label, std::string_view webview_label,
                                  Origin origin) {
  const auto entry = grants.find(key);
  if (entry == grants.end()) {
    return nullptr;
  }
  // Grants are tried in table order and the first that fits wins, so its scope_id decides the
  // command scope.
  for (const CommandGrant& grant : entry->second) {
    if (fits(grant, window_label, webview_label, origin)) {
      return &grant;
    }
  }
  return nullptr;
}

}  // namespace

PermissionChecker::PermissionChecker(PermissionTables tables) : tables_(std::move(tables)) {}

std::variant<ResolvedAccess, std::string> PermissionChecker::check(std::string_view key,
                                                                   std::string_view window_label,
                                                                   std::string_view webview_label,
                                                                   Origin origin) const {
  // Built up front because every refusal path returns this same text.
  std::string refusal = std::string("Command ").append(key).append(" not allowed by ACL");
  const std::optional<std::string_view> plugin = plugin_of(key);
  if (!plugin) {
    return refusal;
  }
  // The maps are keyed by std::string, so the view is copied once and reused for both lookups.
  const std::string owned_key(key);
  if (first_fitting(tables_.denied_commands, owned_key, window_label, webview_label, origin) != nullptr) {
    return refusal;
  }
  const CommandGrant* grant =
      first_fitting(tables_.allowed_commands, owned_key, window_label, webview_label, origin);
  if (grant == nullptr) {
    return refusal;
  }

  ResolvedAccess access{grant, nullptr, nullptr};
  if (grant->scope_id) {
    const auto scope = tables_.command_scopes.find(*grant->scope_id);
    // A grant whose scope is missing must not run unrestricted.
    if (scope == tables_.command_scopes.end()) {
      return refusal;
    }
    access.command_scope = &scope->second;
  }
  // Looked up by the plugin part of the key; a missing global scope leaves the pointer null and
  // does not refuse the call.
  const auto global = tables_.global_scopes.find(std::string(*plugin));
  if (global != tables_.global_scopes.end()) {
    access.global_scope = &global->second;
  }
  return access;
}

}  // namespace velmora::framework::acl

/*
 * Pins the permission tables compiled into the program. It checks the fourteen manifests and their
 * permission counts, the shape of each allow/deny pair, and the full health-connect and opener
 * manifests. It also checks the exact set of granted command keys, the grants' context, windows
 * and scope ids, and the command and global URL scopes. The tables are built once and shared by
 * all tests, so a change to the configuration shows up here as a failing count or list.
 */
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/acl/build_permission_tables.hpp"
#include "velmora/build_settings.hpp"

namespace velmora::framework::acl {
namespace {

// Built on first use and kept for the whole test run.
const PermissionTables& tables() {
  static const PermissionTables built = build_permission_tables();
  return built;
}

// Turns a command name into its permission suffix, e.g. "set_sync_config" becomes
// "set-sync-config".
std::string with_hyphens(std::string name) {
  for (char& c : name) {
    if (c == '_') {
      c = '-';
    }
  }
  return name;
}

struct ManifestShape {
  const char* key;
  std::size_t permissions;
  std::size_t default_set;
};

TEST(ResolvedTables, CarriesTheFourteenManifestsWithTheirCounts) {
  // Listed in the tables' iteration order, which the loop below walks in step with; the permission
  // counts add up to 359 (0+30+8+10+44+16+2+24+36+156+14+10+2+7).
  const std::vector<ManifestShape> expected = {
      {"core", 0, 9},         {"core:app", 30, 8},       {"core:event", 8, 4},      {"core:image", 10, 5},
      {"core:menu", 44, 22},  {"core:path", 16, 8},      {"core:resources", 2, 1},  {"core:tray", 24, 12},
      {"core:webview", 36, 4}, {"core:window", 156, 28}, {"health-connect", 14, 7}, {"http", 10, 5},
      {"log", 2, 1},          {"opener", 7, 3},
  };
  ASSERT_EQ(tables().manifests.size(), expected.size());
  std::size_t total = 0;
  auto manifest = tables().manifests.begin();
  for (const ManifestShape& shape : expected) {
    SCOPED_TRACE(shape.key);
    EXPECT_EQ(manifest->first, shape.key);
    EXPECT_EQ(manifest->second.key, shape.key);
    EXPECT_EQ(manifest->second.permissions.size(), shape.permissions);
    ASSERT_TRUE(manifest->second.default_set.has_value());
    EXPECT_EQ(manifest->second.default_set->identifier, "default");
    EXPECT_EQ(manifest->second.default_set->description, "");
    EXPECT_EQ(manifest->second.default_set->permissions.size(), shape.default_set);
    // No manifest carries named permission sets or a global scope schema; only the default set is
    // used.
    EXPECT_TRUE(manifest->second.permission_sets.empty());
    EXPECT_FALSE(manifest->second.global_scope_schema.has_value());
    total += manifest->second.permissions.size();
    ++manifest;
  }
  EXPECT_EQ(total, 359u);
}

TEST(ResolvedTables, CoreDefaultSetNamesTheNineCoreSetsInOrder) {
  // The core default set lists the other core manifests' default sets, in this fixed order, which
  // is not alphabetical.
  const std::vector<std::string> expected = {
      "core:path:default", "core:event:default",     "core:window:default",
      "core:webview:default", "core:app:default",    "core:image:default",
      "core:resources:default", "core:menu:default", "core:tray:default",
  };
  EXPECT_EQ(tables().manifests.at("core").default_set->permissions, expected);
}

// Each manifest but "core" is one allow- and one deny- permission per command, and every default
// set names permissions its manifest holds.
TEST(ResolvedTables, ManifestsPairAllowAndDenyForEveryCommand) {
  for (const auto& [key, manifest] : tables().manifests) {
    SCOPED_TRACE(key);
    for (const auto& [name, permission] : manifest.permissions) {
      SCOPED_TRACE(name);
      EXPECT_EQ(permission.identifier, name);
      EXPECT_FALSE(permission.description.has_value());
      EXPECT_FALSE(permission.platforms.has_value());
      EXPECT_FALSE(permission.version.has_value());
      // allow-default-urls carries a URL scope and no command, so the pairing rules below do not
      // apply to it.
      if (key == "opener" && name == "allow-default-urls") {
        continue;
      }
      EXPECT_FALSE(permission.scope.allow.has_value());
      EXPECT_FALSE(permission.scope.deny.has_value());
      if (name.starts_with("allow-")) {
        ASSERT_EQ(permission.commands.allow.size(), 1u);
        EXPECT_TRUE(permission.commands.deny.empty());
        EXPECT_EQ(name, "allow-" + with_hyphens(permission.commands.allow[0]));
        // substr(6) drops "allow-", so allow-open-url looks up deny-open-url, which must deny
        // exactly the commands the allow permits.
        const auto deny = manifest.permissions.find("deny-" + name.substr(6));
        ASSERT_NE(deny, manifest.permissions.end());
        EXPECT_EQ(deny->second.commands.deny, permission.commands.allow);
        EXPECT_TRUE(deny->second.commands.allow.empty());
      } else {
        ASSERT_TRUE(name.starts_with("deny-"));
        // substr(5) drops "deny-"; every deny needs its allow, so the pairs match in both
        // directions.
        EXPECT_TRUE(manifest.permissions.contains("allow-" + name.substr(5)));
      }
    }
    // Core is skipped because its default set names other manifests' sets such as
    // "core:path:default", and core holds no permissions of its own.
    if (key != "core") {
      for (const std::string& member : manifest.default_set->permissions) {
        EXPECT_TRUE(manifest.permissions.contains(member)) << member;
      }
    }
  }
}

TEST(ResolvedTables, HealthConnectManifestInFull) {
  const std::vector<std::string> commands = {
      "availability",        "background_sync_status", "read_sleep_sessions",    "request_health_permissions",
      "run_background_sync_now", "set_background_sync", "set_sync_config",
  };
  PermissionManifest expected;
  expected.key = "health-connect";
  // The default set keeps its own order, which differs from the alphabetical command list.
  expected.default_set = PermissionSet{
      "default",
      "",
      {"allow-availability", "allow-request-health-permissions", "allow-read-sleep-sessions",
       "allow-set-sync-config", "allow-set-background-sync", "allow-run-background-sync-now",
       "allow-background-sync-status"}};
  for (const std::string& command : commands) {
    const std::string allow = "allow-" + with_hyphens(command);
    const std::string deny = "deny-" + with_hyphens(command);
    // Seven commands give the fourteen permissions counted for health-connect, each with its one
    // command in allow or deny and an empty scope.
    expected.permissions[allow] = Permission{allow, {{command}, {}}, {}, std::nullopt, std::nullopt, std::nullopt};
    expected.permissions[deny] = Permission{deny, {{}, {command}}, {}, std::nullopt, std::nullopt, std::nullopt};
  }
  EXPECT_EQ(tables().manifests.at("health-connect"), expected);
}

TEST(ResolvedTables, OpenerManifestCarriesTheDefaultUrlsScope) {
  const PermissionManifest& opener = tables().manifests.at("opener");
  std::vector<std::string> names;
  for (const auto& [name, permission] : opener.permissions) {
    names.push_back(name);
  }
  // Names come back sorted, as the table iterates them; allow-open-path and its deny exist, but
  // the default set grants only open_url, reveal_item_in_dir and the URL scope.
  EXPECT_EQ(names, (std::vector<std::string>{"allow-default-urls", "allow-open-path", "allow-open-url",
                                             "allow-reveal-item-in-dir", "deny-open-path", "deny-open-url",
                                             "deny-reveal-item-in-dir"}));
  EXPECT_EQ(opener.default_set->permissions,
            (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
  const Permission& urls = opener.permissions.at("allow-default-urls");
  EXPECT_EQ(urls.commands, PermissionCommands{});
  EXPECT_EQ(urls.scope.allow,
            (std::vector<ScopeValue>{{"mailto:*"}, {"tel:*"}, {"http://*"}, {"https://*"}}));
  EXPECT_FALSE(urls.scope.deny.has_value());
}

TEST(ResolvedTables, AllowsExactlyTheGrantedKeys) {
  // Twelve plugins with 106 keys in all (8+4+7+5+5+22+2+8+1+12+4+28); the 107 grants are one more
  // than the keys, and the extra is open_url's second grant checked below.
  const std::vector<std::pair<std::string, std::vector<std::string>>> granted = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
        "version", "framework_version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"health-connect",
       {"availability", "background_sync_status", "read_sleep_sessions", "request_health_permissions",
        "run_background_sync_now", "set_background_sync", "set_sync_config"}},
      {"http", {"fetch", "fetch_cancel", "fetch_send", "fetch_read_body", "fetch_cancel_body"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
        "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
        "text"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
        "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
        "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
        "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
        "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
        "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"}},
  };
  std::set<std::string> expected;
  for (const auto& [plugin, commands] : granted) {
    for (const std::string& command : commands) {
      // Keys take the form plugin:NAME|COMMAND, e.g. plugin:opener|open_url.
      expected.insert("plugin:" + plugin + "|" + command);
    }
  }
  std::set<std::string> actual;
  std::size_t grants = 0;
  for (const auto& [key, list] : tables().allowed_commands) {
    actual.insert(key);
    grants += list.size();
  }
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(actual.size(), 106u);
  EXPECT_EQ(grants, 107u);
}

TEST(ResolvedTables, EveryGrantIsLocalToMainAndOnlyHttpIsScoped) {
  // The five http commands hold command scopes 1 to 5 in this order; every other grant has no
  // scope id.
  const std::vector<std::pair<std::string, std::uint64_t>> http_scopes = {
      {"plugin:http|fetch", 1},           {"plugin:http|fetch_cancel", 2},     {"plugin:http|fetch_send", 3},
      {"plugin:http|fetch_read_body", 4}, {"plugin:http|fetch_cancel_body", 5},
  };
  for (const auto& [key, list] : tables().allowed_commands) {
    SCOPED_TRACE(key);
    for (const CommandGrant& grant : list) {
      EXPECT_EQ(grant.context, ExecutionContext::Local);
      // Exactly one window pattern, "main", and no webview pattern on any grant.
      EXPECT_EQ(grant.windows, std::vector<std::string>{"main"});
      EXPECT_TRUE(grant.webviews.empty());
      if (!key.starts_with("plugin:http|")) {
        EXPECT_FALSE(grant.scope_id.has_value());
      }
    }
  }
  for (const auto& [key, id] : http_scopes) {
    SCOPED_TRACE(key);
    const std::vector<CommandGrant>& list = tables().allowed_commands.at(key);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].scope_id, id);
  }
}

TEST(ResolvedTables, OpenUrlHasTwoEqualGrants) {
  const std::vector<CommandGrant>& open_url = tables().allowed_commands.at("plugin:opener|open_url");
  ASSERT_EQ(open_url.size(), 2u);
  // The two grants are equal, so which one the checker picks makes no difference to admission.
  EXPECT_EQ(open_url[0], open_url[1]);
}

TEST(ResolvedTables, CommandScopesAdmitTheConfiguredHostsOverHttps) {
  // Both configured hosts over https only, with an empty deny part; all five command scopes must
  // equal this one value.
  const UrlScope expected{
      {ScopeValue{"https://" + std::string(build_settings::api_host) + "/*"},
       ScopeValue{"https://" + std::string(build_settings::signin_host) + "/*"}},
      {}};
  ASSERT_EQ(tables().command_scopes.size(), 5u);
  // Ids must run 1 to 5 in iteration order with no gaps.
  std::uint64_t id = 1;
  for (const auto& [scope_id, scope] : tables().command_scopes) {
    EXPECT_EQ(scope_id, id++);
    EXPECT_EQ(scope, expected);
  }
}

TEST(ResolvedTables, GlobalScopeIsTheOpenersDefaultUrls) {
  // The only global scope is the opener's, equal to the allow list of allow-default-urls.
  const std::map<std::string, UrlScope> expected = {
      {"opener", UrlScope{{{"mailto:*"}, {"tel:*"}, {"http://*"}, {"https://*"}}, {}}}};
  EXPECT_EQ(tables().global_scopes, expected);
}

// An empty deny table means the deny-overrides rule exercised with the hand-made tables never
// applies to the shipped set.
TEST(ResolvedTables, DeniesNothing) { EXPECT_TRUE(tables().denied_commands.empty()); }

}  // namespace
}  // namespace velmora::framework::acl

/*
 * Checks PermissionChecker::check against the shipped permission tables and against small tables
 * built by hand. An admitted call yields a ResolvedAccess that points into the checker's own
 * tables, at the grant and at the command or global scope. A refused call yields only the text
 * "Command KEY not allowed by ACL", the same whatever the cause. The first three tests share one
 * shipped checker; the last builds its own.
 */
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "framework/acl/build_permission_tables.hpp"
#include "framework/acl/permission_checker.hpp"

namespace velmora::framework::acl {
namespace {

// A function-local static, so the tables are built on first use and every address comparison below
// refers to this one instance.
const PermissionChecker& checker() {
  static const PermissionChecker shipped(build_permission_tables());
  return shipped;
}

std::string refusal(const std::string& key) { return "Command " + key + " not allowed by ACL"; }

struct Call {
  std::string key;
  // Defaults let most cases name only a key; the window label is also passed as the webview label
  // below.
  std::string window = "main";
  Origin origin = Origin::Local;
};

TEST(PermissionChecker, AdmitsGrantedKeysFromMainOnTheLocalOrigin) {
  const std::vector<std::string> keys = {
      "plugin:health-connect|availability", "plugin:health-connect|set_sync_config", "plugin:http|fetch",
      "plugin:http|fetch_read_body",        "plugin:opener|open_url",                "plugin:window|title",
      "plugin:window|internal_toggle_maximize", "plugin:app|framework_version",
  };
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    const auto answer = checker().check(key, "main", "main", Origin::Local);
    ASSERT_TRUE(std::holds_alternative<ResolvedAccess>(answer));
    const ResolvedAccess& access = std::get<ResolvedAccess>(answer);
    // The grant must be the front entry of the key's list by address, so for open_url, which holds
    // two equal grants, the checker has to hand out the first one itself.
    EXPECT_EQ(access.grant, &checker().tables().allowed_commands.at(key).front());
  }
}

TEST(PermissionChecker, RefusesWithTheAclText) {
  // Refusals cover a remote origin; window labels that differ from "main" by a suffix, case,
  // emptiness or a prefix; commands with no grant; and keys malformed in prefix, separator, case
  // or surrounding spaces.
  const std::vector<Call> calls = {
      {"plugin:health-connect|availability", "main", Origin::Remote},
      {"plugin:http|fetch", "main", Origin::Remote},
      {"plugin:health-connect|availability", "main2"},
      {"plugin:health-connect|availability", "Main"},
      {"plugin:health-connect|availability", ""},
      {"plugin:health-connect|availability", "xmain"},
      {"plugin:window|set_size"},
      {"plugin:window|set_position"},
      {"plugin:window|create"},
      {"plugin:log|log"},
      {"plugin:opener|open_path"},
      {"plugin:health-connect|no_such_command"},
      {"plugin:nowhere|availability"},
      {"health-connect|availability"},
      {"plugin:health-connect"},
      {"plugin:|x"},
      {"plugin:health-connect|"},
      {"plugin:"},
      {"Plugin:health-connect|availability"},
      {" plugin:health-connect|availability"},
      {"plugin:health-connect|availability "},
      {""},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE("key '" + call.key + "' window '" + call.window + "'");
    const auto answer = checker().check(call.key, call.window, call.window, call.origin);
    ASSERT_TRUE(std::holds_alternative<std::string>(answer));
    EXPECT_EQ(std::get<std::string>(answer), refusal(call.key));
  }
}

TEST(PermissionChecker, HandsOutTheScopesOfTheGrantAndThePlugin) {
  const PermissionTables& tables = checker().tables();

  // std::get throws if the call is refused, so a refusal fails the test with an exception; scope 3
  // is the one the tables assign to fetch_send.
  const ResolvedAccess fetch = std::get<ResolvedAccess>(checker().check("plugin:http|fetch_send", "main", "main", Origin::Local));
  EXPECT_EQ(fetch.command_scope, &tables.command_scopes.at(3));
  EXPECT_EQ(fetch.global_scope, nullptr);

  const ResolvedAccess open = std::get<ResolvedAccess>(checker().check("plugin:opener|open_url", "main", "main", Origin::Local));
  EXPECT_EQ(open.command_scope, nullptr);
  // The opener's grant carries no command scope; its URLs are limited by the plugin-wide scope
  // keyed "opener".
  EXPECT_EQ(open.global_scope, &tables.global_scopes.at("opener"));

  const ResolvedAccess health =
      std::get<ResolvedAccess>(checker().check("plugin:health-connect|read_sleep_sessions", "main", "main", Origin::Local));
  EXPECT_EQ(health.command_scope, nullptr);
  EXPECT_EQ(health.global_scope, nullptr);
}

// Hand-made tables for the rules the shipped set does not exercise.
PermissionTables crafted_tables() {
  // CommandGrant fields as used here: execution context, window patterns, webview patterns,
  // optional command-scope id.
  const CommandGrant local_main{ExecutionContext::Local, {"main"}, {}, std::nullopt};
  PermissionTables tables;
  tables.allowed_commands["plugin:demo|denied"] = {local_main};
  tables.denied_commands["plugin:demo|denied"] = {local_main};
  tables.allowed_commands["plugin:demo|denied_elsewhere"] = {local_main};
  tables.denied_commands["plugin:demo|denied_elsewhere"] = {
      CommandGrant{ExecutionContext::Local, {"other"}, {}, std::nullopt}};
  tables.allowed_commands["plugin:demo|dangling_scope"] = {
      CommandGrant{ExecutionContext::Local, {"main"}, {}, std::uint64_t{9}}};
  tables.allowed_commands["plugin:demo|remote"] = {CommandGrant{ExecutionContext::Remote, {"main"}, {}, std::nullopt}};
  tables.allowed_commands["plugin:demo|glob"] = {CommandGrant{ExecutionContext::Local, {"tool-*"}, {}, std::nullopt}};
  tables.allowed_commands["plugin:demo|webview"] = {CommandGrant{ExecutionContext::Local, {}, {"panel"}, std::nullopt}};
  return tables;
}

TEST(PermissionChecker, AppliesDenialsGlobsAndWebViewPatterns) {
  struct Case {
    std::string key;
    std::string window;
    std::string webview;
    Origin origin;
    bool admitted;
  };
  // Expected: a deny for the same window overrides the allow, and a deny for another window does
  // not. A grant whose scope id resolves to nothing refuses, and the Remote-only grant admits
  // neither origin. "tool-*" does not admit the bare "tool". The webview grant matches the webview
  // label, not the window label, and only from the local origin.
  const std::vector<Case> cases = {
      {"plugin:demo|denied", "main", "main", Origin::Local, false},
      {"plugin:demo|denied_elsewhere", "main", "main", Origin::Local, true},
      {"plugin:demo|denied_elsewhere", "other", "other", Origin::Local, false},
      {"plugin:demo|dangling_scope", "main", "main", Origin::Local, false},
      {"plugin:demo|remote", "main", "main", Origin::Remote, false},
      {"plugin:demo|remote", "main", "main", Origin::Local, false},
      {"plugin:demo|glob", "tool-1", "tool-1", Origin::Local, true},
      {"plugin:demo|glob", "tool", "tool", Origin::Local, false},
      {"plugin:demo|webview", "main", "panel", Origin::Local, true},
      {"plugin:demo|webview", "panel", "main", Origin::Local, false},
      {"plugin:demo|webview", "main", "panel", Origin::Remote, false},
  };
  const PermissionChecker crafted(crafted_tables());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " window " + c.window + " webview " + c.webview);
    const auto answer = crafted.check(c.key, c.window, c.webview, c.origin);
    if (c.admitted) {
      EXPECT_TRUE(std::holds_alternative<ResolvedAccess>(answer));
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(answer));
      EXPECT_EQ(std::get<std::string>(answer), refusal(c.key));
    }
  }
}

}  // namespace
}  // namespace velmora::framework::acl

// The command permission set as the program carries it: manifests, grants, denials and URL scopes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::framework::acl {

// One entry of a URL scope; the command that receives the scope decides how `url` is matched.
struct ScopeValue {
  std::string url;

  bool operator==(const ScopeValue&) const = default;
};

struct UrlScope {
  std::vector<ScopeValue> allow;
  std::vector<ScopeValue> deny;

  bool operator==(const UrlScope&) const = default;
};

// Local: pages served from the host's own application origin. Remote: any other page.
enum class ExecutionContext { Local, Remote };

// One grant (or denial) of one command key.
struct CommandGrant {
  ExecutionContext context = ExecutionContext::Local;
  std::vector<std::string> windows;   // glob patterns over window labels
  std::vector<std::string> webviews;  // glob patterns over web-view labels
  std::optional<std::uint64_t> scope_id;  // selects an entry of PermissionTables::command_scopes

  bool operator==(const CommandGrant&) const = default;
};

struct PermissionCommands {
  std::vector<std::string> allow;
  std::vector<std::string> deny;

  bool operator==(const PermissionCommands&) const = default;
};

struct PermissionScope {
  std::optional<std::vector<ScopeValue>> allow;
  std::optional<std::vector<ScopeValue>> deny;

  bool operator==(const PermissionScope&) const = default;
};

struct Permission {
  std::string identifier;
  PermissionCommands commands;
  PermissionScope scope;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> platforms;  // absent: valid everywhere
  std::optional<std::uint64_t> version;

  bool operator==(const Permission&) const = default;
};

// A named list of permissions; entries are names within the manifest or full identifiers
// ("core:window:default") of other manifests' sets.
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;

  bool operator==(const PermissionSet&) const = default;
};

struct PermissionManifest {
  std::string key;
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;
  std::map<std::string, PermissionSet> permission_sets;
  std::optional<std::string> global_scope_schema;

  bool operator==(const PermissionManifest&) const = default;
};

// Command key ("plugin:" + plugin + "|" + command) to its grants.
using CommandGrants = std::map<std::string, std::vector<CommandGrant>>;

struct PermissionTables {
  std::map<std::string, PermissionManifest> manifests;
  CommandGrants allowed_commands;
  CommandGrants denied_commands;
  std::map<std::uint64_t, UrlScope> command_scopes;
  std::map<std::string, UrlScope> global_scopes;  // by plugin name

  bool operator==(const PermissionTables&) const = default;
};

}  // namespace velmora::framework::acl

// Resolves the capability declarations under config/capabilities against the permission manifests
// under config/manifests and writes the resolved tables as one C++ source, so that the program
// carries only the result. Any inconsistency stops the build with a message naming it.
//
// Usage: resolve_acl <config-dir> <api-host> <signin-host> <output.cpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/acl/types.hpp"

namespace {

namespace acl = velmora::framework::acl;
namespace fs = std::filesystem;
using nlohmann::json;

// Every validation failure throws this; main reports it, like any other std::exception, on
// standard error and exits with status 1.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// plugin_of strips this from a manifest key, so "core:window" grants under the plugin "window"
// while other keys stand as they are.
constexpr std::string_view kCorePrefix = "core:";
// expand fails once the depth passes this, so a top-level identifier may pass through at most
// eight nested default sets; a cycle of default sets always reaches the limit.
constexpr int kMaxSetNesting = 8;

// ---- reading -------------------------------------------------------------------------------------

json read_json(const fs::path& path) {
  std::ifstream in(path);
  if (!in) {
    throw ConfigError("cannot read " + path.string());
  }
  try {
    // Syntax errors are reported with the file's path in front.
    return json::parse(in);
  } catch (const json::parse_error& error) {
    throw ConfigError(path.string() + ": " + error.what());
  }
}

// Only regular .json files directly inside the directory are listed; sorting fixes the order,
// which directory_iterator leaves unspecified, so capabilities resolve and number their scopes the
// same way on every run.
std::vector<fs::path> json_files(const fs::path& dir) {
  if (!fs::is_directory(dir)) {
    throw ConfigError("missing directory " + dir.string());
  }
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".json") {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    throw ConfigError("no .json files in " + dir.string());
  }
  return files;
}

// Unknown keys are refused so that a misspelt field cannot silently drop a restriction.
void expect_object(const json& value, std::initializer_list<std::string_view> allowed,
                   const std::string& where) {
  // Keys are checked only against the allowed names; which of them are required is left to
  // required().
  if (!value.is_object()) {
    throw ConfigError(where + ": expected an object");
  }
  for (const auto& item : value.items()) {
    if (std::find(allowed.begin(), allowed.end(), item.key()) == allowed.end()) {
      throw ConfigError(where + ": unknown field \"" + item.key() + "\"");
    }
  }
}

// The returned reference points into object, so it lives only as long as object does.
const json& required(const json& object, const char* name, const std::string& where) {
  const auto found = object.find(name);
  if (found == object.end()) {
    throw ConfigError(where + ": missing field \"" + name + "\"");
  }
  return *found;
}

// Checks only that the value is an array; the caller checks the elements.
const json& list(const json& value, const std::string& where) {
  if (!value.is_array()) {
    throw ConfigError(where + ": expected a list");
  }
  return value;
}

std::string text(const json& value, const std::string& where) {
  if (!value.is_string()) {
    throw ConfigError(where + ": expected a string");
  }
  return value.get<std::string>();
}

// Any non-string element fails with the list's location, not the element's index.
std::vector<std::string> texts(const json& value, const std::string& where) {
  if (!value.is_array()) {
    throw ConfigError(where + ": expected a list of strings");
  }
  std::vector<std::string> result;
  for (const json& item : value) {
    result.push_back(text(item, where));
  }
  return result;
}

std::vector<acl::ScopeValue> scope_values(const json& value, const std::string& where) {
  if (!value.is_array()) {
    throw ConfigError(where + ": expected a list of scope values");
  }
  std::vector<acl::ScopeValue> result;
  for (const json& item : value) {
    // Each element must be an object whose only key, "url", holds a string.
    expect_object(item, {"url"}, where);
    result.push_back(acl::ScopeValue{text(required(item, "url", where), where + " url")});
  }
  return result;
}

// ---- manifests -----------------------------------------------------------------------------------

struct LoadedManifest {
  acl::PermissionManifest manifest;
  std::set<std::string> commands;
};

std::string hyphenated(std::string name) {
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

// Single-command permissions are named "allow-" or "deny-" + the command with hyphens for
// underscores, and hold exactly that one command.
void check_naming(const acl::Permission& permission, const std::string& where) {
  const acl::PermissionCommands& commands = permission.commands;
  // Example: allow holding only "read_file" requires the identifier "allow-read-file"; two
  // commands, or an allow and a deny together, fail whatever the name.
  const bool allows_one = commands.allow.size() == 1 && commands.deny.empty();
  const bool denies_one = commands.deny.size() == 1 && commands.allow.empty();
  const bool named = (allows_one && permission.identifier == "allow-" + hyphenated(commands.allow[0])) ||
                     (denies_one && permission.identifier == "deny-" + hyphenated(commands.deny[0]));
  if (!named) {
    throw ConfigError(where + ": a permission with commands must be named allow-/deny- after its one command");
  }
}

acl::Permission parse_permission(const json& value, const LoadedManifest& loaded, const std::string& where) {
  expect_object(value, {"identifier", "commands", "scope"}, where);
  acl::Permission permission;
  permission.identifier = text(required(value, "identifier", where), where + " identifier");
  const std::string here = where + " \"" + permission.identifier + "\"";

  // Both "commands" and "scope" are optional here; the check below needs at least one of them to
  // yield something.
  if (const auto commands = value.find("commands"); commands != value.end()) {
    expect_object(*commands, {"allow", "deny"}, here + " commands");
    if (const auto allow = commands->find("allow"); allow != commands->end()) {
      permission.commands.allow = texts(*allow, here + " commands.allow");
    }
    if (const auto deny = commands->find("deny"); deny != commands->end()) {
      permission.commands.deny = texts(*deny, here + " commands.deny");
    }
  }
  if (const auto scope = value.find("scope"); scope != value.end()) {
    expect_object(*scope, {"allow", "deny"}, here + " scope");
    // The scope lists are optional values, so a present but empty list still sets them and counts
    // as carrying scope at the check below.
    if (const auto allow = scope->find("allow"); allow != scope->end()) {
      permission.scope.allow = scope_values(*allow, here + " scope.allow");
    }
    if (const auto deny = scope->find("deny"); deny != scope->end()) {
      permission.scope.deny = scope_values(*deny, here + " scope.deny");
    }
  }

  const bool has_commands = !permission.commands.allow.empty() || !permission.commands.deny.empty();
  if (!has_commands && !permission.scope.allow && !permission.scope.deny) {
    throw ConfigError(here + ": names no command and carries no scope");
  }
  // loaded.commands is filled before any permission is parsed, so every command named here must
  // appear in the manifest's "commands" list.
  for (const auto* list : {&permission.commands.allow, &permission.commands.deny}) {
    for (const std::string& command : *list) {
      if (!loaded.commands.contains(command)) {
        throw ConfigError(here + ": names command \"" + command + "\", which the manifest does not declare");
      }
    }
  }
  // Permissions that carry only scope may take any identifier.
  if (has_commands) {
    check_naming(permission, here);
  }
  return permission;
}

LoadedManifest parse_manifest(const json& value, const std::string& where) {
  expect_object(value, {"key", "commands", "default", "permissions"}, where);
  LoadedManifest loaded;
  acl::PermissionManifest& manifest = loaded.manifest;
  manifest.key = text(required(value, "key", where), where + " key");
  // Commands are read before permissions because parse_permission checks each permission against
  // them.
  for (const std::string& command : texts(required(value, "commands", where), where + " commands")) {
    if (!loaded.commands.insert(command).second) {
      throw ConfigError(where + ": command \"" + command + "\" declared twice");
    }
  }
  for (const json& item : list(required(value, "permissions", where), where + " permissions")) {
    acl::Permission permission = parse_permission(item, loaded, where + " permission");
    const std::string name = permission.identifier;
    if (!manifest.permissions.emplace(name, std::move(permission)).second) {
      throw ConfigError(where + ": permission \"" + name + "\" declared twice");
    }
  }
  // The default set always gets the identifier "default"; its members are not looked up here but
  // by Resolver::check_default_sets.
  if (const auto set = value.find("default"); set != value.end()) {
    expect_object(*set, {"description", "permissions"}, where + " default");
    manifest.default_set = acl::PermissionSet{
        "default", text(required(*set, "description", where + " default"), where + " default description"),
        texts(required(*set, "permissions", where + " default"), where + " default permissions")};
  }
  return loaded;
}

std::map<std::string, LoadedManifest> load_manifests(const fs::path& dir) {
  std::map<std::string, LoadedManifest> manifests;
  for (const fs::path& file : json_files(dir)) {
    LoadedManifest loaded = parse_manifest(read_json(file), file.string());
    const std::string key = loaded.manifest.key;
    // Manifests are keyed by their "key" field, not their file name, so two files with the same
    // key fail.
    if (!manifests.emplace(key, std::move(loaded)).second) {
      throw ConfigError(file.string() + ": manifest \"" + key + "\" defined twice");
    }
  }
  return manifests;
}

// ---- capabilities --------------------------------------------------------------------------------

struct Placeholders {
  std::string api_host;
  std::string signin_host;
};

// Replaces $API_HOST and $SIGNIN_HOST; any other "$" is an error rather than a literal.
std::string substitute(std::string_view url, const Placeholders& hosts, const std::string& where) {
  // After "$", the name runs over upper-case letters and underscores; "$API_HOST/v1" becomes the
  // API host followed by "/v1". A "$" followed by anything else gives an empty name and throws, as
  // does a longer name such as "$API_HOSTS". Inserted hosts are not scanned again.
  std::string result;
  std::size_t at = 0;
  while (at < url.size()) {
    if (url[at] != '$') {
      result += url[at++];
      continue;
    }
    std::size_t end = at + 1;
    while (end < url.size() && (std::isupper(static_cast<unsigned char>(url[end])) || url[end] == '_')) {
      ++end;
    }
    const std::string_view name = url.substr(at + 1, end - at - 1);
    if (name == "API_HOST") {
      result += hosts.api_host;
    } else if (name == "SIGNIN_HOST") {
      result += hosts.signin_host;
    } else {
      throw ConfigError(where + ": unknown placeholder \"$" + std::string(name) + "\"");
    }
    at = end;
  }
  return result;
}

// The scope a capability adds to one permission reference, on top of the permission's own.
struct CapabilityEntry {
  std::string identifier;
  acl::UrlScope scope;
};

struct Capability {
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::vector<CapabilityEntry> entries;
};

Capability parse_capability(const json& value, const Placeholders& hosts, const std::string& where) {
  expect_object(value, {"identifier", "description", "local", "windows", "webviews", "permissions"}, where);
  // The identifier must be a string but is not kept.
  text(required(value, "identifier", where), where + " identifier");
  const json& local = required(value, "local", where);
  // Remote capabilities would need URL patterns for the pages they admit; the program has none.
  if (!local.is_boolean() || !local.get<bool>()) {
    throw ConfigError(where + ": only local capabilities are supported (\"local\": true)");
  }
  Capability capability;
  // "windows" is required but may be an empty list when "webviews" names at least one.
  capability.windows = texts(required(value, "windows", where), where + " windows");
  if (const auto webviews = value.find("webviews"); webviews != value.end()) {
    capability.webviews = texts(*webviews, where + " webviews");
  }
  if (capability.windows.empty() && capability.webviews.empty()) {
    throw ConfigError(where + ": names no window and no web view");
  }
  for (const json& item : list(required(value, "permissions", where), where + " permissions")) {
    CapabilityEntry entry;
    // A plain string names a permission with no extra scope; an object may add allow and deny URL
    // lists, and only these get their placeholders substituted.
    if (item.is_string()) {
      entry.identifier = item.get<std::string>();
    } else {
      expect_object(item, {"identifier", "allow", "deny"}, where + " permission");
      entry.identifier = text(required(item, "identifier", where), where + " permission identifier");
      const std::string here = where + " \"" + entry.identifier + "\"";
      for (const auto& [field, target] : {std::pair{"allow", &entry.scope.allow}, std::pair{"deny", &entry.scope.deny}}) {
        if (const auto values = item.find(field); values != item.end()) {
          for (const acl::ScopeValue& scope_value : scope_values(*values, here + " " + field)) {
            target->push_back(acl::ScopeValue{substitute(scope_value.url, hosts, here)});
          }
        }
      }
    }
    capability.entries.push_back(std::move(entry));
  }
  return capability;
}

// ---- resolution ----------------------------------------------------------------------------------

struct ResolvedPermission {
  // The pointer refers into the manifests map the Resolver was built on, which must outlive every
  // ResolvedPermission.
  std::string plugin;
  const acl::Permission* permission;
};

// Holds references to the loaded manifests and the output tables; next_scope_id_ persists across
// resolve calls, so scope ids stay unique over all capabilities and follow the order they are
// resolved in.
class Resolver {
 public:
  Resolver(const std::map<std::string, LoadedManifest>& manifests, acl::PermissionTables& tables)
      : manifests_(manifests), tables_(tables) {}

  void resolve(const Capability& capability) {
    // Each entry is expanded to concrete permissions first, and the entry's scope then applies to
    // each of them.
    for (const CapabilityEntry& entry : capability.entries) {
      std::vector<ResolvedPermission> permissions;
      expand(entry.identifier, permissions, 0);
      for (const ResolvedPermission& resolved : permissions) {
        apply(resolved, entry.scope, capability);
      }
    }
  }

  // Resolves every default set once, so a dangling entry fails even where nothing grants it.
  void check_default_sets() const {
    for (const auto& [key, loaded] : manifests_) {
      if (loaded.manifest.default_set) {
        std::vector<ResolvedPermission> ignored;
        expand(key + ":default", ignored, 0);
      }
    }
  }

 private:
  static std::string plugin_of(const std::string& manifest_key) {
    return manifest_key.starts_with(kCorePrefix) ? manifest_key.substr(kCorePrefix.size()) : manifest_key;
  }

  // "core:window:default" names the set "default" of the manifest "core:window".
  void expand(const std::string& identifier, std::vector<ResolvedPermission>& out, int depth) const {
    if (depth > kMaxSetNesting) {
      throw ConfigError("permission sets nest too deeply (a cycle?) at \"" + identifier + "\"");
    }
    // Splitting at the last colon lets manifest keys hold colons themselves; identifiers with no
    // colon, or with nothing before or after the last one, are rejected.
    const std::size_t colon = identifier.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == identifier.size()) {
      throw ConfigError("malformed permission identifier \"" + identifier + "\"");
    }
    const std::string key = identifier.substr(0, colon);
    const std::string name = identifier.substr(colon + 1);
    const auto manifest = manifests_.find(key);
    if (manifest == manifests_.end()) {
      throw ConfigError("unknown permission \"" + identifier + "\": no manifest \"" + key + "\"");
    }
    const acl::PermissionManifest& found = manifest->second.manifest;
    if (name == "default") {
      if (!found.default_set) {
        throw ConfigError("unknown permission \"" + identifier + "\": the manifest has no default set");
      }
      for (const std::string& member : found.default_set->permissions) {
        // A member without a colon names a permission of the same manifest, so "allow-close" in
        // "core:window" becomes "core:window:allow-close"; a member with a colon is a full
        // identifier and may reach another manifest or its default set.
        expand(member.find(':') == std::string::npos ? key + ":" + member : member, out, depth + 1);
      }
      return;
    }
    const auto permission = found.permissions.find(name);
    if (permission == found.permissions.end()) {
      throw ConfigError("unknown permission \"" + identifier + "\"");
    }
    // Duplicates are kept: a permission reached twice is applied twice.
    out.push_back(ResolvedPermission{plugin_of(key), &permission->second});
  }

  void apply(const ResolvedPermission& resolved, const acl::UrlScope& entry_scope, const Capability& capability) {
    const acl::Permission& permission = *resolved.permission;
    acl::UrlScope scope;
    // The permission's own scope comes first and the entry's is appended, so a permission allowing
    // one URL, granted by an entry allowing another, yields a scope allowing both.
    if (permission.scope.allow) {
      scope.allow = *permission.scope.allow;
    }
    if (permission.scope.deny) {
      scope.deny = *permission.scope.deny;
    }
    scope.allow.insert(scope.allow.end(), entry_scope.allow.begin(), entry_scope.allow.end());
    scope.deny.insert(scope.deny.end(), entry_scope.deny.begin(), entry_scope.deny.end());
    const bool scoped = !scope.allow.empty() || !scope.deny.empty();

    // A permission without commands widens or narrows the plugin as a whole.
    if (permission.commands.allow.empty() && permission.commands.deny.empty()) {
      // A command-less permission whose merged scope is empty has no effect; otherwise its URLs
      // accumulate in the plugin's global scope, which is not tied to any capability's windows.
      if (scoped) {
        acl::UrlScope& global = tables_.global_scopes[resolved.plugin];
        global.allow.insert(global.allow.end(), scope.allow.begin(), scope.allow.end());
        global.deny.insert(global.deny.end(), scope.deny.begin(), scope.deny.end());
      }
      return;
    }
    // Every command receives its own copy of the merged scope under a separate id.
    for (const std::string& command : permission.commands.allow) {
      add(tables_.allowed_commands, resolved.plugin, command, scoped ? &scope : nullptr, capability);
    }
    for (const std::string& command : permission.commands.deny) {
      add(tables_.denied_commands, resolved.plugin, command, scoped ? &scope : nullptr, capability);
    }
  }

  // Every scoped grant gets a scope of its own, numbered in the order of resolution.
  void add(acl::CommandGrants& grants, const std::string& plugin, const std::string& command,
           const acl::UrlScope* scope, const Capability& capability) {
    // The grant is bound to the capability's windows and web views, with local execution only.
    acl::CommandGrant grant{acl::ExecutionContext::Local, capability.windows, capability.webviews, std::nullopt};
    if (scope != nullptr) {
      grant.scope_id = next_scope_id_;
      tables_.command_scopes.emplace(next_scope_id_, *scope);
      ++next_scope_id_;
    }
    // Grants are keyed "plugin:<plugin>|<command>", e.g. "plugin:window|close"; repeated grants
    // for one key are appended, not merged.
    grants["plugin:" + plugin + "|" + command].push_back(std::move(grant));
  }

  const std::map<std::string, LoadedManifest>& manifests_;
  acl::PermissionTables& tables_;
  std::uint64_t next_scope_id_ = 1;
};

// ---- writing -------------------------------------------------------------------------------------

std::string literal(std::string_view value) {
  // Quotes and backslashes are escaped; control and non-ASCII bytes become three-digit octal
  // escapes, which keep UTF-8 byte for byte and, unlike hex escapes, cannot swallow a following
  // digit.
  std::string out = "\"";
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string names(const std::vector<std::string>& values) {
  // Produces a braced list that fits the generated Names parameter; an empty vector gives "{}".
  std::string out = "{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    out += (i == 0 ? "" : ", ") + literal(values[i]);
  }
  return out + "}";
}

std::string urls(const std::vector<acl::ScopeValue>& values) {
  std::vector<std::string> texts;
  for (const acl::ScopeValue& value : values) {
    texts.push_back(value.url);
  }
  return "scope_values(" + names(texts) + ")";
}

void write_grants(std::ostream& out, const char* table, const acl::CommandGrants& grants) {
  // One add_grant call per grant, in key order and, within a key, in the order the grants were
  // added.
  for (const auto& [key, list] : grants) {
    for (const acl::CommandGrant& grant : list) {
      out << "  add_grant(tables." << table << ", " << literal(key) << ", " << names(grant.windows) << ", "
          << names(grant.webviews) << ", "
          << (grant.scope_id ? "std::uint64_t{" + std::to_string(*grant.scope_id) + "}" : "std::nullopt") << ");\n";
    }
  }
}

// The helpers take lists of string literals, which keeps the long routine quick to compile.
constexpr std::string_view kPreamble = R"(// Generated by resolve_acl from config/ when the program is built; edit config/ instead.
#include "framework/acl/build_permission_tables.hpp"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::framework::acl {
namespace {

using Names = std::initializer_list<std::string_view>;

std::vector<std::string> strings(Names names) { return {names.begin(), names.end()}; }

std::vector<ScopeValue> scope_values(Names urls) {
  std::vector<ScopeValue> values;
  for (const std::string_view url : urls) {
    values.push_back(ScopeValue{std::string(url)});
  }
  return values;
}

PermissionManifest& add_manifest(PermissionTables& tables, std::string_view key) {
  PermissionManifest& manifest = tables.manifests[std::string(key)];
  manifest.key = key;
  return manifest;
}

Permission& add_permission(PermissionManifest& manifest, std::string_view name, Names allow, Names deny) {
  Permission& permission = manifest.permissions[std::string(name)];
  permission.identifier = name;
  permission.commands = PermissionCommands{strings(allow), strings(deny)};
  return permission;
}

void add_grant(CommandGrants& grants, std::string_view key, Names windows, Names webviews,
               std::optional<std::uint64_t> scope_id) {
  grants[std::string(key)].push_back(
      CommandGrant{ExecutionContext::Local, strings(windows), strings(webviews), scope_id});
}

}  // namespace

PermissionTables build_permission_tables() {
  PermissionTables tables;
)";

std::string generate(const acl::PermissionTables& tables) {
  std::ostringstream out;
  out << kPreamble;
  // Each manifest is emitted with its default set and permissions; a permission with a scope is
  // wrapped in a block that binds the returned reference so the scope lines can assign to it.
  for (const auto& [key, manifest] : tables.manifests) {
    out << "  {\n"
        << "    PermissionManifest& manifest = add_manifest(tables, " << literal(key) << ");\n";
    if (manifest.default_set) {
      out << "    manifest.default_set = PermissionSet{" << literal(manifest.default_set->identifier) << ", "
          << literal(manifest.default_set->description) << ", strings(" << names(manifest.default_set->permissions)
          << ")};\n";
    }
    for (const auto& [name, permission] : manifest.permissions) {
      // A scope counts as present when its optional is set, even if the list inside is empty.
      const bool scoped = permission.scope.allow || permission.scope.deny;
      out << "    " << (scoped ? "{\n      Permission& permission = " : "") << "add_permission(manifest, "
          << literal(name) << ", " << names(permission.commands.allow) << ", " << names(permission.commands.deny)
          << ");\n";
      if (permission.scope.allow) {
        out << "      permission.scope.allow = " << urls(*permission.scope.allow) << ";\n";
      }
      if (permission.scope.deny) {
        out << "      permission.scope.deny = " << urls(*permission.scope.deny) << ";\n";
      }
      if (scoped) {
        out << "    }\n";
      }
    }
    out << "  }\n";
  }
  write_grants(out, "allowed_commands", tables.allowed_commands);
  write_grants(out, "denied_commands", tables.denied_commands);
  for (const auto& [id, scope] : tables.command_scopes) {
    out << "  tables.command_scopes.emplace(std::uint64_t{" << id << "}, UrlScope{" << urls(scope.allow) << ", "
        << urls(scope.deny) << "});\n";
  }
  for (const auto& [plugin, scope] : tables.global_scopes) {
    out << "  tables.global_scopes.emplace(" << literal(plugin) << ", UrlScope{" << urls(scope.allow) << ", "
        << urls(scope.deny) << "});\n";
  }
  // Closes the function and both namespaces the preamble opened.
  out << "  return tables;\n}\n\n}  // namespace velmora::framework::acl\n";
  return out.str();
}

// Written beside the target and renamed over it, so a failed run never leaves a partial source.
void write_file(const fs::path& path, const std::string& content) {
  const fs::path partial = path.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) {
      throw ConfigError("cannot write " + partial.string());
    }
  }
  // std::filesystem::rename replaces an existing target; on failure it throws, which main reports
  // like a ConfigError.
  fs::rename(partial, path);
}

// host[:port], the form the build settings take; anything else would bend the URL patterns.
void check_host(std::string_view host, const char* what) {
  const auto is_name_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'; };
  const auto is_digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  // Only the first colon splits host from port, so a second colon lands in the port and fails the
  // digit check; an empty name or port also fails.
  const std::size_t colon = host.find(':');
  const std::string_view name = host.substr(0, colon);
  bool valid = !name.empty() && std::all_of(name.begin(), name.end(), is_name_char);
  if (colon != std::string_view::npos) {
    const std::string_view port = host.substr(colon + 1);
    valid = valid && !port.empty() && std::all_of(port.begin(), port.end(), is_digit);
  }
  if (!valid) {
    throw ConfigError(std::string(what) + " must be host[:port], got \"" + std::string(host) + "\"");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A wrong argument count exits with 2, apart from the 1 of a configuration error.
  if (argc != 5) {
    std::cerr << "usage: resolve_acl <config-dir> <api-host> <signin-host> <output.cpp>\n";
    return 2;
  }
  try {
    const fs::path config = argv[1];
    const Placeholders hosts{argv[2], argv[3]};
    check_host(hosts.api_host, "the API host");
    check_host(hosts.signin_host, "the sign-in host");

    const std::map<std::string, LoadedManifest> manifests = load_manifests(config / "manifests");
    acl::PermissionTables tables;
    // Every manifest goes into the output, whether or not any capability grants from it.
    for (const auto& [key, loaded] : manifests) {
      tables.manifests.emplace(key, loaded.manifest);
    }
    Resolver resolver(manifests, tables);
    // Default sets are checked before any capability is resolved.
    resolver.check_default_sets();
    for (const fs::path& file : json_files(config / "capabilities")) {
      resolver.resolve(parse_capability(read_json(file), hosts, file.string()));
    }
    // The output is written only after every manifest and capability has resolved, so an error
    // leaves any earlier output as it was.
    write_file(argv[4], generate(tables));
  } catch (const std::exception& error) {
    std::cerr << "resolve_acl: error: " << error.what() << '\n';
    return 1;
  }
  return 0;
}

// Decides, for every bridge invocation, whether a grant admits it and which scopes come with it.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "framework/acl/types.hpp"

namespace velmora::framework::acl {

// Where the invoking page came from, as the host determined it (never as the page claims).
enum class Origin { Local, Remote };

// The grant that admitted a call. The pointers refer into the checker's tables and live as long
// as the checker.
struct ResolvedAccess {
  const CommandGrant* grant = nullptr;
  const UrlScope* command_scope = nullptr;  // the grant's command scope; null when it has none
  const UrlScope* global_scope = nullptr;   // the plugin's global scope; null when it has none
};

class PermissionChecker {
 public:
  explicit PermissionChecker(PermissionTables tables);

  // Admits `key` ("plugin:" + plugin + "|" + command) for the given window, web view and origin,
  // or answers the refusal text "Command " + key + " not allowed by ACL". A matching denial
  // outweighs any grant; a grant admits only pages of the local origin.
  std::variant<ResolvedAccess, std::string> check(std::string_view key, std::string_view window_label,
                                                  std::string_view webview_label, Origin origin) const;

  const PermissionTables& tables() const { return tables_; }

 private:
  PermissionTables tables_;
};

}  // namespace velmora::framework::acl

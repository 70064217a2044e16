/*
 * Admits a URL to open when a glob of an allow entry matches it and none of a deny entry does; the
 * refusal text names the URL.
 */
#include "plugins/opener/open_scope.hpp"

#include <algorithm>

#include "plugins/opener/url_glob.hpp"

namespace velmora::plugins::opener {
namespace {

bool any_matches(const std::vector<framework::acl::ScopeValue>& entries, const std::string& url) {
  return std::ranges::any_of(entries, [&](const auto& entry) { return glob_matches(entry.url, url); });
}

}  // namespace

bool scope_admits(const framework::acl::UrlScope* scope, const std::string& url,
                  const std::optional<std::string>& with) {
  // With no scope, or with a handler named by `with`, nothing is admitted.
  if (!scope || with) return false;
  return any_matches(scope->allow, url) && !any_matches(scope->deny, url);
}

std::string open_refusal(const std::string& url) { return "Not allowed to open url " + url; }

}  // namespace velmora::plugins::opener

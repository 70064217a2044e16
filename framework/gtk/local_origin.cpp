/*
 * Classifies addresses as the local origin or not, and maps configured page paths onto that
 * origin.
 */
#include "framework/gtk/local_origin.hpp"

#include "framework/gtk/glib_handles.hpp"

namespace velmora::framework::gtk {

acl::Origin origin_of(const char* uri) {
  if (uri == nullptr) return acl::Origin::Remote;
  const GUriPtr parsed(g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr));
  if (!parsed) return acl::Origin::Remote;
  const char* host = g_uri_get_host(parsed.get());
  // The scheme must match exactly, while the host is compared without regard to case. Any port or
  // user info makes the address Remote, even with the right host.
  const bool local = g_uri_get_scheme(parsed.get()) == kLocalScheme && host != nullptr &&
                     g_ascii_strcasecmp(host, "localhost") == 0 && g_uri_get_port(parsed.get()) == -1 &&
                     g_uri_get_userinfo(parsed.get()) == nullptr;
  return local ? acl::Origin::Local : acl::Origin::Remote;
}

std::string local_url(std::string_view page) {
  while (page.starts_with('/')) page.remove_prefix(1);
  // The entry page is the origin's root.
  if (page == "index.html") page = {};
  return std::string(kLocalRoot) + std::string(page);
}

}  // namespace velmora::framework::gtk

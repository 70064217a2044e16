/*
 * Checks which URIs origin_of treats as the app's own. Only the velmora scheme with host
 * localhost, in any letter case, and no user part or port counts as Local. Other schemes,
 * look-alike hosts, the opaque form without "//", text that is not a URI, an empty string and a
 * null pointer all count as Remote. It also checks that local_url maps the entry page, with or
 * without a leading slash, and an empty path to the root.
 */
#include "framework/gtk/local_origin.hpp"

#include <gtest/gtest.h>

namespace velmora::framework::gtk {
namespace {

using acl::Origin;

// A path, query or fragment after the host does not change the origin.
TEST(LocalOrigin, OnlyTheLocalOriginItselfIsLocal) {
  const struct {
    const char* uri;
    Origin origin;
  } cases[] = {
      {"velmora://localhost/", Origin::Local},
      {"velmora://localhost/sleep/3/edit?x=1#top", Origin::Local},
      {"velmora://LOCALHOST/", Origin::Local},
      {"velmora://localhost.evil.example/", Origin::Remote},
      {"velmora://evil.example/", Origin::Remote},
      {"velmora://user@localhost/", Origin::Remote},
      {"velmora://localhost:8080/", Origin::Remote},
      {"http://localhost/", Origin::Remote},
      {"https://localhost/", Origin::Remote},
      {"http://127.0.0.1:4000/", Origin::Remote},
      {"about:blank", Origin::Remote},
      {"velmora:localhost", Origin::Remote},
      {"not a uri", Origin::Remote},
      {"", Origin::Remote},
      {nullptr, Origin::Remote},
  };
  for (const auto& c : cases) {
    // A null URI is shown as "(null)" in the failure message rather than being streamed.
    EXPECT_EQ(origin_of(c.uri), c.origin) << (c.uri ? c.uri : "(null)");
  }
}

TEST(LocalOrigin, TheEntryPageOpensAsTheRoot) {
  EXPECT_EQ(local_url("index.html"), "velmora://localhost/");
  EXPECT_EQ(local_url("/index.html"), "velmora://localhost/");
  EXPECT_EQ(local_url("sleep/new"), "velmora://localhost/sleep/new");
  EXPECT_EQ(local_url(""), "velmora://localhost/");
}

}  // namespace
}  // namespace velmora::framework::gtk

// Loading the cookie file, which may be torn or edited by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "plugins/http/cookie_jar.hpp"
#include "tests/cpp/support/temporary_folder.hpp"

namespace velmora::plugins::http {
namespace {

const std::filesystem::path kDamaged = std::filesystem::path(VELMORA_HTTP_FIXTURES) / "damaged.cookies";

std::string cookie(const std::string& name, const std::string& value) {
  return "api.velmora.example\tFALSE\t/\tTRUE\t0\t" + name + "\t" + value + "\n";
}

TEST(CookieJar, ADamagedLineCostsOnlyItself) {
  CookieJar jar;
  jar.load(kDamaged);
  const std::string text = jar.netscape_text();
  // The line after the one with a NUL byte and the one after a jar command word are kept.
  EXPECT_NE(text.find(cookie("before", "1")), std::string::npos) << text;
  EXPECT_NE(text.find(cookie("after", "3")), std::string::npos) << text;
  EXPECT_NE(text.find(cookie("last", "4")), std::string::npos) << text;
  EXPECT_EQ(text.find("dam"), std::string::npos) << text;
  EXPECT_EQ(text.find("\ttor"), std::string::npos) << text;
}

TEST(CookieJar, WritesNoCookieThatWouldReadBackAsAnother) {
  // As libcurl lists them, the cookie for the empty domain would read back as one for "FALSE", the
  // one for "#x" as a comment, the one for " .x" as one for "x", and the one with an empty path
  // with the path "/".
  CookieJar jar;
  jar.load(kDamaged);
  EXPECT_EQ(jar.netscape_text().find("unreadable"), std::string::npos) << jar.netscape_text();
}

TEST(CookieJar, WhatItWritesLoadsAgainUnchanged) {
  CookieJar jar;
  jar.load(kDamaged);
  const std::string text = jar.netscape_text();
  const testing::TemporaryFolder folder("velmora-cookie-jar-test-");
  const auto saved = folder.path() / "cookies";
  std::ofstream(saved, std::ios::binary) << text;
  CookieJar again;
  again.load(saved);
  EXPECT_EQ(again.netscape_text(), text);
}

TEST(CookieJar, AMissingFileAddsNoCookie) {
  CookieJar jar;
  jar.load(kDamaged.parent_path() / "missing.cookies");
  EXPECT_EQ(jar.netscape_text(), "# Netscape HTTP Cookie File\n");
}

}  // namespace
}  // namespace velmora::plugins::http

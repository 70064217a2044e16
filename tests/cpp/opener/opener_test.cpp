// The opener: its globs, its scope and the hand-off of admitted URLs to the desktop's default
// handler, which here is a recording program installed in a private XDG environment.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/app.hpp"
#include "plugins/opener/opener.hpp"
#include "plugins/opener/url_glob.hpp"
#include "tests/cpp/support/recording_reply.hpp"
#include "tests/cpp/support/temporary_folder.hpp"
#include "tests/cpp/support/test_app.hpp"

namespace velmora::plugins::opener {
namespace {

using framework::acl::ScopeValue;
using framework::acl::UrlScope;
using nlohmann::json;
using testing::RecordedReply;

TEST(UrlGlob, StarStandsForAnyRunOverTheWholeText) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  for (const auto& c : {Case{"https://*", "https://example.com/a/b?c#d", true}, Case{"https://*", "https://", true},
                        Case{"https://*", "http://example.com/", false}, Case{"https://*", " https://x", false},
                        Case{"mailto:*", "mailto:someone@example.com", true}, Case{"mailto:*", "MAILTO:x", false},
                        Case{"*.example.com/*", "a.b.example.com/x", true}, Case{"a*b*c", "abc", true},
                        Case{"a*b*c", "aXbYbZc", true}, Case{"a*b*c", "aXbYcZ", false}, Case{"", "", true},
                        Case{"", "x", false}, Case{"*", "", true}, Case{"tel:*", "javascript:tel:1", false}}) {
    EXPECT_EQ(glob_matches(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// A recording default handler for https and mailto, in XDG folders of the test's own.
class RecordingDesktop {
 public:
  RecordingDesktop() {
    std::filesystem::create_directories(root_ / "data" / "applications");
    std::filesystem::create_directories(root_ / "config");
    const auto recorder = root_ / "recorder";
    std::ofstream(recorder) << "#!/bin/sh\nfor arg in \"$@\"; do printf '%s\\n' \"$arg\"; done >> \"" << log().string()
                            << "\"\n";
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    std::ofstream(root_ / "data" / "applications" / "velmora-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << recorder.string()
        << " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/mailto;\nNoDisplay=true\n";
    std::ofstream(root_ / "config" / "mimeapps.list") << "[Default Applications]\n"
                                                         "x-scheme-handler/https=velmora-recorder.desktop\n"
                                                         "x-scheme-handler/mailto=velmora-recorder.desktop\n";
    // GIO reads these once, at its first use in the process.
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (root_ / "config").c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
  }
  std::filesystem::path log() const { return root_ / "opened.log"; }

  // The arguments the handler was started with so far, one a line.
  std::string opened() const {
    std::stringstream text;
    text << std::ifstream(log()).rdbuf();
    return text.str();
  }

  // Waits until the handler has recorded `lines` arguments.
  std::string wait_for_lines(std::size_t lines) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      const std::string text = opened();
      if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines ||
          std::chrono::steady_clock::now() > deadline) {
        return text;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  const testing::TemporaryFolder folder_{"velmora-opener-"};
  const std::filesystem::path root_ = folder_.path();
};

class OpenUrl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { desktop_.emplace(); }
  static void TearDownTestSuite() { desktop_.reset(); }

  OpenUrl() : plugin_(init()), app_(testing::make_test_app({plugin_})) {}

  RecordedReply call(json args) {
    auto [resolver, sink] = testing::recording_resolver();
    framework::Invoke invoke{"open_url", std::move(args), resolver, app_.handle(), framework::CallScopes{nullptr, &scope_},
                             "main", "main", std::make_shared<framework::PageLifetime>()};
    EXPECT_TRUE(plugin_.handler(invoke));
    auto replies = sink->wait_for(1, std::chrono::seconds(20));
    return replies.empty() ? RecordedReply{RecordedReply::Kind::Rejection, "(no answer)", {}} : replies.front();
  }

  // The opener's global scope as the permission set carries it.
  const UrlScope scope_{{ScopeValue{"mailto:*"}, ScopeValue{"tel:*"}, ScopeValue{"http://*"}, ScopeValue{"https://*"}},
                        {}};
  static inline std::optional<RecordingDesktop> desktop_;
  framework::Plugin plugin_;
  framework::App app_;
};

TEST_F(OpenUrl, HandsAdmittedUrlsToTheDefaultHandlerAsOneArgumentEach) {
  // Characters a shell would act on arrive untouched: no shell stands between.
  const std::string tricky = "https://example.com/a?b=1&c=$(touch /tmp/velmora-opener-pwned);d=`x` 'e'";
  const std::string mail = "mailto:someone@example.com?subject=Sleep%20log";
  EXPECT_EQ(call({{"url", "https://example.com/verify?code=ABCD-1234"}}).text, "null");
  EXPECT_EQ(call({{"url", tricky}}).text, "null");
  EXPECT_EQ(call({{"url", mail}, {"with", nullptr}}).text, "null");
  // Each URL goes to a handler process of its own, so they may be recorded in any order.
  EXPECT_THAT(lines_of(desktop_->wait_for_lines(3)),
              ::testing::UnorderedElementsAre("https://example.com/verify?code=ABCD-1234", tricky, mail));
  EXPECT_FALSE(std::filesystem::exists("/tmp/velmora-opener-pwned"));
}

TEST_F(OpenUrl, RefusesWhatTheScopeDoesNotAdmitAndOpensNothing) {
  const std::string before = desktop_->opened();
  const std::vector<std::string> refused_urls = {"file:///etc/passwd", "javascript:alert(1)", "data:text/html,<b>x</b>",
                                                 " https://example.com/", "HTTPS://example.com/", "ftp://example.com/",
                                                 ""};
  for (const auto& url : refused_urls) {
    const auto refused = call({{"url", url}});
    EXPECT_EQ(refused.kind, RecordedReply::Kind::Rejection) << url;
    EXPECT_EQ(refused.text, "Not allowed to open url " + url);
  }
  // No entry names an application, so none admits a call that names one.
  EXPECT_EQ(call({{"url", "https://example.com/with"}, {"with", "firefox"}}).text,
            "Not allowed to open url https://example.com/with");

  // Anything handed over before this admitted URL would be recorded by the time it is.
  EXPECT_EQ(call({{"url", "https://example.com/after"}}).text, "null");
  const std::size_t lines = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
  EXPECT_EQ(desktop_->wait_for_lines(lines), before + "https://example.com/after\n");
}

// The reader's texts themselves are the framework's (command_args_test).
TEST_F(OpenUrl, UnreadableArgumentsGetTheHostsTexts) {
  EXPECT_EQ(call(json::object()).text, "invalid args `url` for command `open_url`: command open_url missing required key url");
  EXPECT_EQ(call({{"url", "https://example.com/"}, {"with", true}}).text,
            "invalid args `with` for command `open_url`: invalid type: boolean `true`, expected a string");
}

TEST(OpenerPlugin, IsNamedOpenerAndInstallsItsPageScript) {
  const auto plugin = init();
  EXPECT_EQ(plugin.name, "opener");
  ASSERT_EQ(plugin.page_scripts.size(), 1u);
  EXPECT_NE(plugin.page_scripts[0].find("plugin:opener|open_url"), std::string::npos);
}

}  // namespace
}  // namespace velmora::plugins::opener

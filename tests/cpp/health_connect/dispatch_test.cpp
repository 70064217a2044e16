// The plugin object, the backend's registration and the command handler's matching of names.
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "tests/cpp/health_connect/plugin_calls.hpp"

namespace velmora::health_connect {
namespace {

using velmora::testing::RecordedReply;

// init() must give a plugin named "health-connect" with a command handler and a setup hook, and
// with no page scripts.
TEST(Plugin, HoldsItsNameHandlerAndSetupHookOnly) {
  const framework::Plugin plugin = init();
  EXPECT_EQ(plugin.name, "health-connect");
  EXPECT_TRUE(plugin.handler);
  EXPECT_TRUE(plugin.setup);
  EXPECT_TRUE(plugin.page_scripts.empty());
}

// plugin_app() is one static application for the whole test program, built with init(), so its
// setup hook has already put a HealthConnect into the application's state. Eight threads then look
// the backend up at once, and each must get that same object back.
TEST(Plugin, SetupRegistersOneBackendFoundFromEveryThread) {
  const framework::AppHandle app = test::plugin_app().handle();
  HealthConnect* registered = app.state().try_get<HealthConnect>();
  ASSERT_NE(registered, nullptr);
  // A second HealthConnect offered to the state must be turned away, so the one found below is
  // still the one that setup registered.
  EXPECT_FALSE(app.state().manage(HealthConnect{}));

  std::vector<HealthConnect*> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, so the vector needs no lock. It is read only after every
  // thread has been joined.
  for (auto& slot : seen) threads.emplace_back([&app, &slot] { slot = &health_connect(app); });
  for (auto& thread : threads) thread.join();
  for (HealthConnect* backend : seen) EXPECT_EQ(backend, registered);
}

// Each parameter is a command name that is close to a real one but not equal to it.
class NotACommand : public ::testing::TestWithParam<std::string> {};

// The handler must return false and must leave the resolver unanswered, so that the host can pass
// the call on elsewhere.
TEST_P(NotACommand, IsLeftToTheHostUnanswered) {
  const test::PluginCall call = test::call_plugin(GetParam(), "{}");
  EXPECT_FALSE(call.handled);
  EXPECT_FALSE(call.resolver.answered());
}

// The last name is built with an explicit length of 13, which keeps the NUL after the 12 letters
// of "availability". A plain literal would stop at the NUL and match the real command.
INSTANTIATE_TEST_SUITE_P(Names, NotACommand,
                         ::testing::Values("Availability", "availability ", " availability", "", "availabilit",
                                           "read_sleep_session", "set_background_syn", "SET_SYNC_CONFIG",
                                           "health-connect|availability", std::string("availability\0", 13)));

// One call's command name, its arguments as JSON text, and the exact text expected in its single
// reply.
struct Expected {
  const char* command;
  const char* args;
  const char* answer;
};

// The two names have the same length; each must start its own command, which names itself in
// its missing-key rejection.
TEST(Handler, StartsTheCommandThatIsNamed) {
  // With "{}" as arguments, each command rejects its first required key, and the reply shows which
  // command ran.
  const Expected cases[] = {
      {"read_sleep_sessions", "{}",
       "invalid args `start` for command `read_sleep_sessions`: command read_sleep_sessions missing required key "
       "start"},
      {"set_background_sync", "{}",
       "invalid args `enabled` for command `set_background_sync`: command set_background_sync missing required key "
       "enabled"},
  };
  for (const Expected& c : cases) {
    const test::PluginCall call = test::call_plugin(c.command, c.args);
    EXPECT_TRUE(call.handled) << c.command;
    // Exactly one reply is expected; a missing reply or a second one fails the size check.
    const auto replies = call.reply->wait_for();
    ASSERT_EQ(replies.size(), 1u) << c.command;
    EXPECT_EQ(replies.front().text, c.answer);
  }
}

// 8 callers each make 125 calls, 1000 in all. The calls cycle through seven kinds, one of which is
// a refusal, so good answers and rejections overlap in time.
TEST(Handler, AnswersEveryOneOfManyConcurrentCallsOnce) {
  // Every good answer is the non-Android one: status not_android, nothing granted, no sessions, ok
  // false and enabled false.
  const std::vector<Expected> kinds = {
      {"availability", "{}", R"({"status":"not_android"})"},
      {"request_health_permissions", R"({"background":true})", R"({"granted":false})"},
      {"read_sleep_sessions", R"({"start":"","end":""})", R"({"sessions":[]})"},
      {"set_sync_config",
       R"({"config":{"apiBase":"","idToken":"","refreshToken":"","tokenEndpoint":"","clientId":"","days":7}})",
       R"({"ok":false})"},
      {"set_background_sync", R"({"enabled":true})", R"({"enabled":false})"},
      {"run_background_sync_now", "{}", R"({"ok":false})"},
      {"set_background_sync", "{}",
       "invalid args `enabled` for command `set_background_sync`: command set_background_sync missing required key "
       "enabled"},
  };
  constexpr int kCallers = 8;
  constexpr int kCallsEach = 125;
  test::plugin_app();  // built before the callers start

  std::vector<std::vector<test::PluginCall>> calls(kCallers);
  // Every caller waits at the latch until all eight have arrived, so the calls really run at the
  // same time.
  std::latch start(kCallers);
  std::vector<std::thread> callers;
  for (int caller = 0; caller < kCallers; ++caller) {
    callers.emplace_back([&, caller] {
      start.arrive_and_wait();
      for (int i = 0; i < kCallsEach; ++i) {
        // The index caller·125+i picks the kind modulo 7. For example, caller 0 with i 0 gives
        // availability, and caller 1 with i 0 gives 125 % 7 = 6, the refused set_background_sync.
        // Each caller therefore starts at a different point in the cycle.
        const Expected& kind = kinds[static_cast<std::size_t>(caller * kCallsEach + i) % kinds.size()];
        // Each caller pushes only into its own vector, so the outer vector is never written
        // concurrently.
        calls[static_cast<std::size_t>(caller)].push_back(test::call_plugin(kind.command, kind.args));
      }
    });
  }
  for (auto& caller : callers) caller.join();

  for (int caller = 0; caller < kCallers; ++caller) {
    for (int i = 0; i < kCallsEach; ++i) {
      // The same formula picks the kind again, so each recorded call is checked against what it
      // was sent.
      const Expected& kind = kinds[static_cast<std::size_t>(caller * kCallsEach + i) % kinds.size()];
      const test::PluginCall& call = calls[static_cast<std::size_t>(caller)][static_cast<std::size_t>(i)];
      ASSERT_TRUE(call.handled);
      // Replies are checked only after every caller has joined, so any late duplicate answer would
      // already show in the count.
      const auto replies = call.reply->wait_for();
      ASSERT_EQ(replies.size(), 1u) << kind.command;
      EXPECT_EQ(replies.front().text, kind.answer);
    }
  }
}

}  // namespace
}  // namespace velmora::health_connect

// The seven commands end to end through the command handler: the desktop answers and the
// rejection texts of arguments that cannot be read.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "plugins/health-connect/src/commands.hpp"
#include "tests/cpp/health_connect/plugin_calls.hpp"

namespace velmora::health_connect {
namespace {

using velmora::testing::RecordedReply;

// The arguments of a call: JSON text, or raw bytes when `json` is null.
struct Case {
  // Also the gtest parameter name, so every name here uses only letters and underscores.
  const char* name;
  const char* command;
  const char* json;
  // Whether the reply is a JSON answer or a rejection.
  RecordedReply::Kind kind;
  // The reply's exact text: serialised JSON, so key order and spacing count, or the rejection
  // message.
  std::string text;
};

// Lets gtest show the case name on failure.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The three bytes are arbitrary, since no command reads a bytes payload. Every JSON text here
// parses, as nlohmann::json::parse throws on text that does not.
framework::InvokeArgs args_of(const Case& c) {
  if (c.json == nullptr) return framework::Bytes{1, 2, 3};
  return nlohmann::json::parse(c.json);
}

class Command : public ::testing::TestWithParam<Case> {};

// handled says the handler knows the command. A list of exactly one reply shows it answered once
// and neither stayed silent nor replied twice.
TEST_P(Command, AnswersOnce) {
  const Case& c = GetParam();
  const test::PluginCall call = test::call_plugin(c.command, args_of(c));
  ASSERT_TRUE(call.handled);
  const auto replies = call.reply->wait_for();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies.front().kind, c.kind);
  EXPECT_EQ(replies.front().text, c.text);
}

constexpr auto kJson = RecordedReply::Kind::Json;
constexpr auto kRejected = RecordedReply::Kind::Rejection;
// Marks a case whose arguments are raw bytes instead of JSON.
constexpr const char* kBytes = nullptr;

// The desktop status, with every field false, zero or empty, written in the order the reply
// serialises them.
const std::string kStatus =
    R"({"supported":false,"background_granted":false,"enabled":false,"configured":false,"interval_hours":0,)"
    R"("last_run_at":0,"last_status":"","last_upserted":0,"last_linked":0})";

// For example, with key "end" and command "read_sleep_sessions" it gives "invalid args `end` for
// command `read_sleep_sessions`: " followed by the cause.
std::string invalid(const std::string& key, const std::string& command, const std::string& cause) {
  return "invalid args `" + key + "` for command `" + command + "`: " + cause;
}

// The cause for a missing key names the command and key again, as in "command read_sleep_sessions
// missing required key start".
std::string missing(const std::string& key, const std::string& command) {
  return invalid(key, command, "command " + command + " missing required key " + key);
}

// The rejection when a command that needs a keyed value gets a bytes payload instead.
std::string bytes_payload(const std::string& key, const std::string& command) {
  return invalid(key, command,
                 "command " + command + " expected a value for key " + key + " but the IPC call used a bytes payload");
}

// Commands without arguments never look at them.
INSTANTIATE_TEST_SUITE_P(
    WithoutArguments, Command,
    ::testing::Values(
        Case{"availability", "availability", "{}", kJson, R"({"status":"not_android"})"},
        Case{"availability_bytes", "availability", kBytes, kJson, R"({"status":"not_android"})"},
        Case{"availability_not_an_object", "availability", "[1]", kJson, R"({"status":"not_android"})"},
        Case{"run_now", "run_background_sync_now", R"({"x":1})", kJson, R"({"ok":false})"},
        Case{"run_now_bytes", "run_background_sync_now", kBytes, kJson, R"({"ok":false})"},
        Case{"status", "background_sync_status", "null", kJson, kStatus},
        Case{"status_bytes", "background_sync_status", kBytes, kJson, kStatus}),
    [](const auto& info) { return std::string(info.param.name); });

// The background flag is optional: absent, null, either boolean or arguments that are not an
// object are all accepted, and the answer is always granted false. Only a value of the wrong type,
// such as the integer 1, is rejected.
INSTANTIATE_TEST_SUITE_P(
    RequestHealthPermissions, Command,
    ::testing::Values(
        Case{"absent", "request_health_permissions", "{}", kJson, R"({"granted":false})"},
        Case{"null", "request_health_permissions", R"({"background":null})", kJson, R"({"granted":false})"},
        Case{"true", "request_health_permissions", R"({"background":true})", kJson, R"({"granted":false})"},
        Case{"false", "request_health_permissions", R"({"background":false,"other":[]})", kJson,
             R"({"granted":false})"},
        Case{"not_an_object", "request_health_permissions", "7", kJson, R"({"granted":false})"},
        Case{"number", "request_health_permissions", R"({"background":1})", kRejected,
             invalid("background", "request_health_permissions", "invalid type: integer `1`, expected a boolean")},
        Case{"bytes", "request_health_permissions", kBytes, kRejected,
             bytes_payload("background", "request_health_permissions")}),
    [](const auto& info) { return std::string(info.param.name); });

// Both keys are required strings whose contents are not checked. Start is checked first, so
// missing keys, an array and a bytes payload are all reported against start.
INSTANTIATE_TEST_SUITE_P(
    ReadSleepSessions, Command,
    ::testing::Values(
        Case{"empty_texts", "read_sleep_sessions", R"({"start":"","end":""})", kJson, R"({"sessions":[]})"},
        Case{"any_texts", "read_sleep_sessions", R"({"end":"not a time","start":"2024-03-15","x":0})", kJson,
             R"({"sessions":[]})"},
        Case{"both_missing", "read_sleep_sessions", "{}", kRejected, missing("start", "read_sleep_sessions")},
        Case{"start_missing", "read_sleep_sessions", R"({"end":""})", kRejected,
             missing("start", "read_sleep_sessions")},
        Case{"end_missing", "read_sleep_sessions", R"({"start":""})", kRejected,
             missing("end", "read_sleep_sessions")},
        Case{"not_an_object", "read_sleep_sessions", R"(["",""])", kRejected, missing("start", "read_sleep_sessions")},
        Case{"start_null", "read_sleep_sessions", R"({"start":null,"end":""})", kRejected,
             invalid("start", "read_sleep_sessions", "invalid type: null, expected a string")},
        Case{"end_number", "read_sleep_sessions", R"({"start":"","end":-2})", kRejected,
             invalid("end", "read_sleep_sessions", "invalid type: integer `-2`, expected a string")},
        Case{"bytes", "read_sleep_sessions", kBytes, kRejected, bytes_payload("start", "read_sleep_sessions")}),
    [](const auto& info) { return std::string(info.param.name); });

// config is a six-field struct. days must be a u32, so both 7.0 and −1 are rejected. In
// days_before_idToken, idToken is the integer 2, yet the expected cause is days' −1. A
// five-element array is read by position and rejected for its length.
INSTANTIATE_TEST_SUITE_P(
    SetSyncConfig, Command,
    ::testing::Values(
        Case{"complete", "set_sync_config",
             R"({"config":{"apiBase":"https://a/api","idToken":"t","refreshToken":"r","tokenEndpoint":"https://s/t",)"
             R"("clientId":"c","days":7}})",
             kJson, R"({"ok":false})"},
        Case{"absent", "set_sync_config", R"({"configuration":{}})", kRejected, missing("config", "set_sync_config")},
        Case{"null", "set_sync_config", R"({"config":null})", kRejected,
             invalid("config", "set_sync_config", "invalid type: null, expected struct SyncConfig")},
        Case{"text", "set_sync_config", R"({"config":"x"})", kRejected,
             invalid("config", "set_sync_config", R"(invalid type: string "x", expected struct SyncConfig)")},
        Case{"days_fraction", "set_sync_config",
             R"({"config":{"apiBase":"","idToken":"","refreshToken":"","tokenEndpoint":"","clientId":"","days":7.0}})",
             kRejected, invalid("config", "set_sync_config", "invalid type: floating point `7.0`, expected u32")},
        Case{"days_before_idToken", "set_sync_config",
             R"({"config":{"apiBase":"","idToken":2,"refreshToken":"","tokenEndpoint":"","clientId":"","days":-1}})",
             kRejected, invalid("config", "set_sync_config", "invalid value: integer `-1`, expected u32")},
        Case{"short_array", "set_sync_config", R"({"config":["","","","",""]})", kRejected,
             invalid("config", "set_sync_config", "invalid length 5, expected struct SyncConfig with 6 elements")},
        Case{"bytes", "set_sync_config", kBytes, kRejected, bytes_payload("config", "set_sync_config")}),
    [](const auto& info) { return std::string(info.param.name); });

// enabled is a required boolean, and the text "true" is not taken for one. Whatever is sent, the
// answer says enabled false.
INSTANTIATE_TEST_SUITE_P(
    SetBackgroundSync, Command,
    ::testing::Values(
        Case{"true", "set_background_sync", R"({"enabled":true})", kJson, R"({"enabled":false})"},
        Case{"false", "set_background_sync", R"({"enabled":false,"extra":"x"})", kJson, R"({"enabled":false})"},
        Case{"absent", "set_background_sync", "{}", kRejected, missing("enabled", "set_background_sync")},
        Case{"null", "set_background_sync", R"({"enabled":null})", kRejected,
             invalid("enabled", "set_background_sync", "invalid type: null, expected a boolean")},
        Case{"text", "set_background_sync", R"({"enabled":"true"})", kRejected,
             invalid("enabled", "set_background_sync", R"(invalid type: string "true", expected a boolean)")},
        Case{"bytes", "set_background_sync", kBytes, kRejected, bytes_payload("enabled", "set_background_sync")}),
    [](const auto& info) { return std::string(info.param.name); });

// Gives an empty string when no reply came, so the comparison fails instead of reading the front
// of an empty list.
std::string answer_of(const char* command, const char* args) {
  const test::PluginCall call = test::call_plugin(command, args);
  const auto replies = call.reply->wait_for();
  return replies.empty() ? std::string() : replies.front().text;
}

// The calls run in turn against the same handler, and none of the settings sent earlier shows up
// in the status read last.
TEST(Commands, NothingChangesWhatALaterCallAnswers) {
  EXPECT_EQ(answer_of("set_background_sync", R"({"enabled":true})"), R"({"enabled":false})");
  EXPECT_EQ(answer_of("set_sync_config",
                      R"({"config":{"apiBase":"a","idToken":"t","refreshToken":"r","tokenEndpoint":"e",)"
                      R"("clientId":"c","days":7}})"),
            R"({"ok":false})");
  EXPECT_EQ(answer_of("request_health_permissions", R"({"background":true})"), R"({"granted":false})");
  EXPECT_EQ(answer_of("background_sync_status", "{}"), kStatus);
}

// Dispatches the full "plugin:health-connect|availability" name with the Local origin and a fresh
// PageLifetime through the app, rather than calling the handler directly.
TEST(Commands, ReachThePluginThroughTheHost) {
  auto [resolver, reply] = velmora::testing::recording_resolver();
  test::plugin_app().dispatch(framework::CommandCall{"plugin:health-connect|availability", nlohmann::json::object(),
                                                     framework::acl::Origin::Local, "main", "main", resolver,
                                                     std::make_shared<framework::PageLifetime>()});
  const auto replies = reply->wait_for();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies.front().kind, kJson);
  EXPECT_EQ(replies.front().text, R"({"status":"not_android"})");
}

TEST(Answer, RejectsWithTheErrorsText) {
  auto [resolver, reply] = velmora::testing::recording_resolver();
  // A default Error rejects with its fixed text. The replies are read right after answer returns,
  // without waiting.
  answer(resolver, Result<Ack>(Error{}));
  const auto replies = reply->replies();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies.front().kind, kRejected);
  EXPECT_EQ(replies.front().text, "health connect is only available on android");
}

}  // namespace
}  // namespace velmora::health_connect

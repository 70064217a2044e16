// The compact JSON of the answers: declaration order, every key, no blanks, the escaping rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "plugins/health-connect/src/models.hpp"
#include "plugins/health-connect/src/stub.hpp"

namespace velmora::health_connect {
namespace {

// One written text, made when the suite is instantiated, and the exact text it must equal.
struct Written {
  const char* name;
  std::string text;
  std::string expected;
};

void PrintTo(const Written& c, std::ostream* out) { *out << c.name; }

class Writer : public ::testing::TestWithParam<Written> {};

// All the writing happens in the Values lists, so the test body compares only two strings.
TEST_P(Writer, WritesTheExactText) { EXPECT_EQ(GetParam().text, GetParam().expected); }

// Takes the Record out of the command's result and writes it. It is used only where the desktop
// backend answers with a record and not with a fault.
template <class Record>
std::string desktop_answer(Result<Record> result) {
  return write_json(std::get<Record>(std::move(result)));
}

// A default-constructed backend. Its answers are the ones for a platform that is not Android.
const HealthConnect kDesktop;

// Each command's desktop answer is written compactly, with no spaces. The status record writes all
// nine keys in declaration order, even when they hold false, zero or an empty string.
INSTANTIATE_TEST_SUITE_P(
    DesktopAnswers, Writer,
    ::testing::Values(
        Written{"availability", desktop_answer(kDesktop.availability()), R"({"status":"not_android"})"},
        Written{"permissions", desktop_answer(kDesktop.request_health_permissions(PermissionRequest{true})),
                R"({"granted":false})"},
        Written{"sessions", desktop_answer(kDesktop.read_sleep_sessions(ReadSleepRequest{"a", "b"})),
                R"({"sessions":[]})"},
        Written{"sync_config", desktop_answer(kDesktop.set_sync_config(SyncConfig{"a", "b", "c", "d", "e", 7})),
                R"({"ok":false})"},
        Written{"toggle", desktop_answer(kDesktop.set_background_sync(true)), R"({"enabled":false})"},
        Written{"run_now", desktop_answer(kDesktop.run_background_sync_now()), R"({"ok":false})"},
        Written{"status", desktop_answer(kDesktop.background_sync_status()),
                R"({"supported":false,"background_granted":false,"enabled":false,"configured":false,)"
                R"("interval_hours":0,"last_run_at":0,"last_status":"","last_upserted":0,"last_linked":0})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Integers are written in full at their extremes: 4294967295 for the largest uint32 and
// -9223372036854775808 for the smallest int64. An empty stage list is written as [] rather than
// left out, and nested records keep their own key order.
INSTANTIATE_TEST_SUITE_P(
    Records, Writer,
    ::testing::Values(
        Written{"granted", write_json(PermissionStatus{true}), R"({"granted":true})"},
        Written{"ack", write_json(Ack{true}), R"({"ok":true})"},
        Written{"status_in_full",
                write_json(BackgroundSyncStatus{true, true, true, true, std::numeric_limits<std::uint32_t>::max(), -5,
                                                "network_error", 12, 3}),
                R"({"supported":true,"background_granted":true,"enabled":true,"configured":true,)"
                R"("interval_hours":4294967295,"last_run_at":-5,"last_status":"network_error",)"
                R"("last_upserted":12,"last_linked":3})"},
        Written{"signed_extremes",
                write_json(BackgroundSyncStatus{false, false, false, false, 0,
                                                std::numeric_limits<std::int64_t>::min(), "", 0, 0}),
                R"({"supported":false,"background_granted":false,"enabled":false,"configured":false,)"
                R"("interval_hours":0,"last_run_at":-9223372036854775808,"last_status":"","last_upserted":0,)"
                R"("last_linked":0})"},
        Written{"session_without_stages",
                write_json(SleepSessions{{SleepSession{"id-1", "com.watch", "W1", "s", "e", {}}}}),
                R"({"sessions":[{"external_id":"id-1","origin_package":"com.watch","device_model":"W1",)"
                R"("start_at":"s","end_at":"e","stages":[]}]})"},
        Written{"session_with_two_stages",
                write_json(SleepSessions{{SleepSession{
                    "id-2", "p", "m", "s", "e", {SleepStage{"light", "1", "2"}, SleepStage{"deep", "2", "3"}}}}}),
                R"({"sessions":[{"external_id":"id-2","origin_package":"p","device_model":"m","start_at":"s",)"
                R"("end_at":"e","stages":[{"stage":"light","start_at":"1","end_at":"2"},)"
                R"({"stage":"deep","start_at":"2","end_at":"3"}]}]})"},
        Written{"two_sessions",
                write_json(SleepSessions{{SleepSession{"a", "", "", "", "", {}},
                                          SleepSession{"b", "", "", "", "", {}}}}),
                R"({"sessions":[{"external_id":"a","origin_package":"","device_model":"","start_at":"","end_at":"",)"
                R"("stages":[]},{"external_id":"b","origin_package":"","device_model":"","start_at":"","end_at":"",)"
                R"("stages":[]}]})"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Escaping, Writer,
    ::testing::Values(
        Written{"quote_backslash_newline_unit_separator", write_json(Availability{"a\"b\\c\nd\x1f"}),
                R"({"status":"a\"b\\c\nd\u001f"})"},
        Written{"named_controls", write_json(Availability{"\b\t\n\f\r"}), R"({"status":"\b\t\n\f\r"})"},
        Written{"other_controls_in_lowercase_hex", write_json(Availability{std::string("\0\x01\x0b\x1a", 4)}),
                R"({"status":"\u0000\u0001\u000b\u001a"})"},
        Written{"solidus_delete_and_non_ascii_unchanged", write_json(Availability{"a/b\x7f" "睡眠é"}),
                "{\"status\":\"a/b\x7f" "睡眠é\"}"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::health_connect

// The argument reader that the plugins share: the host's invalid-arguments texts, and the JSON
// reader's descriptions of a wrong value.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/command_args.hpp"

namespace velmora::framework {
namespace {

using nlohmann::json;

// What a read gave: its value as JSON, or the rejection text.
std::string outcome(const InvokeArgs& args, const std::function<json(const CommandArgs&)>& read) {
  // Runs one read on a CommandArgs for the command "example". A thrown InvalidArgs becomes its
  // message, so one expected string can hold either the value's JSON or the whole rejection.
  try {
    return read(CommandArgs("example", args)).dump();
  } catch (const InvalidArgs& invalid) {
    return invalid.what();
  }
}

// An empty optional becomes JSON null, so an absent optional value prints as "null", while a
// present empty string prints as "".
json or_null(const auto& value) { return value ? json(*value) : json(nullptr); }

// Every read below looks up the key "value", which is the key that rejected() names.
const auto kString = [](const CommandArgs& a) { return json(a.required_string("value")); };
const auto kOptionalString = [](const CommandArgs& a) { return or_null(a.optional_string("value")); };
const auto kBoolean = [](const CommandArgs& a) { return json(a.required_boolean("value")); };
const auto kOptionalBoolean = [](const CommandArgs& a) { return or_null(a.optional_boolean("value")); };
const auto kU32 = [](const CommandArgs& a) { return json(a.required_u32("value")); };

struct Case {
  const char* name;
  const char* args;  // JSON text; null stands for a bytes payload
  std::function<json(const CommandArgs&)> read;
  std::string expected;  // the value's JSON text, or the whole rejection
};

// Lets gtest print a case by its name rather than by its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The prefix names the key and the command, then the cause follows after the colon.
std::string rejected(const std::string& cause) { return "invalid args `value` for command `example`: " + cause; }

// One text covers an absent key, an empty object, a non-object and null arguments alike.
const std::string kMissing = rejected("command example missing required key value");
// The text for a bytes payload is the same for required and optional reads.
const std::string kBytes =
    rejected("command example expected a value for key value but the IPC call used a bytes payload");

class Reads : public ::testing::TestWithParam<Case> {};

TEST_P(Reads, GiveTheValueOrTheHostsText) {
  const Case& c = GetParam();
  // A null args text stands for a two-byte raw payload instead of JSON.
  const InvokeArgs args = c.args ? InvokeArgs(json::parse(c.args)) : InvokeArgs(Bytes{1, 2});
  EXPECT_EQ(outcome(args, c.read), c.expected);
}

// Optional reads give null when the key is absent, when it holds null, and even when the arguments
// are not an object. A bytes payload is still rejected for them.
INSTANTIATE_TEST_SUITE_P(
    Lookup, Reads,
    ::testing::Values(Case{"found_among_others", R"({"x":1,"value":"u"})", kString, R"("u")"},
                      Case{"absent", R"({"values":"u"})", kString, kMissing},
                      Case{"empty_object", "{}", kString, kMissing},
                      Case{"not_an_object", R"(["u"])", kString, kMissing},
                      Case{"null_arguments", "null", kString, kMissing},
                      Case{"bytes", nullptr, kString, kBytes},
                      Case{"bytes_for_an_optional_one", nullptr, kOptionalString, kBytes},
                      Case{"optional_absent", "{}", kOptionalString, "null"},
                      Case{"optional_null", R"({"value":null})", kOptionalString, "null"},
                      Case{"optional_of_not_an_object", "7", kOptionalBoolean, "null"},
                      Case{"optional_given", R"({"value":""})", kOptionalString, R"("")"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    WrongType, Reads,
    ::testing::Values(
        Case{"null", R"({"value":null})", kString, rejected("invalid type: null, expected a string")},
        Case{"integer", R"({"value":5})", kString, rejected("invalid type: integer `5`, expected a string")},
        Case{"negative", R"({"value":-2})", kString, rejected("invalid type: integer `-2`, expected a string")},
        Case{"boolean", R"({"value":true})", kOptionalString, rejected("invalid type: boolean `true`, expected a string")},
        Case{"float", R"({"value":7.0})", kString, rejected("invalid type: floating point `7.0`, expected a string")},
        Case{"float_with_exponent", R"({"value":1e300})", kString,
             rejected("invalid type: floating point `1e300`, expected a string")},
        Case{"sequence", R"({"value":[]})", kString, rejected("invalid type: sequence, expected a string")},
        Case{"map", R"({"value":{}})", kString, rejected("invalid type: map, expected a string")},
        Case{"string_for_a_boolean", R"({"value":"true"})", kBoolean,
             rejected(R"(invalid type: string "true", expected a boolean)")},
        Case{"null_for_a_boolean", R"({"value":null})", kBoolean, rejected("invalid type: null, expected a boolean")},
        Case{"integer_for_an_optional_boolean", R"({"value":1})", kOptionalBoolean,
             rejected("invalid type: integer `1`, expected a boolean")},
        Case{"string_with_escapes_for_a_u32", R"({"value":"a\"b\n\u0001"})", kU32,
             rejected(R"(invalid type: string "a\"b\n\u{1}", expected u32)")},
        Case{"float_for_a_u32", R"({"value":1.5})", kU32, rejected("invalid type: floating point `1.5`, expected u32")}),
    [](const auto& info) { return std::string(info.param.name); });

// A u32 accepts 0 through 4294967295 (2^32 - 1). An integer outside that range is an "invalid
// value" rather than an "invalid type", as with 4294967296 and -1.
INSTANTIATE_TEST_SUITE_P(
    Values, Reads,
    ::testing::Values(Case{"boolean", R"({"value":false})", kBoolean, "false"},
                      Case{"optional_boolean", R"({"value":true})", kOptionalBoolean, "true"},
                      Case{"u32_zero", R"({"value":0})", kU32, "0"},
                      Case{"u32_largest", R"({"value":4294967295})", kU32, "4294967295"},
                      Case{"u32_too_large", R"({"value":4294967296})", kU32,
                           rejected("invalid value: integer `4294967296`, expected u32")},
                      Case{"u32_negative", R"({"value":-1})", kU32, rejected("invalid value: integer `-1`, expected u32")}),
    [](const auto& info) { return std::string(info.param.name); });

// invalid() wraps any cause in the key-and-command prefix. wrong_type() also builds the "invalid
// type" cause from the JSON value and the expected kind.
TEST(CommandArgs, NamesTheKeyAndTheCommandAroundACause) {
  const CommandArgs args("fetch", InvokeArgs(json::object()));
  EXPECT_STREQ(args.invalid("headers", "invalid length 1, expected a tuple of size 2").what(),
               "invalid args `headers` for command `fetch`: invalid length 1, expected a tuple of size 2");
  EXPECT_STREQ(args.wrong_type("headers", json("x"), "a sequence").what(),
               R"(invalid args `headers` for command `fetch`: invalid type: string "x", expected a sequence)");
}

}  // namespace
}  // namespace velmora::framework

// Reading the `config` of set_sync_config: object and array forms, and the text of the first fault.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>

#include "plugins/health-connect/src/models.hpp"

namespace velmora::health_connect {
namespace {

// The six fields, good, with `days` written as given.
std::string object_with_days(const std::string& days) {
  // The days text is inserted as given, so one helper can make cases with numbers, floats,
  // strings, null or booleans. For example, "7" gives …"clientId":"","days":7}.
  return R"({"apiBase":"","idToken":"","refreshToken":"","tokenEndpoint":"","clientId":"","days":)" + days + "}";
}

// Compares all six fields, including days, so a case fails if any single field is read wrongly.
bool same_config(const SyncConfig& a, const SyncConfig& b) {
  return a.apiBase == b.apiBase && a.idToken == b.idToken && a.refreshToken == b.refreshToken &&
         a.tokenEndpoint == b.tokenEndpoint && a.clientId == b.clientId && a.days == b.days;
}

// One accepted input: its test name, the JSON text, and the SyncConfig it must give.
struct Accepted {
  const char* name;
  std::string json;
  SyncConfig expected;
};

// gtest prints the case name rather than a dump of the struct's bytes when a case fails.
void PrintTo(const Accepted& c, std::ostream* out) { *out << c.name; }

class ReaderAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(ReaderAccepts, ReadsEveryField) {
  // read_sync_config gives a variant that holds either the SyncConfig or the text of the fault.
  const SyncConfigReading reading = read_sync_config(GetParam().json);
  // When the reading fails, the fault text is streamed into the failure message.
  ASSERT_TRUE(std::holds_alternative<SyncConfig>(reading)) << std::get<std::string>(reading);
  EXPECT_TRUE(same_config(std::get<SyncConfig>(reading), GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Configs, ReaderAccepts,
    ::testing::Values(
        Accepted{"empty_texts", object_with_days("7"), SyncConfig{"", "", "", "", "", 7}},
        Accepted{"texts_unchanged",
                 R"({"clientId":"c","days":3,"tokenEndpoint":"https://s/t","refreshToken":"r\u00e9","idToken":"i\"",)"
                 R"("apiBase":"https://a/api"})",
                 SyncConfig{"https://a/api", "i\"", "r\xc3\xa9", "https://s/t", "c", 3}},
        Accepted{"unknown_keys_ignored",
                 R"({"apiBase":"","idToken":"","refreshToken":"","tokenEndpoint":"","clientId":"","days":7,)"
                 R"("extra":[1,{"days":"x"}],"Days":null})",
                 SyncConfig{"", "", "", "", "", 7}},
        Accepted{"days_zero", object_with_days("0"), SyncConfig{"", "", "", "", "", 0}},
        Accepted{"days_largest", object_with_days("4294967295"), SyncConfig{"", "", "", "", "", 4294967295u}},
        Accepted{"array_in_field_order", R"(["a","b","c","d","e",7])", SyncConfig{"a", "b", "c", "d", "e", 7}}),
    [](const auto& info) { return std::string(info.param.name); });

// One refused input: its test name, the JSON text, and the exact fault text expected.
struct Refused {
  const char* name;
  std::string json;
  std::string text;
};

void PrintTo(const Refused& c, std::ostream* out) { *out << c.name; }

class ReaderRefuses : public ::testing::TestWithParam<Refused> {};

// Only the first fault is reported, and its whole text must match.
TEST_P(ReaderRefuses, NamesTheFirstFault) {
  const SyncConfigReading reading = read_sync_config(GetParam().json);
  ASSERT_TRUE(std::holds_alternative<std::string>(reading));
  EXPECT_EQ(std::get<std::string>(reading), GetParam().text);
}

// A top-level value that is neither an object nor an array is refused, and the message names its
// JSON type, with the value itself for strings, integers and booleans.
INSTANTIATE_TEST_SUITE_P(
    NotAStruct, ReaderRefuses,
    ::testing::Values(Refused{"null", "null", "invalid type: null, expected struct SyncConfig"},
                      Refused{"text", R"("x")", R"(invalid type: string "x", expected struct SyncConfig)"},
                      Refused{"number", "5", "invalid type: integer `5`, expected struct SyncConfig"},
                      Refused{"boolean", "true", "invalid type: boolean `true`, expected struct SyncConfig"}),
    [](const auto& info) { return std::string(info.param.name); });

// Faults are reported in a fixed order. A wrong value type wins over a missing field:
// {"clientId":5} reports the integer, not the missing apiBase. A duplicate key wins over missing
// fields, unless the first value under that key already has the wrong type. Only when nothing else
// is wrong is the first missing field named, in declaration order. Keys match only in their exact
// case.
INSTANTIATE_TEST_SUITE_P(
    ObjectForm, ReaderRefuses,
    ::testing::Values(
        Refused{"empty", "{}", "missing field `apiBase`"},
        Refused{"all_but_days", R"({"apiBase":"","idToken":"","refreshToken":"","tokenEndpoint":"","clientId":""})",
                "missing field `days`"},
        Refused{"first_missing_in_declaration_order", R"({"apiBase":"","days":1,"clientId":""})",
                "missing field `idToken`"},
        Refused{"key_in_another_case",
                R"({"ApiBase":"","idToken":"","refreshToken":"","tokenEndpoint":"","clientId":"","days":7})",
                "missing field `apiBase`"},
        Refused{"wrong_value_before_missing_field", R"({"clientId":5})",
                "invalid type: integer `5`, expected a string"},
        // "days" sorts before "idToken", and "apiBase" before "days".
        Refused{"days_examined_before_idToken",
                R"({"apiBase":"","idToken":1,"refreshToken":"","tokenEndpoint":"","clientId":"","days":-1})",
                "invalid value: integer `-1`, expected u32"},
        Refused{"apiBase_examined_before_days",
                R"({"apiBase":1,"idToken":"","refreshToken":"","tokenEndpoint":"","clientId":"","days":-1})",
                "invalid type: integer `1`, expected a string"},
        Refused{"duplicate_field", R"({"days":7,"apiBase":"","days":7})", "duplicate field `days`"},
        Refused{"duplicate_with_bad_first_value", R"({"days":"x","days":7})",
                R"(invalid type: string "x", expected u32)"},
        Refused{"text_field_null", R"({"apiBase":null})", "invalid type: null, expected a string"},
        Refused{"text_field_boolean", R"({"apiBase":false})", "invalid type: boolean `false`, expected a string"},
        Refused{"text_field_list", R"({"apiBase":["x"]})", "invalid type: sequence, expected a string"},
        Refused{"text_field_object", R"({"apiBase":{}})", "invalid type: map, expected a string"},
        Refused{"text_field_float", R"({"apiBase":0.5})", "invalid type: floating point `0.5`, expected a string"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Days, ReaderRefuses,
    ::testing::Values(
        Refused{"too_large", object_with_days("4294967296"), "invalid value: integer `4294967296`, expected u32"},
        Refused{"negative", object_with_days("-1"), "invalid value: integer `-1`, expected u32"},
        Refused{"beyond_64_bits", object_with_days("18446744073709551616"),
                "invalid value: integer `18446744073709551616`, expected u32"},
        Refused{"whole_with_fraction", object_with_days("7.0"), "invalid type: floating point `7.0`, expected u32"},
        Refused{"whole_with_exponent", object_with_days("7e0"), "invalid type: floating point `7.0`, expected u32"},
        Refused{"fraction", object_with_days("1.25"), "invalid type: floating point `1.25`, expected u32"},
        Refused{"small", object_with_days("0.0001"), "invalid type: floating point `0.0001`, expected u32"},
        Refused{"tiny", object_with_days("1e-7"), "invalid type: floating point `1e-7`, expected u32"},
        Refused{"sixteen_digits", object_with_days("1e15"),
                "invalid type: floating point `1000000000000000.0`, expected u32"},
        Refused{"seventeen_digits", object_with_days("1e16"), "invalid type: floating point `1e16`, expected u32"},
        Refused{"huge", object_with_days("-1.5e300"), "invalid type: floating point `-1.5e300`, expected u32"},
        Refused{"negative_zero", object_with_days("-0.0"), "invalid type: floating point `-0.0`, expected u32"},
        Refused{"text", object_with_days(R"("7")"), R"(invalid type: string "7", expected u32)"},
        Refused{"text_with_escapes", object_with_days(R"("a\"b\\c\n\t\r\u0000\u0001\u007f\u0085é/")"),
                R"(invalid type: string "a\"b\\c\n\t\r\0\u{1}\u{7f}\u{85}é/", expected u32)"},
        Refused{"null", object_with_days("null"), "invalid type: null, expected u32"},
        Refused{"boolean", object_with_days("true"), "invalid type: boolean `true`, expected u32"}),
    [](const auto& info) { return std::string(info.param.name); });

// A short array is refused by its length against the six expected elements, and a long one with
// "fewer elements in array". An element of the wrong type is reported first when it comes before
// the length problem, as in [1] or in a seven-element array that starts with a number.
INSTANTIATE_TEST_SUITE_P(
    ArrayForm, ReaderRefuses,
    ::testing::Values(
        Refused{"empty", "[]", "invalid length 0, expected struct SyncConfig with 6 elements"},
        Refused{"five", R"(["a","b","c","d","e"])", "invalid length 5, expected struct SyncConfig with 6 elements"},
        Refused{"seven", R"(["a","b","c","d","e",7,null])", "invalid length 7, expected fewer elements in array"},
        Refused{"first_a_number", "[1]", "invalid type: integer `1`, expected a string"},
        Refused{"first_a_number_of_seven", R"([1,"b","c","d","e",7,8])",
                "invalid type: integer `1`, expected a string"},
        Refused{"days_negative", R"(["a","b","c","d","e",-3])", "invalid value: integer `-3`, expected u32"}),
    [](const auto& info) { return std::string(info.param.name); });

// JSON that does not parse is refused as well; only the kind of result is checked, not its text.
TEST(Reader, RefusesTextThatIsNotJson) {
  EXPECT_TRUE(std::holds_alternative<std::string>(read_sync_config(R"({"apiBase":)")));
}

}  // namespace
}  // namespace velmora::health_connect

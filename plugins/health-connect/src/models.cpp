/*
 * Writes each record as compact JSON through CompactObject, and reads the set_sync_config value in
 * two steps. ConfigScanner receives nlohmann's SAX events and keeps only the top value and its
 * members or elements, each as a FoundValue; read_sync_config then hands the members to
 * read_object or the elements to read_array. Both fill a ConfigFields, which checks each field's
 * type and value and yields a SyncConfig only once all six are present. Every fault comes back as
 * a reader text from the framework's helpers, and the first fault ends the reading.
 */
#include "plugins/health-connect/src/models.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "framework/reader_texts.hpp"
#include "plugins/health-connect/src/compact_json.hpp"

namespace velmora::health_connect {
namespace {

using framework::duplicate_field;
using framework::found_float;
using framework::FoundValue;
using framework::invalid_length;
using framework::invalid_type;
using framework::invalid_value;
using framework::missing_field;

// --- Writing -------------------------------------------------------------------------------

std::string write_stage(SleepStage stage) {
  return CompactObject()
      .text("stage", stage.stage)
      .text("start_at", stage.start_at)
      .text("end_at", stage.end_at)
      .finish();
}

// The session is consumed: its stages are moved into the list writer, which writes each with
// write_stage, so an empty stages vector gives "stages":[].
std::string write_session(SleepSession session) {
  return CompactObject()
      .text("external_id", session.external_id)
      .text("origin_package", session.origin_package)
      .text("device_model", session.device_model)
      .text("start_at", session.start_at)
      .text("end_at", session.end_at)
      .list("stages", std::move(session.stages), write_stage)
      .finish();
}

// --- Reading the config ----------------------------------------------------------------------

constexpr std::string_view kExpectedStruct = "struct SyncConfig";
// Used with the element count when an array has fewer than six elements.
constexpr std::string_view kExpectedElements = "struct SyncConfig with 6 elements";
// Used with the element count when an array has more than six elements.
constexpr std::string_view kExpectedFewer = "fewer elements in array";
constexpr std::string_view kExpectedString = "a string";
constexpr std::string_view kExpectedU32 = "u32";

// Index i names member i of SyncConfig; read_object maps keys to these indices and read_array
// takes element i as field i.
constexpr std::array<std::string_view, 6> kFieldNames = {"apiBase",       "idToken",  "refreshToken",
                                                         "tokenEndpoint", "clientId", "days"};
// The index of days, the one numeric field; the strings sit at 0 to 4, so this is also their
// count.
constexpr std::size_t kDays = 5;

// The config's own value, with its members or elements. Values nested deeper are not needed: a
// member that is an object or an array is kept as its kind alone.
struct ScannedConfig {
  // The top value's kind, with its text for scalars, so that a config that is no container can be
  // described in the type error.
  FoundValue value;
  std::vector<std::pair<std::string, FoundValue>> members;
  std::vector<FoundValue> elements;
  // Set by parse_error; when present, read_sync_config returns it and uses nothing else.
  std::optional<std::string> syntax_error;
};

// A pass over the text that sees every member as written, so that a key given twice is noticed.
class ConfigScanner {
 public:
  using json = nlohmann::json;

  bool null() { return add({FoundValue::Kind::Null, {}}); }
  bool boolean(bool value) { return add({FoundValue::Kind::Boolean, value ? "true" : "false"}); }
  bool number_integer(json::number_integer_t value) { return add({FoundValue::Kind::Integer, std::to_string(value)}); }
  bool number_unsigned(json::number_unsigned_t value) {
    return add({FoundValue::Kind::Integer, std::to_string(value)});
  }
  // Integers too long for 64 bits arrive here too; they are integers as written all the same.
  bool number_float(json::number_float_t value, const std::string& written) {
    // 1e2 has an exponent, so it counts as a float and take_days rejects it as the wrong type
    // although it is whole; 18446744073709551616 has no '.', 'e' or 'E', so it stays an integer
    // and take_days later rejects its value.
    if (written.find_first_of(".eE") == std::string::npos) return add({FoundValue::Kind::Integer, written});
    return add(found_float(value));
  }
  bool string(std::string& value) { return add({FoundValue::Kind::String, std::move(value)}); }
  bool binary(json::binary_t&) { return false; }  // JSON text has no binary values
  bool start_object(std::size_t) { return open(FoundValue::Kind::Map); }
  bool key(std::string& key) {
    // Keys of nested objects are dropped; a top-level key waits here until its value arrives in
    // add.
    if (depth_ == 1) key_ = std::move(key);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(FoundValue::Kind::Sequence); }
  bool end_array() { return close(); }
  // Keeps the parser's message and returns false, which stops the parse.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    scanned_.syntax_error = error.what();
    return false;
  }

  ScannedConfig take() && { return std::move(scanned_); }

 private:
  bool add(FoundValue value) {
    // Depth 0 is the config itself, depth 1 goes to members or elements by the top value's kind,
    // and anything deeper is dropped.
    if (depth_ == 0) {
      scanned_.value = std::move(value);
    } else if (depth_ == 1 && scanned_.value.kind == FoundValue::Kind::Map) {
      // key_ is moved out here; the next key event refills it before the next member's value.
      scanned_.members.emplace_back(std::move(key_), std::move(value));
    } else if (depth_ == 1) {
      scanned_.elements.push_back(std::move(value));
    }
    return true;
  }
  bool open(FoundValue::Kind kind) {
    // The container is recorded at its own depth before descending, so a member that is an object
    // is kept as kind Map with no text.
    add({kind, {}});
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  ScannedConfig scanned_;
  std::size_t depth_ = 0;
  std::string key_;
};

// The fields read so far, by their index in declaration order.
class ConfigFields {
 public:
  // Field 5, days, is held apart from the five texts.
  bool has(std::size_t field) const { return field == kDays ? days_.has_value() : texts_[field].has_value(); }

  // Checks `found` for the field and keeps it; the fault's text when it does not fit.
  std::optional<std::string> take(std::size_t field, FoundValue found) {
    // Text fields must be JSON strings: a number given for idToken is a type error, not converted.
    if (field == kDays) return take_days(found);
    if (found.kind != FoundValue::Kind::String) return invalid_type(found, kExpectedString);
    texts_[field] = std::move(found.text);
    return std::nullopt;
  }

  // The first field in declaration order that has no value.
  std::optional<std::size_t> first_missing() const {
    // Goes by declaration order, not by the key order of the text: with both idToken and days
    // absent, idToken is named.
    for (std::size_t field = 0; field < kFieldNames.size(); ++field) {
      if (!has(field)) return field;
    }
    return std::nullopt;
  }

  SyncConfig finish() && {
    // Called only after first_missing found nothing, or after all six fields were taken, so every
    // optional is set.
    return SyncConfig{std::move(*texts_[0]), std::move(*texts_[1]), std::move(*texts_[2]),
                      std::move(*texts_[3]), std::move(*texts_[4]), *days_};
  }

 private:
  // An integer as written, from 0 to 4294967295; a fraction or an exponent is the wrong type
  // even when the value is whole.
  std::optional<std::string> take_days(const FoundValue& found) {
    // A negative integer also arrives with kind Integer; from_chars into an unsigned type stops at
    // the minus sign, so it ends as an invalid value.
    if (found.kind != FoundValue::Kind::Integer) return invalid_type(found, kExpectedU32);
    std::uint64_t value = 0;
    const char* first = found.text.data();
    const char* last = first + found.text.size();
    const auto parsed = std::from_chars(first, last, value);
    // Rejects text from_chars cannot take, a partial parse, and values above the u32 range:
    // 4294967296 parses fully but exceeds the limit.
    if (parsed.ec != std::errc() || parsed.ptr != last || value > std::numeric_limits<std::uint32_t>::max()) {
      return invalid_value(found, kExpectedU32);
    }
    days_ = static_cast<std::uint32_t>(value);
    return std::nullopt;
  }

  // Indices 0 to 4 only; days never lands here.
  std::array<std::optional<std::string>, kDays> texts_;
  std::optional<std::uint32_t> days_;
};

SyncConfigReading read_object(std::vector<std::pair<std::string, FoundValue>> members) {
  // Byte order of the keys; a key given twice keeps its order, so its second occurrence is the
  // duplicate.
  std::ranges::stable_sort(members, {}, &std::pair<std::string, FoundValue>::first);
  ConfigFields fields;
  // Faults are met in sorted key order: with a bad days and a bad idToken, days is reported, since
  // "days" sorts before "idToken".
  for (auto& [key, value] : members) {
    const auto known = std::ranges::find(kFieldNames, key);
    // Keys other than the six are skipped wherever they sort.
    if (known == kFieldNames.end()) continue;
    const auto field = static_cast<std::size_t>(known - kFieldNames.begin());
    if (fields.has(field)) return duplicate_field(key);
    if (auto fault = fields.take(field, std::move(value))) return *std::move(fault);
  }
  // Reached only when no present field faulted, so a missing field is reported after every fault
  // of a present one.
  if (const auto missing = fields.first_missing()) return missing_field(kFieldNames[*missing]);
  return std::move(fields).finish();
}

SyncConfigReading read_array(std::vector<FoundValue> elements) {
  ConfigFields fields;
  for (std::size_t field = 0; field < kFieldNames.size(); ++field) {
    // With three elements the loop reaches field 3 and reports length 3; earlier elements are
    // checked first, so a bad element 1 is reported instead of the short length.
    if (field == elements.size()) return invalid_length(elements.size(), kExpectedElements);
    if (auto fault = fields.take(field, std::move(elements[field]))) return *std::move(fault);
  }
  // Extra elements count only once all six fields have been read without fault.
  if (elements.size() > kFieldNames.size()) return invalid_length(elements.size(), kExpectedFewer);
  return std::move(fields).finish();
}

}  // namespace

std::string write_json(Availability record) { return CompactObject().text("status", record.status).finish(); }

std::string write_json(PermissionStatus record) { return CompactObject().boolean("granted", record.granted).finish(); }

std::string write_json(Ack record) { return CompactObject().boolean("ok", record.ok).finish(); }

std::string write_json(BackgroundSyncToggle record) {
  return CompactObject().boolean("enabled", record.enabled).finish();
}

// Keys follow declaration order; interval_hours and the two counts use the u32 overload and
// last_run_at the int64 one, so a negative time keeps its sign.
std::string write_json(BackgroundSyncStatus record) {
  return CompactObject()
      .boolean("supported", record.supported)
      .boolean("background_granted", record.background_granted)
      .boolean("enabled", record.enabled)
      .boolean("configured", record.configured)
      .number("interval_hours", record.interval_hours)
      .number("last_run_at", record.last_run_at)
      .text("last_status", record.last_status)
      .number("last_upserted", record.last_upserted)
      .number("last_linked", record.last_linked)
      .finish();
}

std::string write_json(SleepSessions record) {
  return CompactObject().list("sessions", std::move(record.sessions), write_session).finish();
}

// The result of sax_parse is not examined; a syntax fault is known through the text parse_error
// stored.
SyncConfigReading read_sync_config(std::string_view config_json) {
  ConfigScanner scanner;
  nlohmann::json::sax_parse(config_json, &scanner);
  ScannedConfig scanned = std::move(scanner).take();
  if (scanned.syntax_error) return *std::move(scanned.syntax_error);
  // A string, number, boolean or null config fails here with the type error expecting struct
  // SyncConfig; an empty object reaches read_object and fails on the missing apiBase.
  switch (scanned.value.kind) {
    case FoundValue::Kind::Map: return read_object(std::move(scanned.members));
    case FoundValue::Kind::Sequence: return read_array(std::move(scanned.elements));
    default: return invalid_type(scanned.value, kExpectedStruct);
  }
}

}  // namespace velmora::health_connect

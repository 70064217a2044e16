// The SyncConfig reader on raw JSON text. It accepts exactly the texts that a plain JSON parse
// reads as a well-typed config without any of its six keys given twice, and takes the values that
// parse sees; whatever it accepts, written back as a compact object, reads again to the same
// config.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "plugins/health-connect/src/compact_json.hpp"
#include "plugins/health-connect/src/models.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/fuzz/sync_config_shape.hpp"

namespace {

using nlohmann::json;
using velmora::fuzz::require;
using velmora::health_connect::CompactObject;
using velmora::health_connect::read_sync_config;
using velmora::health_connect::SyncConfig;

bool same(const SyncConfig& a, const SyncConfig& b) {
  return a.apiBase == b.apiBase && a.idToken == b.idToken && a.refreshToken == b.refreshToken &&
         a.tokenEndpoint == b.tokenEndpoint && a.clientId == b.clientId && a.days == b.days;
}

std::string written(const SyncConfig& config) {
  return CompactObject()
      .text("apiBase", config.apiBase)
      .text("idToken", config.idToken)
      .text("refreshToken", config.refreshToken)
      .text("tokenEndpoint", config.tokenEndpoint)
      .text("clientId", config.clientId)
      .number("days", config.days)
      .finish();
}

// The text's value as a plain parse reads it; nothing when the text is not JSON or when the top
// level gives one of the six keys twice, which such a parse would quietly read as the last one.
std::optional<json> plain_parse(std::string_view text) {
  std::set<std::string> keys;
  bool repeated = false;
  const auto note_key = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1) {
      const auto& key = parsed.get_ref<const std::string&>();
      repeated = repeated || (velmora::fuzz::is_sync_config_key(key) && !keys.insert(key).second);
    }
    return true;
  };
  json value = json::parse(text, note_key, false);
  if (value.is_discarded() || repeated) return std::nullopt;
  return value;
}

// The config as a plain parse of the same text sees it: each field's value, under its key or at
// its place in the array.
bool parse_agrees(const json& value, const SyncConfig& config) {
  const auto field = [&](const char* key, std::size_t index) -> const json& {
    return value.is_object() ? value.at(key) : value.at(index);
  };
  return field("apiBase", 0) == config.apiBase && field("idToken", 1) == config.idToken &&
         field("refreshToken", 2) == config.refreshToken && field("tokenEndpoint", 3) == config.tokenEndpoint &&
         field("clientId", 4) == config.clientId && field("days", 5).is_number_integer() &&
         field("days", 5).get<std::int64_t>() == config.days;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto reading = read_sync_config(text);
  const auto* config = std::get_if<SyncConfig>(&reading);
  const auto parsed = plain_parse(text);
  const bool well_typed = parsed && velmora::fuzz::is_sync_config(*parsed);
  if (config == nullptr) {
    require(!well_typed, "a well-typed config is accepted");
    require(!std::get<std::string>(reading).empty(), "a refusal has a text");
    return 0;
  }

  require(well_typed, "only a well-typed config is accepted");
  require(parse_agrees(*parsed, *config), "the fields are the values the text holds");

  const std::string again_text = written(*config);
  const auto again = read_sync_config(again_text);
  const auto* round_trip = std::get_if<SyncConfig>(&again);
  require(round_trip != nullptr, "the written config reads again");
  require(same(*round_trip, *config), "the written config reads to an equal value");
  return 0;
}

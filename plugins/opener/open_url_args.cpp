#include "plugins/opener/open_url_args.hpp"

#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace velmora::plugins::opener {
namespace {

constexpr std::string_view kCommand = "open_url";

std::invalid_argument invalid(std::string_view key, const std::string& cause) {
  return std::invalid_argument("invalid args `" + std::string(key) + "` for command `" + std::string(kCommand) +
                               "`: " + cause);
}

std::string describe(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

std::string text_of(std::string_view key, const nlohmann::json& value) {
  if (!value.is_string()) throw invalid(key, "invalid type: " + describe(value) + ", expected a string");
  return value.get<std::string>();
}

}  // namespace

OpenUrlArgs read_open_url_args(const framework::InvokeArgs& args) {
  const auto* json = std::get_if<nlohmann::json>(&args);
  if (!json) {
    throw invalid("url", "command open_url expected a value for key url but the IPC call used a bytes payload");
  }
  const bool object = json->is_object();
  const auto url = object ? json->find("url") : json->end();
  if (!object || url == json->end()) throw invalid("url", "command open_url missing required key url");

  OpenUrlArgs read{text_of("url", *url), std::nullopt};
  if (const auto with = json->find("with"); with != json->end() && !with->is_null()) read.with = text_of("with", *with);
  return read;
}

}  // namespace velmora::plugins::opener

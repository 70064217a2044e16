/*
 * Reads one command's arguments from an invoke call, which carries either JSON or bytes. The
 * constructor keeps a pointer to the JSON only when it is an object; required and optional look
 * keys up there, and the typed readers check the kind of the value found. Each failure is an
 * InvalidArgs whose text invalid builds in the host's shape, with describe naming the value found.
 */
#include "plugins/http/command_args.hpp"

#include <limits>
#include <variant>

namespace velmora::plugins::http {
namespace {

// Names a value for the error text: true gives boolean `true`, and a string keeps the quotes that
// dump adds, so "x" gives string "x".
std::string describe(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string: return "string " + value.dump();
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

}  // namespace

CommandArgs::CommandArgs(std::string_view command, const framework::InvokeArgs& args) : command_(command) {
  // A JSON array or scalar leaves object_ null, so every key then reads as missing.
  if (const auto* json = std::get_if<nlohmann::json>(&args)) {
    if (json->is_object()) object_ = json;
  } else {
    bytes_payload_ = true;
  }
}

InvalidArgs CommandArgs::invalid(std::string_view key, std::string_view cause) const {
  return InvalidArgs("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(cause));
}

InvalidArgs CommandArgs::wrong_type(std::string_view key, const nlohmann::json& found,
                                    std::string_view expected) const {
  return invalid(key, "invalid type: " + describe(found) + ", expected " + std::string(expected));
}

const nlohmann::json& CommandArgs::required(std::string_view key) const {
  if (bytes_payload_) {
    throw invalid(key, "command " + command_ + " expected a value for key " + std::string(key) +
                           " but the IPC call used a bytes payload");
  }
  if (object_) {
    if (auto it = object_->find(key); it != object_->end()) return *it;
  }
  throw invalid(key, "command " + command_ + " missing required key " + std::string(key));
}

const nlohmann::json* CommandArgs::optional(std::string_view key) const {
  // For a bytes payload this throws the same error as required, so optional never returns for
  // bytes.
  if (bytes_payload_) static_cast<void>(required(key));
  if (!object_) return nullptr;
  auto it = object_->find(key);
  // A null value counts the same as an absent key.
  return (it == object_->end() || it->is_null()) ? nullptr : &*it;
}

std::string CommandArgs::required_string(std::string_view key) const {
  const auto& value = required(key);
  if (!value.is_string()) throw wrong_type(key, value, "a string");
  return value.get<std::string>();
}

std::uint32_t CommandArgs::required_u32(std::string_view key) const {
  const auto& value = required(key);
  // 7 gives 7; 4294967296 is unsigned but too large, and since unsigned numbers also count as
  // integers it falls to the invalid-value text below.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
  }
  if (value.is_number_integer()) throw invalid(key, "invalid value: " + describe(value) + ", expected u32");
  // Floats, strings and other kinds get the invalid-type text, so 1.5 gives "invalid type:
  // floating point `1.5`, expected u32".
  throw wrong_type(key, value, "u32");
}

}  // namespace velmora::plugins::http

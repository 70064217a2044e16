/*
 * Looks up a command's arguments by key in a JSON payload and checks each against the type asked
 * for. A missing or ill-typed value throws InvalidArgs, naming the key and the command, with a
 * cause from the reader texts. Every read goes through find, and require adds the missing-key
 * fault.
 */
#include "plugins/health-connect/src/command_args.hpp"

#include <variant>

#include "plugins/health-connect/src/reader_texts.hpp"

namespace velmora::health_connect {

const nlohmann::json* CommandArgs::find(std::string_view key) const {
  const auto* value = std::get_if<nlohmann::json>(&args_);
  // A bytes payload fails every read, optional ones included.
  if (value == nullptr) {
    fail(key, "command " + command_ + " expected a value for key " + std::string(key) +
                  " but the IPC call used a bytes payload");
  }
  // A payload that is not an object reads every key as absent: optional reads give nullopt and
  // required ones fail as missing.
  if (!value->is_object()) return nullptr;
  const auto found = value->find(std::string(key));
  return found == value->end() ? nullptr : &*found;
}

const nlohmann::json& CommandArgs::require(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) fail(key, "command " + command_ + " missing required key " + std::string(key));
  return *value;
}

void CommandArgs::fail(std::string_view key, const std::string& cause) const {
  throw InvalidArgs("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + cause);
}

bool CommandArgs::required_boolean(std::string_view key) const {
  const nlohmann::json& value = require(key);
  if (!value.is_boolean()) fail(key, invalid_type(found_value(value), "a boolean"));
  return value.get<bool>();
}

std::optional<bool> CommandArgs::optional_boolean(std::string_view key) const {
  const nlohmann::json* value = find(key);
  // An explicit JSON null counts the same as an absent key.
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_boolean()) fail(key, invalid_type(found_value(*value), "a boolean"));
  return value->get<bool>();
}

std::string CommandArgs::required_text(std::string_view key) const {
  const nlohmann::json& value = require(key);
  if (!value.is_string()) fail(key, invalid_type(found_value(value), "a string"));
  return value.get<std::string>();
}

SyncConfig CommandArgs::required_sync_config(std::string_view key) const {
  // The value is serialized and read again by read_sync_config, and its fault text, for example a
  // missing field, becomes the cause.
  SyncConfigReading reading = read_sync_config(require(key).dump());
  if (auto* fault = std::get_if<std::string>(&reading)) fail(key, *fault);
  return std::get<SyncConfig>(std::move(reading));
}

}  // namespace velmora::health_connect

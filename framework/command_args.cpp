/*
 * Reads typed arguments from an invoke's arguments, which hold either JSON or a bytes payload.
 * Every typed reader goes through required or optional, and both go through find. Each failure is
 * thrown as an InvalidArgs built by invalid, which puts the key and the command name in front of
 * the cause. Only a reference to the arguments is kept, so they must outlive the reader.
 */
#include "framework/command_args.hpp"

#include <limits>
#include <variant>

#include "framework/reader_texts.hpp"

namespace velmora::framework {

CommandArgs::CommandArgs(std::string_view command, const InvokeArgs& args) : command_(command), args_(args) {}

InvalidArgs CommandArgs::invalid(std::string_view key, std::string_view cause) const {
  return InvalidArgs("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(cause));
}

InvalidArgs CommandArgs::wrong_type(std::string_view key, const nlohmann::json& found,
                                    std::string_view expected) const {
  return invalid(key, invalid_type(found_value(found), expected));
}

const nlohmann::json* CommandArgs::find(std::string_view key) const {
  const auto* value = std::get_if<nlohmann::json>(&args_);
  // A bytes payload throws here, before any key is looked up, so optional reads fail on it too.
  if (value == nullptr) {
    throw invalid(key, "command " + command_ + " expected a value for key " + std::string(key) +
                           " but the IPC call used a bytes payload");
  }
  // JSON that is not an object, such as an array or a number, has no keys, and every key reads as
  // absent.
  if (!value->is_object()) return nullptr;
  const auto found = value->find(key);
  return found == value->end() ? nullptr : &*found;
}

const nlohmann::json& CommandArgs::required(std::string_view key) const {
  const nlohmann::json* value = find(key);
  if (value == nullptr) throw invalid(key, "command " + command_ + " missing required key " + std::string(key));
  return *value;
}

const nlohmann::json* CommandArgs::optional(std::string_view key) const {
  const nlohmann::json* value = find(key);
  // An explicit null counts as absent, so {"x": null} gives nullopt from optional_string instead
  // of a type error.
  return value == nullptr || value->is_null() ? nullptr : value;
}

std::string CommandArgs::required_string(std::string_view key) const {
  const nlohmann::json& value = required(key);
  if (!value.is_string()) throw wrong_type(key, value, "a string");
  return value.get<std::string>();
}

std::optional<std::string> CommandArgs::optional_string(std::string_view key) const {
  const nlohmann::json* value = optional(key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) throw wrong_type(key, *value, "a string");
  return value->get<std::string>();
}

bool CommandArgs::required_boolean(std::string_view key) const {
  const nlohmann::json& value = required(key);
  if (!value.is_boolean()) throw wrong_type(key, value, "a boolean");
  return value.get<bool>();
}

std::optional<bool> CommandArgs::optional_boolean(std::string_view key) const {
  const nlohmann::json* value = optional(key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_boolean()) throw wrong_type(key, *value, "a boolean");
  return value->get<bool>();
}

std::uint32_t CommandArgs::required_u32(std::string_view key) const {
  const nlohmann::json& value = required(key);
  // 5 is stored unsigned and passes; 4294967296 fails the bound, and -1, a signed integer, is not
  // unsigned, so both go on to the invalid-value rejection below.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
  }
  // A whole number out of range is the right type with the wrong value.
  if (value.is_number_integer()) throw invalid(key, invalid_value(found_value(value), "u32"));
  // Reached by fractions such as 1.5, by strings and by every other kind of value.
  throw wrong_type(key, value, "u32");
}

}  // namespace velmora::framework

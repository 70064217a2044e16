// Reading a command's arguments, with the host's invalid-arguments texts:
// "invalid args `KEY` for command `COMMAND`: " + the cause.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/invoke.hpp"

namespace velmora::plugins::http {

// A failure to read an argument; what() is the whole rejection text.
class InvalidArgs : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CommandArgs {
 public:
  CommandArgs(std::string_view command, const framework::InvokeArgs& args);

  // The value under `key`: throws InvalidArgs when it is missing (or the call carried bytes).
  const nlohmann::json& required(std::string_view key) const;
  // The value under `key`, or nothing when it is missing or null.
  const nlohmann::json* optional(std::string_view key) const;

  std::string required_string(std::string_view key) const;
  std::uint32_t required_u32(std::string_view key) const;

  // An InvalidArgs for `key` with `cause`.
  InvalidArgs invalid(std::string_view key, std::string_view cause) const;
  // The JSON reader's description of a value of the wrong type.
  InvalidArgs wrong_type(std::string_view key, const nlohmann::json& found, std::string_view expected) const;

 private:
  std::string command_;
  const nlohmann::json* object_ = nullptr;  // null when the call carried bytes or no object
  bool bytes_payload_ = false;
};

}  // namespace velmora::plugins::http

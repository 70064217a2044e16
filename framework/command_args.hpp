// Reading a command's arguments one key at a time, with the host's invalid-arguments texts:
// "invalid args `KEY` for command `NAME`: " and the cause.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/invoke.hpp"

namespace velmora::framework {

// An argument that cannot be read; what() is the whole rejection text.
class InvalidArgs : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Each argument is looked up by its key alone: other keys are ignored, and a value that is not an
// object has no keys. When the call carried bytes, every read fails, optional ones included.
// The reads throw InvalidArgs; the causes of a wrong value are the JSON reader's texts.
class CommandArgs {
 public:
  // Keeps a reference to `args`, which must outlive the reader.
  CommandArgs(std::string_view command, const InvokeArgs& args);

  const nlohmann::json& required(std::string_view key) const;
  // Null when the key is absent or holds null.
  const nlohmann::json* optional(std::string_view key) const;

  std::string required_string(std::string_view key) const;
  std::optional<std::string> optional_string(std::string_view key) const;
  bool required_boolean(std::string_view key) const;
  std::optional<bool> optional_boolean(std::string_view key) const;
  std::uint32_t required_u32(std::string_view key) const;

  // The rejection of `key` for `cause`.
  InvalidArgs invalid(std::string_view key, std::string_view cause) const;
  // The rejection of `key` for a value of the wrong type: "invalid type: " + what was found + ", expected ...".
  InvalidArgs wrong_type(std::string_view key, const nlohmann::json& found, std::string_view expected) const;

 private:
  // The value under `key`, or null when it is absent.
  const nlohmann::json* find(std::string_view key) const;

  std::string command_;
  const InvokeArgs& args_;
};

}  // namespace velmora::framework

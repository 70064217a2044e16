// Reading a command's arguments, one key at a time, with the host's invalid-arguments texts.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/invoke.hpp"
#include "plugins/health-connect/src/models.hpp"

namespace velmora::health_connect {

// An argument that cannot be read: "invalid args `KEY` for command `NAME`: " and the cause.
class InvalidArgs : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Looks each argument up by its key alone; other keys are ignored. Every read throws InvalidArgs
// when the argument cannot be read.
class CommandArgs {
 public:
  CommandArgs(std::string_view command, const framework::InvokeArgs& args) : command_(command), args_(args) {}

  bool required_boolean(std::string_view key) const;
  std::optional<bool> optional_boolean(std::string_view key) const;  // absent and null: not given
  std::string required_text(std::string_view key) const;
  SyncConfig required_sync_config(std::string_view key) const;

 private:
  // The value under `key`; null when absent (a value that is not an object has no keys).
  const nlohmann::json* find(std::string_view key) const;
  const nlohmann::json& require(std::string_view key) const;
  [[noreturn]] void fail(std::string_view key, const std::string& cause) const;

  std::string command_;
  const framework::InvokeArgs& args_;
};

}  // namespace velmora::health_connect

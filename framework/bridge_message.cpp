/*
 * Parses the posted text without exceptions; invalid JSON comes back as a discarded value, which
 * fails the object check like any other non-object.
 */
#include "framework/bridge_message.hpp"

namespace velmora::framework {

std::optional<BridgeMessage> read_bridge_message(std::string_view text) {
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  const auto key = json.find("key");
  if (key == json.end() || !key->is_string()) return std::nullopt;
  const auto args = json.find("args");
  return BridgeMessage{key->get<std::string>(), args == json.end() ? nlohmann::json::object() : std::move(*args)};
}

}  // namespace velmora::framework

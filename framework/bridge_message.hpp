// The page's half of a bridge call: the JSON text of {key, args} that the bridge script posts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmora::framework {

struct BridgeMessage {
  std::string key;
  nlohmann::json args;  // an empty object when the page sent none
};

// The call that `text` describes, or nothing when it is not a JSON object with a text `key`.
std::optional<BridgeMessage> read_bridge_message(std::string_view text);

}  // namespace velmora::framework

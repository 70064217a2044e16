// The bridge's {key, args} message reading and the permission check on arbitrary messages: a
// call reaches a plugin only when its key is granted and it comes from the window "main" on the
// local origin; every other call is refused with the ACL text and reaches no plugin.
//
// Input: one byte that picks the calling page (its origin and window label), then the message.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/acl/build_permission_tables.hpp"
#include "framework/app.hpp"
#include "framework/bridge_message.hpp"
#include "framework/dispatch.hpp"
#include "tests/fuzz/fuzz_check.hpp"

namespace {

using velmora::framework::Invoke;
using velmora::framework::acl::Origin;
using velmora::fuzz::require;

struct Reply : velmora::framework::ReplySink {
  void resolve_json(std::string) override { ++answers; }
  void resolve_bytes(velmora::framework::Bytes) override { ++answers; }
  void reject(std::string message) override {
    ++answers;
    rejection = std::move(message);
  }
  int answers = 0;
  std::optional<std::string> rejection;
};

// What the plugins were handed; they take every call and answer none.
struct Received {
  std::string plugin;
  std::string command;
  nlohmann::json args;
};

struct Harness {
  std::vector<Received> received;
  std::optional<velmora::framework::App> app;
};

// Every plugin the permission set names but "tray", whose granted keys therefore find no plugin.
constexpr std::string_view kPlugins[] = {"health-connect", "http",  "opener",    "app",     "event", "image",
                                         "menu",           "path",  "resources", "webview", "window"};

Harness& harness() {
  static Harness* built = [] {
    auto* harness = new Harness;
    velmora::framework::AppBuilder builder;
    for (std::string_view name : kPlugins) {
      velmora::framework::PluginBuilder plugin{std::string(name)};
      plugin.invoke_handler([harness, name](Invoke& call) {
        harness->received.push_back({std::string(name), call.command, std::get<nlohmann::json>(call.args)});
        return true;
      });
      builder.plugin(std::move(plugin).build());
    }
    static constexpr velmora::framework::AssetTableData no_assets{};
    velmora::framework::Config config;
    config.identifier = "com.example.velmora-fuzz";
    auto app = std::move(builder).build(velmora::framework::AppContext{
        config, velmora::framework::PackageInfo{}, velmora::framework::WindowIcon{},
        velmora::framework::acl::PermissionChecker(velmora::framework::acl::build_permission_tables()),
        velmora::framework::AssetTable(no_assets)});
    harness->app.emplace(std::get<velmora::framework::App>(std::move(app)));
    return harness;
  }();
  return *built;
}

constexpr std::string_view kWindows[] = {"main", "Main", "main ", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Origin origin = (data[0] & 1) != 0 ? Origin::Remote : Origin::Local;
  const std::string window(kWindows[(data[0] >> 1) % std::size(kWindows)]);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const auto message = velmora::framework::read_bridge_message(text);
  const auto parsed = nlohmann::json::parse(text, nullptr, false);
  const bool is_call = parsed.is_object() && parsed.contains("key") && parsed["key"].is_string();
  require(message.has_value() == is_call, "a message is a call exactly when it is an object with a text key");
  if (!message) return 0;

  Harness& h = harness();
  h.received.clear();
  auto reply = std::make_shared<Reply>();
  h.app->dispatch({message->key, message->args, origin, window, window, velmora::framework::Resolver(reply),
                   std::make_shared<velmora::framework::PageLifetime>()});

  const auto& granted = h.app->context().permissions.tables().allowed_commands;
  const bool admitted = granted.contains(message->key) && window == "main" && origin == Origin::Local;
  if (!admitted) {
    require(h.received.empty(), "a refused call reaches no plugin");
    require(reply->answers == 1 && reply->rejection == "Command " + message->key + " not allowed by ACL",
            "a refused call is rejected with the ACL text");
    return 0;
  }
  const std::string_view key = message->key;
  const auto bar = key.find('|');
  const std::string_view plugin = key.substr(std::string_view("plugin:").size(), bar - std::string_view("plugin:").size());
  const std::string_view command = key.substr(bar + 1);
  if (plugin == "tray") {
    require(h.received.empty() && reply->rejection == "Command " + std::string(command) + " not found",
            "a granted key without its plugin is not found");
    return 0;
  }
  require(h.received.size() == 1, "an admitted call reaches one plugin");
  require(h.received[0].plugin == plugin && h.received[0].command == command, "it reaches the plugin the key names");
  require(h.received[0].args == message->args, "with the arguments as sent");
  require(reply->answers == 0, "the plugin, not the host, answers an admitted call");
  return 0;
}

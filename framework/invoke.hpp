// One bridge call as a plugin receives it, and the channel that answers it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/acl/types.hpp"
#include "framework/app_handle.hpp"
#include "framework/page_lifetime.hpp"
#include "framework/runtime.hpp"

namespace velmora::framework {

using Bytes = std::vector<std::uint8_t>;

// The arguments of a call: a JSON value, or raw bytes when the page sent a binary payload.
using InvokeArgs = std::variant<nlohmann::json, Bytes>;

// What the window backend does with an answer; called exactly once, from any thread.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  virtual void resolve_json(std::string json_text) = 0;
  virtual void resolve_bytes(Bytes bytes) = 0;
  virtual void reject(std::string message) = 0;
};

// Answers one call. Copies share the call; only the first answer counts, later ones are dropped,
// so a call is answered at most once whoever holds a copy.
class Resolver {
 public:
  explicit Resolver(std::shared_ptr<ReplySink> sink);

  // `json_text` is the result's JSON text, written as the command wants it on the wire.
  void resolve(std::string json_text) const;
  void resolve(const nlohmann::json& value) const;
  void resolve_bytes(Bytes bytes) const;
  void reject(std::string message) const;

  bool answered() const { return state_->answered.load(); }

 private:
  struct State {
    std::shared_ptr<ReplySink> sink;
    std::atomic<bool> answered{false};
  };
  bool claim() const;

  std::shared_ptr<State> state_;
};

// For a task that answers `resolver`'s call: what the task throws rejects the call with its text.
TaskFailure rejecting(Resolver resolver);

// The permission scopes that the call's grant carries; null where there is none.
struct CallScopes {
  const acl::UrlScope* command = nullptr;
  const acl::UrlScope* global = nullptr;
};

struct Invoke {
  std::string command;  // the bare command name, without "plugin:" and the plugin's name
  InvokeArgs args;
  Resolver resolver;
  AppHandle app;
  CallScopes scopes;
  std::string window_label;
  std::string webview_label;
  // The calling page: what a plugin keeps for it goes when it ends.
  std::shared_ptr<PageLifetime> page;
};

}  // namespace velmora::framework

/*
 * Copies of a Resolver share one State, and its atomic flag lets only one answer, from whichever
 * thread, reach the sink.
 */
#include "framework/invoke.hpp"

namespace velmora::framework {

Resolver::Resolver(std::shared_ptr<ReplySink> sink) : state_(std::make_shared<State>()) {
  state_->sink = std::move(sink);
}

// exchange returns the previous value, so only the first caller sees false and wins the claim.
bool Resolver::claim() const { return !state_->answered.exchange(true); }

void Resolver::resolve(std::string json_text) const {
  if (claim()) state_->sink->resolve_json(std::move(json_text));
}

void Resolver::resolve(const nlohmann::json& value) const { resolve(value.dump()); }

void Resolver::resolve_bytes(Bytes bytes) const {
  if (claim()) state_->sink->resolve_bytes(std::move(bytes));
}

void Resolver::reject(std::string message) const {
  if (claim()) state_->sink->reject(std::move(message));
}

TaskFailure rejecting(Resolver resolver) {
  // Text a failing task reports becomes a rejection, dropped like any answer if the call was
  // already answered.
  return [resolver = std::move(resolver)](std::string text) { resolver.reject(std::move(text)); };
}

}  // namespace velmora::framework

// A reply sink for tests: keeps every answer a call gets and lets a test wait for them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/invoke.hpp"

namespace velmora::testing {

struct RecordedReply {
  enum class Kind { Json, Bytes, Rejection } kind;
  std::string text;  // the JSON text or the rejection message
  framework::Bytes bytes;
};

class RecordingReply : public framework::ReplySink {
 public:
  void resolve_json(std::string json_text) override { add({RecordedReply::Kind::Json, std::move(json_text), {}}); }
  void resolve_bytes(framework::Bytes bytes) override { add({RecordedReply::Kind::Bytes, {}, std::move(bytes)}); }
  void reject(std::string message) override { add({RecordedReply::Kind::Rejection, std::move(message), {}}); }

  // Waits until `count` answers have arrived, or the timeout has passed; returns what arrived.
  std::vector<RecordedReply> wait_for(std::size_t count = 1,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, timeout, [&] { return replies_.size() >= count; });
    return replies_;
  }

  std::vector<RecordedReply> replies() {
    std::scoped_lock lock(mutex_);
    return replies_;
  }

 private:
  void add(RecordedReply reply) {
    {
      std::scoped_lock lock(mutex_);
      replies_.push_back(std::move(reply));
    }
    arrived_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<RecordedReply> replies_;
};

// A resolver wired to a fresh recording sink.
inline std::pair<framework::Resolver, std::shared_ptr<RecordingReply>> recording_resolver() {
  auto sink = std::make_shared<RecordingReply>();
  return {framework::Resolver(sink), sink};
}

}  // namespace velmora::testing

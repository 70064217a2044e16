// The HTTP plugin inside a test application, called the way the bridge calls it, with the URL
// scope that the test names.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "framework/app.hpp"
#include "plugins/http/http.hpp"
#include "tests/cpp/support/recording_reply.hpp"
#include "tests/cpp/support/test_app.hpp"

namespace velmora::testing {

class HttpBridge {
 public:
  struct Response {
    nlohmann::json head;  // fetch_send's answer
    framework::Bytes body;
    std::string text() const { return std::string(body.begin(), body.end()); }
  };
  using Outcome = std::variant<Response, std::string>;  // or the rejection

  explicit HttpBridge(framework::acl::UrlScope scope)
      : scope_(std::move(scope)), plugin_(plugins::http::init()), app_(make_test_app({*plugin_})) {}
  ~HttpBridge() {
    // The application then holds the last reference, so the plugin ends inside its teardown.
    plugin_.reset();
  }
  HttpBridge(const HttpBridge&) = delete;
  HttpBridge& operator=(const HttpBridge&) = delete;

  // Calls `command` and returns its answer sink without waiting.
  std::shared_ptr<RecordingReply> start(const std::string& command, framework::InvokeArgs args) {
    auto [resolver, sink] = recording_resolver();
    framework::Invoke call{command, std::move(args), resolver, app_.handle(), framework::CallScopes{&scope_, nullptr},
                           "main", "main", page_};
    EXPECT_TRUE(plugin_->handler(call)) << command;
    return sink;
  }

  // Calls `command` and waits for its answer.
  RecordedReply call(const std::string& command, framework::InvokeArgs args) {
    auto replies = start(command, std::move(args))->wait_for(1, std::chrono::seconds(30));
    if (replies.empty()) return {RecordedReply::Kind::Rejection, "(no answer in time)", {}};
    return std::move(replies.front());
  }

  // Ends the calling page, as a reload does; later calls come from a new one.
  void end_page() { std::exchange(page_, std::make_shared<framework::PageLifetime>())->end(); }

  // Ends the process the way a clean exit does: exit hooks first.
  [[noreturn]] void exit(int status) { app_.exit(status); }

  using Headers = std::vector<std::pair<std::string, std::string>>;  // sent as [[name, value], ...]

  static nlohmann::json fetch_args(const std::string& method, const std::string& url, const Headers& headers = {},
                                   const std::optional<std::string>& body = std::nullopt) {
    return {{"method", method},
            {"url", url},
            {"headers", nlohmann::json(headers)},
            {"body", body ? nlohmann::json(*body) : nullptr}};
  }

  // fetch, fetch_send and fetch_read_body in a row, as the front end's shim does.
  Outcome fetch(const std::string& method, const std::string& url, const Headers& headers = {},
                const std::optional<std::string>& body = std::nullopt) {
    const auto rid = call("fetch", fetch_args(method, url, headers, body));
    if (rid.kind != RecordedReply::Kind::Json) return rid.text;
    const auto sent = call("fetch_send", nlohmann::json{{"rid", nlohmann::json::parse(rid.text)}});
    if (sent.kind != RecordedReply::Kind::Json) return sent.text;
    Response response{nlohmann::json::parse(sent.text), {}};
    auto body_read = call("fetch_read_body", nlohmann::json{{"rid", response.head.at("bodyRid")}});
    if (body_read.kind != RecordedReply::Kind::Bytes) return "fetch_read_body: " + body_read.text;
    response.body = std::move(body_read.bytes);
    return response;
  }

 private:
  framework::acl::UrlScope scope_;
  std::optional<framework::Plugin> plugin_;
  framework::App app_;
  std::shared_ptr<framework::PageLifetime> page_ = std::make_shared<framework::PageLifetime>();
};

}  // namespace velmora::testing

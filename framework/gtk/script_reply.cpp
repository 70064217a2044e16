#include "framework/gtk/script_reply.hpp"

#include <nlohmann/json.hpp>

#include "framework/fatal.hpp"
#include "framework/gtk/main_thread.hpp"

namespace velmora::framework::gtk {

ScriptReply::ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context, std::shared_ptr<PageLifetime> page,
                         OneTimeBytes& results)
    : channel_(std::make_shared<Channel>(Channel{ScriptMessageReplyPtr(webkit_script_message_reply_ref(reply)),
                                                 retain(context), std::move(page)})),
      results_(results) {}

ScriptReply::~ScriptReply() {
  // An unanswered call still holds WebKit references; they are dropped where they live. Handing
  // them over allocates, and a destructor cannot pass a failure on: one is fatal here.
  if (channel_) callback_boundary([&] { post_to_main([channel = std::move(channel_)] {}); });
}

void ScriptReply::Channel::answer(const std::string& envelope) const {
  // The reply goes to the page that asked; once it has ended, the view may show another in its
  // place (a reload after its web process ended), and that page asked nothing.
  if (page->ended()) return;
  const auto value = adopt(jsc_value_new_string(context.get(), envelope.c_str()));
  webkit_script_message_reply_return_value(reply.get(), value.get());
}

void ScriptReply::resolve_json(std::string json_text) {
  post_to_main([channel = std::move(channel_), envelope = "{\"ok\":" + json_text + "}"] {
    channel->answer(envelope);
  });
}

void ScriptReply::resolve_bytes(Bytes bytes) {
  post_to_main([channel = std::move(channel_), &results = results_, bytes = std::move(bytes)]() mutable {
    if (channel->page->ended()) return;
    channel->answer("{\"bytes\":\"" + results.put(std::move(bytes), channel->page) + "\"}");
  });
}

void ScriptReply::reject(std::string message) {
  const nlohmann::json text = std::move(message);
  post_to_main([channel = std::move(channel_),
                envelope = "{\"error\":" + text.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}"] {
    channel->answer(envelope);
  });
}

}  // namespace velmora::framework::gtk

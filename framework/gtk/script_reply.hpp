// Answers one bridge message: the reply is written on the main thread whichever thread resolves,
// and only while the page that sent it is still shown; an answer to a page that has ended is dropped.
#pragma once

#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "framework/gtk/glib_handles.hpp"
#include "framework/gtk/one_time_bytes.hpp"
#include "framework/invoke.hpp"
#include "framework/page_lifetime.hpp"

namespace velmora::framework::gtk {

class ScriptReply final : public ReplySink {
 public:
  // Takes references on `reply` and on `context`, the script context the message came from, and
  // `page`, the page that sent it. `results` keeps raw results for the page to fetch; it must
  // outlive every reply.
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context, std::shared_ptr<PageLifetime> page,
              OneTimeBytes& results);
  ~ScriptReply() override;

  void resolve_json(std::string json_text) override;
  void resolve_bytes(Bytes bytes) override;
  void reject(std::string message) override;

 private:
  // The WebKit handles, touched and released on the main thread only.
  struct Channel {
    ScriptMessageReplyPtr reply;
    GObjectPtr<JSCContext> context;
    std::shared_ptr<PageLifetime> page;

    void answer(const std::string& envelope) const;
  };

  std::shared_ptr<Channel> channel_;
  OneTimeBytes& results_;
};

}  // namespace velmora::framework::gtk

// Answers one bridge message: the reply is written on the main thread whichever thread resolves.
#pragma once

#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "framework/gtk/glib_handles.hpp"
#include "framework/gtk/one_time_bytes.hpp"
#include "framework/invoke.hpp"

namespace velmora::framework::gtk {

class ScriptReply final : public ReplySink {
 public:
  // Takes references on `reply` and on `context`, the script context the message came from.
  // `results` keeps raw results for the page to fetch; it must outlive every reply.
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context, OneTimeBytes& results);
  ~ScriptReply() override;

  void resolve_json(std::string json_text) override;
  void resolve_bytes(Bytes bytes) override;
  void reject(std::string message) override;

 private:
  // The WebKit handles, touched and released on the main thread only.
  struct Channel {
    ScriptMessageReplyPtr reply;
    GObjectPtr<JSCContext> context;

    void answer(const std::string& envelope) const;
  };

  std::shared_ptr<Channel> channel_;
  OneTimeBytes& results_;
};

}  // namespace velmora::framework::gtk

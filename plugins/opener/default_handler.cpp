/*
 * Launches the desktop's default handler for a URL through GIO and turns a failure into a message.
 */
#include "plugins/opener/default_handler.hpp"

#include <gio/gio.h>

#include <memory>

namespace velmora::plugins::opener {
namespace {

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

}  // namespace

std::optional<std::string> open_with_default_handler(const std::string& url) {
  GError* raw = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw)) return std::nullopt;
  // The error, when GIO set one, is owned here and freed on return; without one the message says
  // no handler.
  const Error error(raw);
  return "failed to open url " + url + ": " + (error ? error->message : "no handler");
}

}  // namespace velmora::plugins::opener

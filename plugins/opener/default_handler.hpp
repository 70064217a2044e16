// Handing a URL to the desktop's default handler for its scheme (GIO, which starts the handler
// from its desktop entry with an argument vector; no shell is involved).
#pragma once

#include <optional>
#include <string>

namespace velmora::plugins::opener {

// Nothing when the handler was started, else the reason it was not. Blocks while the handler is
// looked up and started.
std::optional<std::string> open_with_default_handler(const std::string& url);

}  // namespace velmora::plugins::opener

// The arguments of open_url: `url`, and `with`, the application to open it with (optional).
#pragma once

#include <optional>
#include <string>

#include "framework/invoke.hpp"

namespace velmora::plugins::opener {

struct OpenUrlArgs {
  std::string url;
  std::optional<std::string> with;
};

// Throws framework::InvalidArgs with the host's invalid-arguments text:
// "invalid args `KEY` for command `open_url`: " + the cause.
OpenUrlArgs read_open_url_args(const framework::InvokeArgs& args);

}  // namespace velmora::plugins::opener

#include "plugins/opener/open_url_args.hpp"

#include "framework/command_args.hpp"

namespace velmora::plugins::opener {

OpenUrlArgs read_open_url_args(const framework::InvokeArgs& args) {
  const framework::CommandArgs read("open_url", args);
  // Braced initialisation reads `url` first, so a bytes payload is reported for it.
  return OpenUrlArgs{read.required_string("url"), read.optional_string("with")};
}

}  // namespace velmora::plugins::opener

// The request that `fetch` describes: read from the command's arguments and checked the way the
// web's fetch checks a request before anything is sent.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/command_args.hpp"

namespace velmora::plugins::http {

using Header = std::pair<std::string, std::string>;
using HeaderList = std::vector<Header>;

struct FetchRequest {
  std::string method;  // a token; the six standard methods in upper case
  std::string url;     // as the page gave it
  HeaderList headers;  // names and values as given, values without surrounding blanks or tabs
  std::optional<std::string> body;
};

// Reads {method, url, headers, body}. Throws framework::InvalidArgs for arguments of the wrong shape and
// std::invalid_argument for a request the web's fetch refuses (a method or header that is not
// valid HTTP, a body on GET or HEAD). No refusal text holds a header's value.
FetchRequest read_fetch_request(const framework::CommandArgs& args);

}  // namespace velmora::plugins::http

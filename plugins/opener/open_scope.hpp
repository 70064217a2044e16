// Which URLs the opener may open: those that match an allow entry of its global scope and no deny
// entry, each entry's `url` a glob over the whole URL text. The entries name no application, so
// a call that names one (`with`) is admitted by none of them.
#pragma once

#include <optional>
#include <string>

#include "framework/acl/types.hpp"

namespace velmora::plugins::opener {

bool scope_admits(const framework::acl::UrlScope* scope, const std::string& url,
                  const std::optional<std::string>& with);

// The refusal for a URL the scope does not admit.
std::string open_refusal(const std::string& url);

}  // namespace velmora::plugins::opener

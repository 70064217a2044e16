// The opener: the plugin "opener" with the command open_url {url, with?} -> null, and the page
// script that hands links that would open a new window to the desktop's default handler.
#pragma once

#include "framework/plugin.hpp"

namespace velmora::plugins::opener {

// The plugin with link opening turned on (its page script installed).
framework::Plugin init();

}  // namespace velmora::plugins::opener

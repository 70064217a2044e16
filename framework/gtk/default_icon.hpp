// The icon of every window that names none of its own.
#pragma once

#include "framework/context.hpp"

namespace velmora::framework::gtk {

// Uses the pixels where they are (read-only data lives as long as the process); an empty icon
// leaves GTK's default. Throws when the pixels do not fill the stated size.
void set_default_window_icon(const WindowIcon& icon);

}  // namespace velmora::framework::gtk

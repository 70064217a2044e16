// The boundary to the platform's windows and web views. Everything that touches a window system
// or a web engine lives behind it, in the backend's own folder.
#pragma once

#include "framework/app.hpp"

namespace velmora::framework::backend {

// Enters the window event loop on the calling thread and never returns. A display that cannot be
// opened throws FatalError ("Failed to setup app: " and the cause) before the loop starts. On
// Ready it creates the configured windows, then calls App::finish_ready; a failure or exception
// there ends the process with "Failed to setup app: " and the error, and any other exception in a
// callback of the loop ends it with its fatal message. When the last window has closed, or the
// process is asked to quit, it tells the callback and ends the process through App::exit(0). A
// window whose web process ends unasked loads the page it showed again, up to three times within a
// minute; the next end within that minute is fatal. From before GTK starts, a fatal log message of
// GLib, GTK or WebKit ends the process with the fatal exit status and one line carrying its text.
[[noreturn]] void run_event_loop(App& app, const RunEventCallback& callback);

}  // namespace velmora::framework::backend

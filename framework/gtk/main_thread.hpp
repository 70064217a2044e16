// Hands work to the thread that runs the window event loop.
#pragma once

#include <functional>

namespace velmora::framework::gtk {

// Runs `task` on the main loop: at once when called there, otherwise as soon as the loop is
// idle enough to take it. Safe to call from any thread.
void post_to_main(std::function<void()> task);

}  // namespace velmora::framework::gtk

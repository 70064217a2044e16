// A trial run of the sandbox that WebKit runs its helpers in, for telling why it failed: whether
// bubblewrap can make here the namespaces WebKit asks of it for its D-Bus proxy (and, as anyone
// but root, the user namespace they take) and run a program in them. Only run once WebKit has
// already failed to start its sandbox.
#pragma once

#include <chrono>

#include "framework/library_fatal.hpp"

namespace velmora::framework::gtk {

inline constexpr std::chrono::milliseconds kSandboxTrialTimeout{5000};

// Runs `bwrap --unshare-pid --unshare-uts --ro-bind / / true`, found on PATH, and waits for it at most
// `timeout`; one that takes longer is ended and counts as one that runs.
SandboxTrial try_web_sandbox(std::chrono::milliseconds timeout = kSandboxTrialTimeout);

}  // namespace velmora::framework::gtk

// A trial run of the sandbox that WebKit runs its helpers in, for telling why it failed: whether
// bubblewrap can make a user namespace here and run a program in it. Only run once WebKit has
// already failed to start its sandbox.
#pragma once

#include <chrono>

#include "framework/library_fatal.hpp"

namespace velmora::framework::gtk {

inline constexpr std::chrono::milliseconds kSandboxTrialTimeout{5000};

// Runs `bwrap --unshare-user --ro-bind / / true`, found on PATH, and waits for it at most
// `timeout`; one that takes longer is ended and counts as one that runs.
SandboxTrial try_web_sandbox(std::chrono::milliseconds timeout = kSandboxTrialTimeout);

}  // namespace velmora::framework::gtk

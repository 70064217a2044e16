// The short-lived thread with a large stack on which the application context is built.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <optional>

#include "framework/context.hpp"

namespace velmora {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
inline constexpr const char* kContextThreadName = "gen-app-context";

// Creates a thread; pthread_create's contract (0 or an error number).
using ThreadCreator = std::function<int(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>;

using ContextBuilder = std::function<framework::AppContext(framework::AssetTable)>;

// Runs `build` on a new named thread with an 8 MiB stack and waits for it. A thread that cannot
// be created throws FatalError ("unable to create thread with 8MiB stack: " and the cause); a
// build that fails reports its own error, then the context-creation line, and the process ends
// with 101 at once.
framework::AppContext build_context_on_thread(framework::AssetTable assets, const ContextBuilder& build,
                                              const ThreadCreator& create_thread);

}  // namespace velmora

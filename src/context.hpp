// The application's generated description: configuration, package information, icon, permissions.
#pragma once

#include "framework/context.hpp"

namespace velmora {

// Builds the AppContext from constants and the embedded assets. Runs on the context thread only;
// a failure is a framework::FatalError.
framework::AppContext inner(framework::AssetTable assets);

}  // namespace velmora

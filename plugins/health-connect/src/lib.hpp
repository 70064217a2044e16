// The "health-connect" plugin: its entry point and the way commands reach its backend.
#pragma once

#include <concepts>

#include "framework/plugin.hpp"
#include "framework/state_registry.hpp"
#include "plugins/health-connect/src/stub.hpp"

namespace velmora::health_connect {

// The plugin named "health-connect", with its command handler and its setup hook, which
// registers the one HealthConnect of the application.
framework::Plugin init();

// Anything through which the application's state registry can be reached, such as the
// application handle that comes with each call.
template <class Owner>
concept HealthConnectExt = requires(const Owner& owner) {
  { owner.state() } -> std::same_as<framework::StateRegistry&>;
};

// The registered backend; the registry's lock is held only for the lookup.
template <HealthConnectExt Owner>
HealthConnect& health_connect(const Owner& owner) {
  return owner.state().template get<HealthConnect>();
}

}  // namespace velmora::health_connect

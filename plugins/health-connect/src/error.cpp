/*
 * Gives the fixed text that every Error carries; Error holds no state.
 */
#include "plugins/health-connect/src/error.hpp"

namespace velmora::health_connect {

std::string_view Error::text() const { return "health connect is only available on android"; }

}  // namespace velmora::health_connect

/*
 * Equality compares icon pixels element by element, because std::span has no operator==, and
 * compares the permission checkers through their tables.
 */
#include "framework/context.hpp"

#include <algorithm>

namespace velmora::framework {

bool WindowIcon::operator==(const WindowIcon& other) const {
  return width == other.width && height == other.height && std::ranges::equal(rgba, other.rgba);
}

bool AppContext::operator==(const AppContext& other) const {
  return config == other.config && package_info == other.package_info &&
         default_window_icon == other.default_window_icon &&
         permissions.tables() == other.permissions.tables() && assets == other.assets;
}

}  // namespace velmora::framework

// The read-only description of the application, built once per start and handed to the build.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/acl/permission_checker.hpp"
#include "framework/assets/asset_table.hpp"
#include "framework/semver.hpp"

namespace velmora::framework {

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  bool create_at_start = true;
  bool resizable = true;

  bool operator==(const WindowConfig&) const = default;
};

enum class SecurityPattern { Brownfield, Isolation };

struct SecurityConfig {
  std::optional<std::string> csp;      // none: pages are served unchanged
  std::optional<std::string> dev_csp;  // none
  bool freeze_prototype = false;
  bool asset_protocol = false;  // pages cannot load local files
  SecurityPattern pattern = SecurityPattern::Brownfield;

  bool operator==(const SecurityConfig&) const = default;
};

struct BuildConfig {
  std::string dev_url;        // used only by development builds; parsed and checked when built
  std::string frontend_dist;  // the folder the embedded assets were made from

  bool operator==(const BuildConfig&) const = default;
};

struct BundleConfig {
  std::vector<std::string> icon;

  bool operator==(const BundleConfig&) const = default;
};

struct Config {
  std::string product_name;
  std::string main_binary_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  bool global_bridge_library = false;
  BuildConfig build;
  BundleConfig bundle;

  bool operator==(const Config&) const = default;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;  // the name of the native program's package

  bool operator==(const PackageInfo&) const = default;
};

// Pixels in read-only data, 8-bit RGBA, rows top to bottom; referenced, not copied.
struct WindowIcon {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const WindowIcon& other) const;
};

struct AppContext {
  Config config;
  PackageInfo package_info;
  WindowIcon default_window_icon;
  acl::PermissionChecker permissions;
  AssetTable assets;

  bool operator==(const AppContext& other) const;
};

}  // namespace velmora::framework

// A built application for unit tests: the real permission tables, an empty asset table and the
// given plugins, with its folders under a private temporary directory.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "framework/acl/build_permission_tables.hpp"
#include "framework/app.hpp"

namespace velmora::testing {

inline const framework::AssetTableData& empty_asset_data() {
  static constexpr framework::AssetTableData data{};
  return data;
}

inline framework::AppContext test_context(std::string identifier = "com.example.velmora-test") {
  framework::Config config;
  config.product_name = "velmora-test";
  config.identifier = std::move(identifier);
  return framework::AppContext{config, framework::PackageInfo{}, framework::WindowIcon{},
                               framework::acl::PermissionChecker(framework::acl::build_permission_tables()),
                               framework::AssetTable(empty_asset_data())};
}

// Points the XDG data and cache homes at a fresh temporary folder, so nothing of a test run
// reaches the user's own folders. Returns that folder.
inline std::filesystem::path private_xdg_homes() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
  const std::filesystem::path root = mkdtemp(pattern.data());
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  return root;
}

// Builds an application from `plugins`; a failed build fails the calling test by throwing.
inline framework::App make_test_app(std::vector<framework::Plugin> plugins = {}) {
  framework::AppBuilder builder;
  for (auto& plugin : plugins) builder.plugin(std::move(plugin));
  auto built = std::move(builder).build(test_context());
  if (auto* error = std::get_if<std::string>(&built)) throw std::runtime_error(*error);
  return std::get<framework::App>(std::move(built));
}

}  // namespace velmora::testing

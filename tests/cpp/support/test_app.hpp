// A built application for unit tests: the real permission tables, an empty asset table and the
// given plugins, with its folders under a private temporary directory.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "framework/acl/build_permission_tables.hpp"
#include "framework/app.hpp"
#include "tests/cpp/support/temporary_folder.hpp"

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

// The XDG data and cache homes pointed at a fresh temporary folder, so that nothing of a test run
// reaches the user's own folders. The folder goes with the object: declare it before whatever
// uses the folders, so that they end first.
class PrivateXdgHomes {
 public:
  // A death test's child is a fresh run of the test binary that runs the test again up to the
  // statement and then exits without unwinding: it finds its parent's folder here and uses it
  // rather than making one that nobody would remove.
  static constexpr const char* kInheritedHomes = "VELMORA_TEST_PRIVATE_HOMES";

  PrivateXdgHomes() {
    if (const char* inherited = getenv(kInheritedHomes)) {
      root_ = inherited;
    } else {
      made_.emplace("velmora-test-");
      root_ = made_->path();
      setenv(kInheritedHomes, root_.c_str(), 1);
    }
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
  }
  ~PrivateXdgHomes() {
    if (made_) unsetenv(kInheritedHomes);
  }
  PrivateXdgHomes(const PrivateXdgHomes&) = delete;
  PrivateXdgHomes& operator=(const PrivateXdgHomes&) = delete;

  const std::filesystem::path& root() const { return root_; }

 private:
  std::optional<TemporaryFolder> made_;  // empty when the folder is a parent's
  std::filesystem::path root_;
};

// Builds an application from `plugins`; a failed build fails the calling test by throwing.
inline framework::App make_test_app(std::vector<framework::Plugin> plugins = {}) {
  framework::AppBuilder builder;
  for (auto& plugin : plugins) builder.plugin(std::move(plugin));
  auto built = std::move(builder).build(test_context());
  if (auto* error = std::get_if<std::string>(&built)) throw std::runtime_error(*error);
  return std::get<framework::App>(std::move(built));
}

}  // namespace velmora::testing

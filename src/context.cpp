/*
 * Assembles the application context from fixed values. These are the main window and bundle
 * configuration, the package information, the compiled-in window icon, a permission checker over
 * the build-time permission tables, and the asset table the caller passes in. The development URL
 * and the version text are parsed first, and a failure of either becomes a framework::FatalError.
 */
#include "src/context.hpp"

#include <curl/curl.h>

#include <memory>

#include "framework/acl/build_permission_tables.hpp"
#include "framework/fatal.hpp"
#include "icons/window_icon.hpp"
#include "velmora/build_settings.hpp"

namespace velmora {
namespace {

constexpr const char* kDevUrl = "http://localhost:1420/";

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Development builds load this address instead of the embedded assets; a release build keeps it
// only as part of its configuration, so it must still be a valid URL.
std::string checked_dev_url() {
  // curl_url() yields null when it cannot allocate a handle; that is reported like a URL that
  // fails to parse, and the deleter frees the handle on both paths.
  std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, kDevUrl, 0) != CURLUE_OK) {
    throw framework::FatalError(std::string("invalid development URL: ") + kDevUrl);
  }
  return kDevUrl;
}

framework::Config build_config() {
  framework::WindowConfig main_window;
  main_window.label = "main";
  main_window.url = "index.html";
  main_window.title = "Velmora";
  main_window.width = 1120;
  main_window.height = 780;
  main_window.min_width = 360;
  main_window.min_height = 600;

  framework::Config config;
  config.product_name = "velmora";
  config.main_binary_name = "velmora";
  // The same version text is parsed again in build_package_info as a separate literal, so a change
  // must touch both.
  config.version = "0.2.8";
  config.identifier = std::string(build_settings::identifier);
  config.windows = {main_window};
  config.build = {checked_dev_url(), "../dist"};
  config.bundle.icon = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                        "icons/icon.ico"};
  return config;
}

framework::PackageInfo build_package_info() {
  framework::SemVer version;
  try {
    // Only std::invalid_argument becomes a FatalError here; any other exception from the parse
    // passes up unchanged.
    version = framework::SemVer::parse("0.2.8");
  } catch (const std::invalid_argument& error) {
    throw framework::FatalError(error.what());
  }
  return {"velmora", version, "Quorrin", "Velmora · 个人澜夜手札（睡眠 / 记账 / 饮食运动）", "app"};
}

}  // namespace

framework::AppContext inner(framework::AssetTable assets) {
  framework::Config config = build_config();
  framework::PackageInfo package_info = build_package_info();
  framework::acl::PermissionChecker permissions(framework::acl::build_permission_tables());
  return framework::AppContext{std::move(config), std::move(package_info),
                               framework::WindowIcon{window_icon_rgba, 32, 32}, std::move(permissions), assets};
}

}  // namespace velmora

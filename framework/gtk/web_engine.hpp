// The web context shared by the application's web views: persistent storage under the
// application's folders, the sandboxed web process and the local origin.
#pragma once

#include <functional>

#include <webkit2/webkit2.h>

#include "framework/app_paths.hpp"
#include "framework/assets/asset_table.hpp"
#include "framework/gtk/glib_handles.hpp"
#include "framework/gtk/local_origin_handler.hpp"
#include "framework/gtk/one_time_bytes.hpp"

namespace velmora::framework::gtk {

class WebEngine {
 public:
  // Creates the data and cache folders (mode 0700); throws when that fails.
  WebEngine(const AppPaths& paths, const AssetTable& assets);
  WebEngine(const WebEngine&) = delete;
  WebEngine& operator=(const WebEngine&) = delete;

  WebKitWebContext* context() const { return context_.get(); }
  OneTimeBytes& results() { return results_; }

  // Calls `done` once, on the main loop, when WebKit's network process has written out the web
  // storage of the pages closed before this call.
  void after_storage_written(std::function<void()> done);

 private:
  OneTimeBytes results_;
  LocalOriginHandler origin_;
  GObjectPtr<WebKitWebsiteDataManager> data_;
  GObjectPtr<WebKitWebContext> context_;
};

}  // namespace velmora::framework::gtk

#include "framework/gtk/web_engine.hpp"

#include <memory>

namespace velmora::framework::gtk {
namespace {

constexpr guint kStorageGraceMs = 2000;

// A completion that two sources race to call; only the first call counts.
struct Once {
  std::function<void()> done;
  bool called = false;

  static void call(gpointer self) {
    auto& once = **static_cast<std::shared_ptr<Once>*>(self);
    if (once.called) return;
    once.called = true;
    once.done();
  }
  static void release(gpointer self) { delete static_cast<std::shared_ptr<Once>*>(self); }
};

GObjectPtr<WebKitWebsiteDataManager> persistent_data(const AppPaths& paths) {
  create_private_dir(paths.data_dir);
  create_private_dir(paths.cache_dir);
  // Explicit base folders: without them local storage does not survive a restart.
  return adopt(webkit_website_data_manager_new("base-data-directory", paths.data_dir.c_str(),
                                               "base-cache-directory", paths.cache_dir.c_str(), nullptr));
}

}  // namespace

void WebEngine::after_storage_written(std::function<void()> done) {
  const auto once = std::make_shared<Once>(Once{std::move(done)});
  webkit_website_data_manager_fetch(
      data_.get(), WEBKIT_WEBSITE_DATA_LOCAL_STORAGE, nullptr,
      +[](GObject*, GAsyncResult*, gpointer self) {
        Once::call(self);
        Once::release(self);
      },
      new std::shared_ptr<Once>(once));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kStorageGraceMs,
      +[](gpointer self) -> gboolean {
        Once::call(self);
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<Once>(once), Once::release);
}

WebEngine::WebEngine(const AppPaths& paths, const AssetTable& assets)
    : origin_(assets, results_),
      data_(persistent_data(paths)),
      context_(adopt(webkit_web_context_new_with_website_data_manager(data_.get()))) {
  webkit_web_context_set_sandbox_enabled(context_.get(), TRUE);
  origin_.install(context_.get());
}

}  // namespace velmora::framework::gtk

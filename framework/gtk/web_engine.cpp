#include "framework/gtk/web_engine.hpp"

#include <memory>

#include "framework/fatal.hpp"

namespace velmora::framework::gtk {
namespace {

// WebKit commits web storage in batches about every half second.
constexpr guint kStorageCommitMs = 1000;
constexpr guint kStorageGraceMs = 3000;

GObjectPtr<WebKitWebsiteDataManager> persistent_data(const AppPaths& paths) {
  create_private_dir(paths.data_dir);
  create_private_dir(paths.cache_dir);
  // Explicit base folders: without them local storage does not survive a restart.
  return adopt(webkit_website_data_manager_new("base-data-directory", paths.data_dir.c_str(),
                                               "base-cache-directory", paths.cache_dir.c_str(), nullptr));
}

}  // namespace

void WebEngine::after_storage_written(std::function<void()> done) {
  // Two conditions, both needed: the network process has answered a request sent after the pages
  // closed, and its batch commit interval has passed since. The grace period ends the wait should
  // it never answer.
  struct Barrier {
    std::function<void()> done;
    int pending = 2;
    bool finished = false;

    void arrive() {
      if (--pending == 0) finish();
    }
    void finish() {
      if (finished) return;
      finished = true;
      done();
    }
  };
  using Shared = std::shared_ptr<Barrier>;
  const auto barrier = std::make_shared<Barrier>(Barrier{std::move(done)});
  const auto release = [](gpointer shared) { delete static_cast<Shared*>(shared); };

  webkit_website_data_manager_fetch(
      data_.get(), WEBKIT_WEBSITE_DATA_LOCAL_STORAGE, nullptr,
      +[](GObject*, GAsyncResult*, gpointer shared) {
        const Shared barrier = *static_cast<Shared*>(shared);
        delete static_cast<Shared*>(shared);
        callback_boundary([&barrier] { barrier->arrive(); });
      },
      new Shared(barrier));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kStorageCommitMs,
      +[](gpointer shared) -> gboolean {
        callback_boundary([barrier = *static_cast<Shared*>(shared)] { barrier->arrive(); });
        return G_SOURCE_REMOVE;
      },
      new Shared(barrier), release);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kStorageGraceMs,
      +[](gpointer shared) -> gboolean {
        callback_boundary([barrier = *static_cast<Shared*>(shared)] { barrier->finish(); });
        return G_SOURCE_REMOVE;
      },
      new Shared(barrier), release);
}

WebEngine::WebEngine(const AppPaths& paths, const AssetTable& assets)
    : origin_(assets, results_),
      data_(persistent_data(paths)),
      context_(adopt(webkit_web_context_new_with_website_data_manager(data_.get()))) {
  webkit_web_context_set_sandbox_enabled(context_.get(), TRUE);
  origin_.install(context_.get());
}

}  // namespace velmora::framework::gtk

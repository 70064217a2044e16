// The window event loop on GTK: Ready creates the configured windows, and the last window
// closing or a termination signal ends the process cleanly. A failure inside a callback of the
// loop is fatal where GLib called in.
#include <csignal>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glib-unix.h>
#include <gtk/gtk.h>

#include "framework/backend.hpp"
#include "framework/fatal.hpp"
#include "framework/gtk/app_window.hpp"
#include "framework/gtk/automation.hpp"
#include "framework/gtk/default_icon.hpp"
#include "framework/gtk/fatal_log.hpp"
#include "framework/gtk/sandbox_trial.hpp"
#include "framework/gtk/web_engine.hpp"

namespace velmora::framework::backend {
namespace {

using gtk::AppWindow;

class EventLoop {
 public:
  EventLoop(App& app, const RunEventCallback& callback, gtk::StartingPages& starting_pages)
      : app_(app), callback_(callback), starting_pages_(starting_pages) {}

  static gboolean on_ready(gpointer self) {
    callback_boundary([self] { static_cast<EventLoop*>(self)->ready(); });
    return G_SOURCE_REMOVE;
  }

  // Stays installed: a second signal while the exit is under way changes nothing.
  static gboolean on_quit_signal(gpointer self) {
    callback_boundary([self] { static_cast<EventLoop*>(self)->exit_cleanly(); });
    return G_SOURCE_CONTINUE;
  }

 private:
  void ready() {
    if (auto failure = set_up()) throw FatalError("Failed to setup app: " + *failure);
    tell(RunEvent::Ready);
  }

  // Creates the windows and runs the application's setup; what went wrong, if anything.
  std::optional<std::string> set_up() {
    try {
      create_windows();
      return app_.finish_ready();
    } catch (const std::exception& error) {
      return error.what();
    }
  }

  void create_windows() {
    const AppContext& context = app_.context();
    gtk::set_default_window_icon(context.default_window_icon);
    engine_.emplace(app_.paths(), context.assets);
    const bool automation = gtk::automation_requested();
    if (automation) {
      automation_.emplace(context.package_info);
      automation_->install(engine_->context());
    }
    for (const WindowConfig& config : context.config.windows) {
      if (!config.create_at_start) continue;
      windows_.push_back(std::make_unique<AppWindow>(app_, *engine_, config, gtk::WebViewOptions{automation},
                                                     starting_pages_, [this] { window_destroyed(); }));
      ++open_windows_;
    }
    // Sessions drive the first window, the main one.
    if (automation_ && !windows_.empty()) automation_->set_view(windows_.front()->view());
  }

  void window_destroyed() {
    if (--open_windows_ == 0) exit_cleanly();
  }

  void exit_cleanly() {
    if (exiting_) return;
    exiting_ = true;
    tell(RunEvent::ExitRequested);
    // Web storage a page wrote just now is still waiting to be committed: close the pages and let
    // WebKit write it out before the process ends (local storage must survive a restart).
    for (const auto& window : windows_) window->close();
    if (engine_) {
      engine_->after_storage_written([this] { finish_exit(); });
    } else {
      finish_exit();
    }
  }

  void finish_exit() {
    tell(RunEvent::Exit);
    app_.exit(0);
  }

  void tell(RunEvent event) const {
    if (callback_) callback_(app_.handle(), event);
  }

  App& app_;
  const RunEventCallback& callback_;
  gtk::StartingPages& starting_pages_;
  std::optional<gtk::WebEngine> engine_;
  std::optional<gtk::AutomationHost> automation_;
  std::vector<std::unique_ptr<AppWindow>> windows_;
  int open_windows_ = 0;
  bool exiting_ = false;
};

}  // namespace

void run_event_loop(App& app, const RunEventCallback& callback) {
  // Before GTK starts: its own start-up may already end in a fatal message. This function never
  // returns, so the handling lives as long as the process.
  gtk::FatalLogHandling fatal_log([] { return gtk::try_web_sandbox(); });
  fatal_log.install();
  // The DMA-BUF renderer leaves windows blank on many GPU stacks; the user may still opt back in.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  if (g_get_prgname() == nullptr && !app.context().config.main_binary_name.empty()) {
    g_set_prgname(app.context().config.main_binary_name.c_str());
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    throw FatalError(std::string("Failed to setup app: cannot open the display ") +
                     (display && *display ? display : "(DISPLAY is not set)"));
  }

  EventLoop loop(app, callback, fatal_log.starting_pages());
  g_unix_signal_add(SIGTERM, EventLoop::on_quit_signal, &loop);
  g_unix_signal_add(SIGINT, EventLoop::on_quit_signal, &loop);
  g_idle_add(EventLoop::on_ready, &loop);
  gtk_main();
  // The loop only ends through App::exit; should GTK leave it anyway, that is a clean end too.
  app.exit(0);
}

}  // namespace velmora::framework::backend

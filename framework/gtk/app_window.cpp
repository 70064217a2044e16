/*
 * Builds one top-level GTK window around a WebKit web view, connects the signals of both to static
 * callbacks that receive this object as user data, and loads the start page. Every load goes
 * through load_in_new_process, which marks the window's label as starting in the shared
 * StartingPages; a commit, a finished load or the window's destruction marks it as started. When
 * the web process ends unasked, the page shown is loaded again while the reload policy admits it.
 * Each callback runs inside callback_boundary, so no exception unwinds through GTK's frames.
 */
#include "framework/gtk/app_window.hpp"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "framework/fatal.hpp"
#include "framework/gtk/glib_handles.hpp"
#include "framework/gtk/local_origin.hpp"

namespace velmora::framework::gtk {
namespace {

// Rounds half up to whole pixels: 799.5 gives 800 and 799.4 gives 799.
int logical_pixels(double size) { return static_cast<int>(size + 0.5); }

void apply_size(GtkWindow* window, const WindowConfig& config) {
  gtk_window_set_default_size(window, logical_pixels(config.width), logical_pixels(config.height));
  gtk_window_set_resizable(window, config.resizable ? TRUE : FALSE);
  GdkGeometry hints{};
  int mask = 0;
  // Setting either minimum sets both, the unset one as 0: a lone min_width of 300 gives a minimum
  // of 300 by 0.
  if (config.min_width || config.min_height) {
    hints.min_width = logical_pixels(config.min_width.value_or(0));
    hints.min_height = logical_pixels(config.min_height.value_or(0));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_width || config.max_height) {
    // An unset maximum becomes G_MAXINT, so a lone max_width leaves the height unbounded.
    hints.max_width = config.max_width ? logical_pixels(*config.max_width) : G_MAXINT;
    hints.max_height = config.max_height ? logical_pixels(*config.max_height) : G_MAXINT;
    mask |= GDK_HINT_MAX_SIZE;
  }
  // With no limits configured, no geometry hints are applied.
  if (mask != 0) gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
}

const char* termination_cause(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      break;
  }
  return "ended";
}

}  // namespace

AppWindow::AppWindow(App& app, WebEngine& engine, const WindowConfig& config, WebViewOptions options,
                     StartingPages& starting_pages, std::function<void()> on_destroyed)
    : bridge_(app, config.label, engine.results()),
      label_(config.label),
      start_url_(local_url(config.url)),
      starting_pages_(starting_pages),
      on_destroyed_(std::move(on_destroyed)) {
  const auto content = adopt(webkit_user_content_manager_new());
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine.context(),
                                            "user-content-manager", content.get(), "is-controlled-by-automation",
                                            options.controlled_by_automation ? TRUE : FALSE, nullptr));
  // Throwing here leaves the constructor before any signal is connected to this object.
  if (view == nullptr) throw std::runtime_error("cannot create the web view of window " + config.label);
  view_ = sink(view);
  bridge_.install(content.get(), view, app.page_scripts());
  // One window only: a page asking for another gets nothing.
  g_signal_connect(view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view, "close", G_CALLBACK(on_close), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window_ == nullptr) throw std::runtime_error("cannot create window " + config.label);
  gtk_window_set_title(GTK_WINDOW(window_), config.title.c_str());
  apply_size(GTK_WINDOW(window_), config);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view));
  // The destroy handler clears window_, which close and web_process_ended test before they touch
  // the window.
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  // The load is started before the window is shown.
  load_in_new_process(start_url_);
  gtk_widget_show_all(window_);
}

void AppWindow::load_in_new_process(const std::string& address) {
  // The label is marked starting before the load is requested; on_load_changed or on_destroy later
  // marks it started.
  starting_pages_.starting(label_);
  webkit_web_view_load_uri(view_.get(), address.c_str());
}

void AppWindow::on_destroy(GtkWidget*, gpointer self) {
  callback_boundary([window = static_cast<AppWindow*>(self)] {
    // Clearing window_ first makes any later close or web-process end a no-op for this window.
    window->window_ = nullptr;
    // A window destroyed while its page was still loading must not stay counted as starting.
    window->starting_pages_.started(window->label_);
    window->on_destroyed_();
  });
}

GtkWidget* AppWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void AppWindow::close() {
  // The test on window_ makes a second close, or one after destruction, do nothing.
  if (window_ != nullptr) gtk_widget_destroy(window_);
}

void AppWindow::on_close(WebKitWebView*, gpointer self) {
  // WebDriver ends its session by closing the view; the window goes with it.
  callback_boundary([window = static_cast<AppWindow*>(self)] { window->close(); });
}

void AppWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // A page that commits, or whose load failed, has had a web process answer for it.
  if (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED) return;
  // Runs for both commit and finish, so started can be called more than once for one load.
  callback_boundary([window = static_cast<AppWindow*>(self)] { window->starting_pages_.started(window->label_); });
}

void AppWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  callback_boundary([window = static_cast<AppWindow*>(self), reason] { window->web_process_ended(reason); });
}

void AppWindow::web_process_ended(WebKitWebProcessTerminationReason reason) {
  // Ended at our own request, or with the window already gone: nothing to bring back.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || window_ == nullptr) return;
  const std::string what = "the web process of window " + label_ + " " + termination_cause(reason);
  // When the policy refuses, this FatalError passes through callback_boundary, which ends the
  // process with this text as the fatal message.
  if (!reloads_.admit_reload()) {
    throw FatalError(what + " again after " + std::to_string(ReloadPolicy::kReloadsPerSpan) +
                     " reloads within " +
                     std::to_string(ReloadPolicy::kSpan.count()) + " s; giving up");
  }
  // Every route of the local origin starts the front end on that route, so the address the page
  // showed brings the user back to where they were. Loading it starts a new web process.
  const char* shown = webkit_web_view_get_uri(view_.get());
  // A null or empty current address falls back to the start address.
  const std::string address = shown != nullptr && *shown != '\0' ? shown : start_url_;
  // The notice is flushed at once, so it reaches standard error before the new load begins.
  std::fprintf(stderr, "%s; loading %s again\n", what.c_str(), address.c_str());
  std::fflush(stderr);
  load_in_new_process(address);
}

}  // namespace velmora::framework::gtk

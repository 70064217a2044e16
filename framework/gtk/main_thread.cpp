/*
 * Copies each task to the heap and hands it to GLib's default main context, which runs it once
 * through run_task and then frees it through delete_task.
 */
#include "framework/gtk/main_thread.hpp"

#include <glib.h>

#include "framework/fatal.hpp"

namespace velmora::framework::gtk {
namespace {

gboolean run_task(gpointer data) {
  callback_boundary(*static_cast<std::function<void()>*>(data));
  // Removing the source after one run keeps a posted task from running again; GLib then calls
  // delete_task.
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_main(std::function<void()> task) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)),
                             delete_task);
}

}  // namespace velmora::framework::gtk

// A bare WebKitGTK window for the at-rest figures: one web view of the given size showing one
// URI, with nothing of the app around it. Prints "loaded" once the page has loaded; SIGTERM or
// closing the window ends it.
//   bare_window WIDTH HEIGHT URI
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event == WEBKIT_LOAD_FINISHED) {
    puts("loaded");
    fflush(stdout);
  }
}

static void on_destroy(GtkWidget *widget, gpointer data) {
  (void)widget;
  *(GtkWidget **)data = NULL;
  if (gtk_main_level() > 0) gtk_main_quit();
}

static gboolean on_quit_signal(gpointer data) {
  (void)data;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

static gboolean parse_size(const char *text, guint64 *size) {
  return g_ascii_string_to_unsigned(text, 10, 1, 10000, size, NULL);
}

int main(int argc, char **argv) {
  guint64 width = 0;
  guint64 height = 0;
  if (argc != 4 || !parse_size(argv[1], &width) || !parse_size(argv[2], &height)) {
    fprintf(stderr, "usage: %s WIDTH HEIGHT URI\n", argv[0]);
    return 2;
  }
  // As the app runs: the DMA-BUF renderer is off unless the user has chosen otherwise.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  if (!gtk_init_check(NULL, NULL)) {
    fprintf(stderr, "cannot open the display\n");
    return 1;
  }

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), (gint)width, (gint)height);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), &window);
  GtkWidget *view = webkit_web_view_new();
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  guint quit_source = g_unix_signal_add(SIGTERM, on_quit_signal, NULL);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[3]);
  gtk_widget_show_all(window);
  gtk_main();

  // A signal that ended the loop has removed its source itself; a closed window has not.
  if (window != NULL) {
    gtk_widget_destroy(window);
  } else {
    g_source_remove(quit_source);
  }
  return 0;
}

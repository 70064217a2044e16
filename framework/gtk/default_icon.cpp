/*
 * Turns the app's RGBA icon into a GdkPixbuf that points at the icon's own bytes, and makes it
 * GTK's default window icon.
 */
#include "framework/gtk/default_icon.hpp"

#include <gtk/gtk.h>

#include <cstddef>
#include <stdexcept>
#include <string>

#include "framework/gtk/glib_handles.hpp"

namespace velmora::framework::gtk {

void set_default_window_icon(const WindowIcon& icon) {
  if (icon.rgba.empty()) return;
  const std::size_t stride = std::size_t{icon.width} * 4;
  // Rows must be packed with no padding, so a 16 x 16 icon needs exactly 16 * 64 = 1024 bytes. A
  // zero width or height with non-empty pixels is rejected too.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != stride * icon.height) {
    throw std::runtime_error("the default window icon is not " + std::to_string(icon.width) + " x " +
                             std::to_string(icon.height) + " RGBA pixels");
  }
  // GdkPixbuf never writes through the pointer of a pixbuf made from data.
  auto* pixels = const_cast<guchar*>(icon.rgba.data());
  const auto pixbuf = adopt(gdk_pixbuf_new_from_data(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                     static_cast<int>(icon.height), static_cast<int>(stride), nullptr,
                                                     nullptr));
  gtk_window_set_default_icon(pixbuf.get());
}

}  // namespace velmora::framework::gtk

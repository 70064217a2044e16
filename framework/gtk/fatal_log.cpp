#include "framework/gtk/fatal_log.hpp"

#include <cstring>
#include <string>
#include <utility>

#include "framework/fatal.hpp"

namespace velmora::framework::gtk {
namespace {

const char* field_text(const GLogField* fields, gsize count, const char* key) {
  for (gsize i = 0; i < count; ++i) {
    // A length of 0 marks a field of pointer data, never text.
    if (std::strcmp(fields[i].key, key) == 0 && fields[i].length != 0) return static_cast<const char*>(fields[i].value);
  }
  return nullptr;
}

}  // namespace

FatalLogHandling::FatalLogHandling(SandboxTrialRunner try_sandbox) : try_sandbox_(std::move(try_sandbox)) {}

void FatalLogHandling::install() {
  // GLib has no getter for the levels it makes fatal everywhere; setting them back reads them.
  always_fatal_ = g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK));
  g_log_set_always_fatal(always_fatal_);
  g_log_set_default_handler(on_message, this);
  g_log_set_writer_func(on_entry, this, nullptr);
}

// g_log() messages of every domain without a handler of its own. GLib marks the fatal ones, and
// would stop the process once this returns.
void FatalLogHandling::on_message(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer self) {
  callback_boundary([&] {
    if ((level & G_LOG_FLAG_FATAL) != 0) static_cast<const FatalLogHandling*>(self)->end(domain, message);
    g_log_default_handler(domain, level, message, nullptr);
  });
}

// Structured messages, and the g_log() ones on their way out. GLib stops the process after an
// error-level entry, and its default writer after one of a level made fatal everywhere.
GLogWriterOutput FatalLogHandling::on_entry(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer self) {
  return callback_boundary([&] {
    const auto* handling = static_cast<const FatalLogHandling*>(self);
    if (handling->ends_process(level, fields, count)) {
      handling->end(field_text(fields, count, "GLIB_DOMAIN"), field_text(fields, count, "MESSAGE"));
    }
    return g_log_writer_default(level, fields, count, nullptr);
  });
}

bool FatalLogHandling::ends_process(GLogLevelFlags level, const GLogField* fields, gsize count) const {
  if ((level & (G_LOG_FATAL_MASK | G_LOG_FLAG_FATAL)) != 0) return true;
  // g_log()'s own fatal levels were told apart above, in on_message.
  const bool from_g_log = field_text(fields, count, "GLIB_OLD_LOG_API") != nullptr;
  return (level & always_fatal_) != 0 && !from_g_log;
}

void FatalLogHandling::end(const char* domain, const char* message) const {
  const LibraryFatalContext context{starting_.latest(), try_sandbox_};
  die(library_fatal_line(domain != nullptr ? domain : "", message != nullptr ? message : "(no message)", context));
}

}  // namespace velmora::framework::gtk

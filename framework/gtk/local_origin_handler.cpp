/*
 * Serves every request on the local scheme from two sources: one-time raw results held for the
 * bridge under kBytesPath, and the embedded assets for every other path. install registers the
 * scheme and marks it secure and CORS-enabled. Each request then goes through answer, which either
 * streams the found bytes with a 200 status and a content type, or finishes the request with a
 * not-found error.
 */
#include "framework/gtk/local_origin_handler.hpp"

#include <string>
#include <string_view>

#include "framework/assets/serve.hpp"
#include "framework/fatal.hpp"
#include "framework/gtk/glib_handles.hpp"
#include "framework/gtk/local_origin.hpp"

namespace velmora::framework::gtk {
namespace {

// The GBytes free function: it runs when the last reference to the GBytes goes, and deletes the
// heap copy made in respond.
void release_bytes(gpointer bytes) { delete static_cast<Bytes*>(bytes); }

// Streams `body` to the page without copying it. The content type goes both into the response
// and into its headers: a page's fetch only sees the header.
void respond(WebKitURISchemeRequest* request, Bytes body, const std::string& content_type) {
  // The body is moved onto the heap so that its bytes outlive this call. The GBytes borrows that
  // buffer and frees it through release_bytes.
  auto* owned = new Bytes(std::move(body));
  const GBytesPtr bytes(g_bytes_new_with_free_func(owned->data(), owned->size(), release_bytes, owned));
  const auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  const auto response =
      adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void fail(WebKitURISchemeRequest* request, const char* path) {
  const GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "nothing is served at %s", path));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

}  // namespace

void LocalOriginHandler::install(WebKitWebContext* context) {
  const std::string scheme(kLocalScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void LocalOriginHandler::on_request(WebKitURISchemeRequest* request, gpointer self) {
  callback_boundary([handler = static_cast<LocalOriginHandler*>(self), request] { handler->answer(request); });
}

void LocalOriginHandler::answer(WebKitURISchemeRequest* request) {
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  // A request with no path is treated as a request for the root.
  const std::string_view path = raw_path ? raw_path : "/";
  if (path.starts_with(kBytesPath)) {
    // take hands out each result only once, so a second fetch of the same token falls through to
    // fail.
    if (auto result = results_.take(path.substr(kBytesPath.size()))) {
      respond(request, std::move(*result), "application/octet-stream");
    } else {
      fail(request, raw_path);
    }
    return;
  }
  if (auto asset = serve(assets_, path)) {
    respond(request, std::move(asset->bytes), asset->content_type);
  } else {
    fail(request, raw_path);
  }
}

}  // namespace velmora::framework::gtk

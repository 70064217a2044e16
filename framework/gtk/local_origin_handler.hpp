// Answers the web view's requests for the local origin: the embedded assets, and the one-time
// raw results of bridge calls.
#pragma once

#include <webkit2/webkit2.h>

#include "framework/assets/asset_table.hpp"
#include "framework/gtk/one_time_bytes.hpp"

namespace velmora::framework::gtk {

class LocalOriginHandler {
 public:
  LocalOriginHandler(const AssetTable& assets, OneTimeBytes& results) : assets_(assets), results_(results) {}
  LocalOriginHandler(const LocalOriginHandler&) = delete;
  LocalOriginHandler& operator=(const LocalOriginHandler&) = delete;

  // Registers the scheme on `context` as secure and CORS-enabled. The handler must outlive it.
  void install(WebKitWebContext* context);

 private:
  static void on_request(WebKitURISchemeRequest* request, gpointer self);
  void answer(WebKitURISchemeRequest* request);

  const AssetTable& assets_;
  OneTimeBytes& results_;
};

}  // namespace velmora::framework::gtk

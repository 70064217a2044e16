// The HTTP client bridge: the plugin "http" with the commands fetch, fetch_send, fetch_read_body,
// fetch_cancel and fetch_cancel_body (the protocol is told in http_client.hpp).
#pragma once

#include "framework/plugin.hpp"

namespace velmora::plugins::http {

// The plugin with its defaults: the cookie jar in the application's cache folder, TLS verified
// against the system's roots (and SSL_CERT_FILE), proxies from the environment.
framework::Plugin init();

}  // namespace velmora::plugins::http

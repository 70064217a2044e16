// The seven commands. Each runs as a task of its own: it reads its arguments from the call, asks
// the backend and answers the call exactly once.
#pragma once

#include <string>
#include <utility>
#include <variant>

#include "framework/invoke.hpp"
#include "plugins/health-connect/src/error.hpp"
#include "plugins/health-connect/src/models.hpp"

namespace velmora::health_connect {

void availability(const framework::Invoke& call);
void request_health_permissions(const framework::Invoke& call);
void read_sleep_sessions(const framework::Invoke& call);
void set_sync_config(const framework::Invoke& call);
void set_background_sync(const framework::Invoke& call);
void run_background_sync_now(const framework::Invoke& call);
void background_sync_status(const framework::Invoke& call);

// Resolves the call with the record's compact JSON, or rejects it with the error's text.
template <class Record>
void answer(const framework::Resolver& resolver, Result<Record> result) {
  if (auto* record = std::get_if<Record>(&result)) {
    resolver.resolve(write_json(std::move(*record)));
  } else {
    resolver.reject(std::string(std::get<Error>(result).text()));
  }
}

}  // namespace velmora::health_connect

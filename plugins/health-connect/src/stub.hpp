// The desktop backend: there is no Health Connect here, so every operation answers a fixed record.
#pragma once

#include "plugins/health-connect/src/error.hpp"
#include "plugins/health-connect/src/models.hpp"

namespace velmora::health_connect {

// Holds nothing and keeps nothing of what it is handed; no call changes what a later one answers.
class HealthConnect {
 public:
  Result<Availability> availability() const;
  Result<PermissionStatus> request_health_permissions(PermissionRequest request) const;
  Result<SleepSessions> read_sleep_sessions(ReadSleepRequest request) const;
  // The config carries the user's tokens: it is dropped here, unread.
  Result<Ack> set_sync_config(SyncConfig config) const;
  Result<BackgroundSyncToggle> set_background_sync(bool enabled) const;
  Result<Ack> run_background_sync_now() const;
  Result<BackgroundSyncStatus> background_sync_status() const;
};

}  // namespace velmora::health_connect

/*
 * Each operation of the desktop backend ignores its argument and returns a fixed record, never the
 * Error: status not_android, permission not granted, no sessions, an unacknowledged config and
 * sync, and background sync left off.
 */
#include "plugins/health-connect/src/stub.hpp"

namespace velmora::health_connect {

Result<Availability> HealthConnect::availability() const { return Availability{"not_android"}; }

Result<PermissionStatus> HealthConnect::request_health_permissions(PermissionRequest) const {
  return PermissionStatus{false};
}

Result<SleepSessions> HealthConnect::read_sleep_sessions(ReadSleepRequest) const { return SleepSessions{{}}; }

Result<Ack> HealthConnect::set_sync_config(SyncConfig) const { return Ack{false}; }

Result<BackgroundSyncToggle> HealthConnect::set_background_sync(bool) const { return BackgroundSyncToggle{false}; }

Result<Ack> HealthConnect::run_background_sync_now() const { return Ack{false}; }

Result<BackgroundSyncStatus> HealthConnect::background_sync_status() const {
  // All four flags false, interval 0, last_run_at 0 for never ran, an empty last status and zero
  // counts.
  return BackgroundSyncStatus{false, false, false, false, 0, 0, "", 0, 0};
}

}  // namespace velmora::health_connect

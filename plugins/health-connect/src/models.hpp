// The records that the commands exchange with the front end, their compact JSON answers and the
// reading of the one structured argument, the `config` of set_sync_config.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora::health_connect {

// Every field is required; a written record carries every key, in the order declared here.

struct Availability {
  std::string status;  // "available", "update_required", "unsupported" or "not_android"
};

struct PermissionStatus {
  bool granted = false;
};

struct Ack {
  bool ok = false;
};

struct BackgroundSyncToggle {
  bool enabled = false;
};

struct BackgroundSyncStatus {
  bool supported = false;
  bool background_granted = false;
  bool enabled = false;
  bool configured = false;
  std::uint32_t interval_hours = 0;
  std::int64_t last_run_at = 0;  // milliseconds since 1970-01-01 00:00 UTC; 0: never ran
  std::string last_status;       // "ok", "not_configured", "unavailable", ... (an open set)
  std::uint32_t last_upserted = 0;
  std::uint32_t last_linked = 0;
};

struct SleepStage {
  std::string stage;
  std::string start_at;
  std::string end_at;
};

struct SleepSession {
  std::string external_id;
  std::string origin_package;
  std::string device_model;
  std::string start_at;
  std::string end_at;
  std::vector<SleepStage> stages;
};

struct SleepSessions {
  std::vector<SleepSession> sessions;
};

// What a background synchronisation needs; it carries the user's tokens. Keys are the field names.
struct SyncConfig {
  std::string apiBase;
  std::string idToken;
  std::string refreshToken;
  std::string tokenEndpoint;
  std::string clientId;
  std::uint32_t days = 0;
};

// Formed in memory from the arguments of read_sleep_sessions and request_health_permissions.
struct ReadSleepRequest {
  std::string start;
  std::string end;
};

struct PermissionRequest {
  std::optional<bool> background;
};

// Compact JSON: no blank or line break anywhere. Writing never fails.
std::string write_json(Availability record);
std::string write_json(PermissionStatus record);
std::string write_json(Ack record);
std::string write_json(BackgroundSyncToggle record);
std::string write_json(BackgroundSyncStatus record);
std::string write_json(SleepSessions record);

// The config, or the reader's text for the first fault found; nothing partly read is given back.
using SyncConfigReading = std::variant<SyncConfig, std::string>;

// Reads the JSON text of the `config` value: an object (its keys taken in ascending byte order,
// each at most once) or an array of the six fields in declaration order.
SyncConfigReading read_sync_config(std::string_view config_json);

}  // namespace velmora::health_connect

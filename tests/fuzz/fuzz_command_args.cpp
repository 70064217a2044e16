// The shared argument reader on raw argument JSON, for every command's keys and types. A value
// that fits the declared type is taken unchanged; any other is refused with the host's
// invalid-arguments text: "invalid args `KEY` for command `NAME`: " and the cause that fits what
// was found. An input that starts with a NUL byte is sent as a bytes payload instead.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "framework/command_args.hpp"
#include "plugins/health-connect/src/models.hpp"
#include "plugins/http/fetch_request.hpp"
#include "plugins/opener/open_url_args.hpp"
#include "tests/fuzz/fuzz_check.hpp"
#include "tests/fuzz/sync_config_shape.hpp"

namespace {

using nlohmann::json;
using velmora::framework::CommandArgs;
using velmora::framework::InvalidArgs;
using velmora::framework::InvokeArgs;
using velmora::fuzz::require;

enum class Kind { String, OptionalString, Boolean, OptionalBoolean, U32, SyncConfig };

struct Argument {
  std::string_view command;
  std::string_view key;
  Kind kind;
};

// Every argument that a command of the program reads, with its type.
constexpr Argument kArguments[] = {
    {"request_health_permissions", "background", Kind::OptionalBoolean},
    {"read_sleep_sessions", "start", Kind::String},
    {"read_sleep_sessions", "end", Kind::String},
    {"set_sync_config", "config", Kind::SyncConfig},
    {"set_background_sync", "enabled", Kind::Boolean},
    {"fetch", "method", Kind::String},
    {"fetch", "url", Kind::String},
    {"fetch", "body", Kind::OptionalString},
    {"fetch_send", "rid", Kind::U32},
    {"fetch_cancel", "rid", Kind::U32},
    {"fetch_read_body", "rid", Kind::U32},
    {"fetch_cancel_body", "rid", Kind::U32},
    {"open_url", "url", Kind::String},
    {"open_url", "with", Kind::OptionalString},
};

std::string_view expectation(Kind kind) {
  switch (kind) {
    case Kind::String:
    case Kind::OptionalString: return "a string";
    case Kind::Boolean:
    case Kind::OptionalBoolean: return "a boolean";
    case Kind::U32: return "u32";
    case Kind::SyncConfig: return "struct SyncConfig";
  }
  return {};
}

// How the reader's texts name a value of this kind, up to what it holds.
std::string_view described_as(const json& value) {
  if (value.is_null()) return "null";
  if (value.is_boolean()) return "boolean `";
  if (value.is_number_integer()) return "integer `";
  if (value.is_number_float()) return "floating point `";
  if (value.is_string()) return "string \"";
  if (value.is_array()) return "sequence";
  return "map";
}

// A float's text in the reader's description must read back as the float itself.
void require_float_text_reads_back(std::string_view cause, double value) {
  const auto open = cause.find('`');
  const auto close = cause.find('`', open + 1);
  require(open != std::string_view::npos && close != std::string_view::npos, "a float is quoted in grave accents");
  const std::string digits(cause.substr(open + 1, close - open - 1));
  char* end = nullptr;
  const double read = std::strtod(digits.c_str(), &end);
  require(end == digits.c_str() + digits.size() && read == value, "a float's text reads back as the float");
}

struct Outcome {
  std::optional<json> value;        // what the read gave; nothing for an absent optional
  std::optional<std::string> text;  // the rejection text
};

Outcome read(const CommandArgs& args, const Argument& argument) {
  try {
    switch (argument.kind) {
      case Kind::String: return {json(args.required_string(argument.key)), {}};
      case Kind::OptionalString: {
        const auto value = args.optional_string(argument.key);
        return {value ? std::optional<json>(*value) : std::nullopt, {}};
      }
      case Kind::Boolean: return {json(args.required_boolean(argument.key)), {}};
      case Kind::OptionalBoolean: {
        const auto value = args.optional_boolean(argument.key);
        return {value ? std::optional<json>(*value) : std::nullopt, {}};
      }
      case Kind::U32: return {json(args.required_u32(argument.key)), {}};
      case Kind::SyncConfig: {
        // As set_sync_config reads it: the reader's refusal is the cause.
        const json& value = args.required(argument.key);
        const auto reading = velmora::health_connect::read_sync_config(value.dump());
        if (const auto* fault = std::get_if<std::string>(&reading)) throw args.invalid(argument.key, *fault);
        return {value, {}};
      }
    }
  } catch (const InvalidArgs& rejection) {
    return {{}, rejection.what()};
  }
  return {};
}

bool fits(const json& value, Kind kind) {
  switch (kind) {
    case Kind::String:
    case Kind::OptionalString: return value.is_string();
    case Kind::Boolean:
    case Kind::OptionalBoolean: return value.is_boolean();
    // A whole number written without sign, fraction or exponent, at most 4294967295.
    case Kind::U32:
      return value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max();
    case Kind::SyncConfig: return velmora::fuzz::is_sync_config(value);
  }
  return false;
}

void check(const InvokeArgs& args, const Argument& argument) {
  const Outcome outcome = read(CommandArgs(argument.command, args), argument);
  const std::string command(argument.command);
  const std::string key(argument.key);
  const std::string prefix = "invalid args `" + key + "` for command `" + command + "`: ";
  const bool optional = argument.kind == Kind::OptionalString || argument.kind == Kind::OptionalBoolean;

  const auto* value = std::get_if<json>(&args);
  if (value == nullptr) {
    require(outcome.text == prefix + "command " + command + " expected a value for key " + key +
                                " but the IPC call used a bytes payload",
            "a bytes payload fails every read with the bytes-payload cause");
    return;
  }
  const auto found = value->is_object() ? value->find(key) : value->end();
  if (!value->is_object() || found == value->end() || (optional && found->is_null())) {
    if (optional) {
      require(!outcome.text && !outcome.value, "an absent or null optional argument is not given");
    } else {
      require(outcome.text == prefix + "command " + command + " missing required key " + key,
              "an absent required argument fails with the missing-key cause");
    }
    return;
  }
  if (fits(*found, argument.kind)) {
    require(!outcome.text, "a value that fits the declared type is accepted");
    require(outcome.value == *found, "a value that fits the declared type is taken unchanged");
    return;
  }
  require(outcome.text.has_value(), "a value that does not fit the declared type is refused");
  const std::string& text = *outcome.text;
  require(text.starts_with(prefix), "a rejection names the key and the command");
  const std::string_view cause = std::string_view(text).substr(prefix.size());
  if (argument.kind == Kind::SyncConfig) {
    require(!cause.empty(), "the config's rejection carries the reader's text");
    return;
  }
  const bool out_of_range = argument.kind == Kind::U32 && found->is_number_integer();
  const std::string head = std::string(out_of_range ? "invalid value: " : "invalid type: ") +
                           std::string(described_as(*found));
  require(cause.starts_with(head), "the cause says what was found");
  require(cause.ends_with(", expected " + std::string(expectation(argument.kind))),
          "the cause says what was expected");
  if (found->is_number_float()) require_float_text_reads_back(cause, found->get<double>());
}

// The whole readers of fetch and open_url: a failure of the argument's shape is an InvalidArgs
// with the host's text; fetch may also refuse a request as the web's fetch does.
void check_whole_readers(const InvokeArgs& args) {
  try {
    static_cast<void>(velmora::plugins::http::read_fetch_request(CommandArgs("fetch", args)));
  } catch (const InvalidArgs& rejection) {
    require(std::string_view(rejection.what()).starts_with("invalid args `"), "fetch's rejection is the host's text");
    require(std::string_view(rejection.what()).find("` for command `fetch`: ") != std::string_view::npos,
            "fetch's rejection names the command");
  } catch (const std::invalid_argument&) {
  }
  try {
    static_cast<void>(velmora::plugins::opener::read_open_url_args(args));
  } catch (const InvalidArgs& rejection) {
    require(std::string_view(rejection.what()).starts_with("invalid args `"), "open_url's rejection is the host's text");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InvokeArgs args;
  if (size > 0 && data[0] == 0) {
    args = velmora::framework::Bytes(data + 1, data + size);
  } else {
    auto parsed = json::parse(std::string_view(reinterpret_cast<const char*>(data), size), nullptr, false);
    if (parsed.is_discarded()) return 0;
    args = std::move(parsed);
  }
  for (const Argument& argument : kArguments) check(args, argument);
  check_whole_readers(args);
  return 0;
}

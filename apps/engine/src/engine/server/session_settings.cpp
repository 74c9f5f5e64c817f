// Tests of the engine program shrink its sessions' time limits the way tests
// of the session task do, without a release engine ever reading them.
#include "engine/server/session_settings.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "base/bounded_file.h"
#include "base/json/value.h"
#include "engine/data_dir.h"

namespace engine::server {

// A few limits fit in far less; a bigger file is not a settings file.
static constexpr std::uint64_t k_file_limit = 64 * 1024;

// Settled at compile time: without the macro this is a constant false, and load_session_settings
// returns the defaults before it looks at the data folder.
static bool reads_test_settings() {
#ifdef TAVROLITH_TEST_SETTINGS
  return true;
#else
  return false;
#endif
}

// Writes each limit into `settings` as soon as its member is read, so a bad member further on
// leaves the earlier ones applied. The caller must drop the object on failure, as
// load_session_settings does by returning only the error.
static Result<void> apply_file(SessionSettings& settings, const std::filesystem::path& path) {
  Result<std::string> text = base::read_whole_file(path, k_file_limit);
  if (!text)
    return failure(fmt::format("Could not read {}: {}", path.string(), text.error().message));
  Result<json::Value> parsed = json::parse(*text);
  if (!parsed)
    return failure(fmt::format("{}: {}", path.string(), parsed.error().message));
  if (!parsed->is_object())
    return failure(fmt::format("{}: expected an object", path.string()));
  for (auto it = parsed->begin(); it != parsed->end(); ++it) {
    const std::string& key = it.key();
    // Refuses negative numbers, fractions, strings and null before get() converts the value. Zero
    // passes and becomes a limit of no time at all.
    if (!it.value().is_number_unsigned())
      return failure(fmt::format("{}: bad value at {}", path.string(), key));
    const runtime::Duration limit = std::chrono::milliseconds(it.value().get<std::uint64_t>());
    // With {"stop_grace_ms": 50}, the optional stop_grace becomes 50 ms and every other limit
    // keeps its default. An unknown key is an error, so a misspelt name cannot pass unnoticed.
    if (key == "silence_limit_ms")
      settings.silence_limit = limit;
    else if (key == "stop_grace_ms")
      settings.stop_grace = limit;
    else if (key == "retire_limit_ms")
      settings.retire_limit = limit;
    else if (key == "drain_limit_ms")
      settings.drain_limit = limit;
    else
      return failure(fmt::format("{}: unknown setting {}", path.string(), key));
  }
  return {};
}

Result<SessionSettings> load_session_settings() {
  SessionSettings settings;
  if (!reads_test_settings())
    return settings;
  const std::filesystem::path path = data_dir() / k_session_test_settings_file;
  std::error_code error;
  // The error_code overload does not throw: a lookup that fails counts as false, and the defaults
  // are returned.
  if (!std::filesystem::exists(path, error))
    return settings;
  Result<void> applied = apply_file(settings, path);
  if (!applied)
    return std::unexpected(std::move(applied).error());
  return settings;
}

}  // namespace engine::server

#include "engine/plan_limits/settings.h"

#include <system_error>

#include <fmt/format.h>

#include "base/bounded_file.h"
#include "base/json/value.h"
#include "engine/data_dir.h"

namespace engine::plan_limits {

bool reads_test_settings() {
#ifdef TAVROLITH_TEST_SETTINGS
  return true;
#else
  return false;
#endif
}

namespace {

// A settings file of a few lines; anything near this is not one.
constexpr std::uint64_t k_settings_limit = std::uint64_t{1} << 20;

Result<void> apply_file(Settings& settings, const std::filesystem::path& path) {
  Result<std::string> text = base::read_whole_file(path, k_settings_limit);
  if (!text)
    return failure(fmt::format("Could not read {}.", path.string()));
  Result<json::Value> parsed = json::parse(*text);
  if (!parsed)
    return failure(fmt::format("{}: {}", path.string(), parsed.error().message));
  const json::Value& j = *parsed;
  if (!j.is_object())
    return failure(fmt::format("{}: expected an object", path.string()));
  auto bad = [&](std::string_view key) { return failure(fmt::format("{}: bad value at {}", path.string(), key)); };
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    const json::Value& v = it.value();
    std::string* text_member = key == "claude_api"              ? &settings.claude_api
                               : key == "cursor_api"            ? &settings.cursor_api
                               : key == "cursor_api_domain"     ? &settings.cursor_api_domain
                               : key == "cursor_web_domain"     ? &settings.cursor_web_domain
                               : key == "grok_billing"          ? &settings.grok_billing
                               : key == "google_token"          ? &settings.google_token
                               : key == "cloud_code_production" ? &settings.cloud_code_production
                               : key == "cloud_code_daily"      ? &settings.cloud_code_daily
                               : key == "opencode_api"          ? &settings.opencode_api
                                                                : nullptr;
    if (text_member) {
      if (!v.is_string())
        return bad(key);
      *text_member = v.get<std::string>();
    } else if (key == "ca_file") {
      if (!v.is_string())
        return bad(key);
      settings.ca_file = v.get<std::string>();
    } else if (key == "grok_sign_in_keys") {
      if (!v.is_array())
        return bad(key);
      settings.grok_sign_in_keys.clear();
      for (const json::Value& entry : v) {
        if (!entry.is_string())
          return bad(key);
        settings.grok_sign_in_keys.push_back(entry.get<std::string>());
      }
    } else if (key == "time_limit_ms") {
      if (!v.is_number_unsigned())
        return bad(key);
      settings.time_limit = std::chrono::milliseconds(v.get<std::uint64_t>());
    } else if (key == "version_limit_s") {
      if (!v.is_number_unsigned())
        return bad(key);
      settings.version_limit = std::chrono::seconds(v.get<std::uint64_t>());
    } else {
      return failure(fmt::format("{}: unknown setting {}", path.string(), key));
    }
  }
  return {};
}

}  // namespace

Result<Settings> load_settings() {
  Settings settings;
  if (!reads_test_settings())
    return settings;
  std::filesystem::path path = data_dir() / k_test_settings_file;
  std::error_code error;
  if (!std::filesystem::exists(path, error))
    return settings;
  Result<void> applied = apply_file(settings, path);
  if (!applied)
    return std::unexpected(applied.error());
  return settings;
}

}  // namespace engine::plan_limits

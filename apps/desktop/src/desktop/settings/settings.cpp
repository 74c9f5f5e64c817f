// settings.json: reading with defaults and refusals, writing whole.
#include "desktop/settings/settings.h"

#include <algorithm>

#include "desktop/state_file/state_file.h"

namespace desktop::settings {

// Searches the same table the JSON codec uses, so ids match letter for letter: "look" gives Look,
// "Look" gives nothing.
std::optional<SetupStep> setup_step_from_id(std::string_view id) {
  for (const auto& [step, name] : base::json::Enum<SetupStep>::values) {
    if (name == id)
      return step;
  }
  return std::nullopt;
}

std::string_view id(SetupStep step) {
  return base::json::Codec<SetupStep>::text(step);
}

base::Result<Settings> Settings::parse(std::string_view bytes) {
  base::Result<Settings> settings = base::json::decode<Settings>(bytes);
  if (!settings)
    return base::failure(std::string(k_read_error));
  // An out-of-range zoom is corrected, not refused: 20 becomes 50 and 500 becomes 200.
  settings->zoom_percent = std::clamp(settings->zoom_percent, k_min_zoom, k_max_zoom);
  return settings;
}

base::Result<Settings> Settings::load(const std::filesystem::path& path) {
  base::Result<std::optional<std::string>> bytes = state_file::read(path);
  if (!bytes)
    return base::failure(std::string(k_read_error));
  // A successful read without bytes means nothing is there; only then do the defaults stand in, so
  // a read failure is not mistaken for a first start.
  if (!*bytes)
    return Settings{};
  return parse(**bytes);
}

base::Result<std::string> Settings::encode() const {
  return base::json::encode(*this, base::json::Style::Pretty);
}

base::Result<void> Settings::save(Settings settings, const std::filesystem::path& path) {
  // Encoding finishes before the writer is called, so a record that cannot be encoded never
  // reaches the file.
  base::Result<std::string> bytes = settings.encode();
  if (!bytes || !state_file::write(path, *bytes))
    return base::failure(std::string(k_save_error));
  return {};
}

}  // namespace desktop::settings

// The record of settings.json: the look, the zoom, the background, sounds
// and motion, the user's shortcut overrides and the first-run setup's
// progress; its reader and its writer.
//
// Plain values; `load` and `save` block on the file system (save runs on a
// background worker of the window's save job).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json/codec.h"
#include "base/result.h"
#include "tavrolith_components/typeface/typeface.h"
#include "tavrolith_ui/theme/records.h"

namespace desktop::settings {

using tavrolith_components::typeface::Typeface;
using tavrolith_ui::theme::Glass;
using tavrolith_ui::theme::RimStyle;
using tavrolith_ui::theme::Surfaces;
using tavrolith_ui::theme::ThemeChoice;
using tavrolith_ui::theme::Tone;

inline constexpr std::string_view k_read_error = "Could not read settings. The saved file has been left unchanged.";
inline constexpr std::string_view k_save_error = "Could not save settings. Your selection applies to this window.";

// The steps of the first-run setup, in the order the screen walks them.
enum class SetupStep : std::uint8_t { Welcome, Agents, Signin, Look, Project, Import, Done };

// How the first-run setup ended.
enum class SetupOutcome : std::uint8_t { Completed, Skipped, Existing };

// The step whose id is exactly `id` ("welcome", …), or nothing.
std::optional<SetupStep> setup_step_from_id(std::string_view id);
std::string_view id(SetupStep step);

// The first-run setup's progress. Plain value.
struct Onboarding {
  std::uint32_t version = 0;
  SetupStep step = SetupStep::Welcome;
  std::optional<std::uint64_t> completed_at;
  std::optional<SetupOutcome> outcome;

  friend bool operator==(const Onboarding&, const Onboarding&) = default;
};

// The zoom that is kept: whatever the file says, clamped to this range.
inline constexpr std::uint16_t k_min_zoom = 50;
inline constexpr std::uint16_t k_max_zoom = 200;

// Plain value, cloned freely between windows; the default is the record of
// a first start.
struct Settings {
  ThemeChoice theme = ThemeChoice::TavrolithGlass;
  bool dark = true;
  Typeface title_font = Typeface::Geist;
  Typeface text_font = Typeface::Inter;
  std::uint16_t zoom_percent = 100;
  std::optional<std::filesystem::path> background;
  bool background_sound = false;
  bool alert_sounds = false;
  Glass glass;
  Surfaces surfaces;
  std::optional<bool> reduce_motion;
  std::map<std::string, std::string> shortcuts;
  std::optional<Onboarding> onboarding;

  friend bool operator==(const Settings&, const Settings&) = default;

  // The record in `path`: the defaults when nothing is there; `k_read_error`
  // for a file that cannot be read or is not a settings record, which is
  // left as it is.
  static base::Result<Settings> load(const std::filesystem::path& path);
  // The record from the file's bytes, as `load` reads them.
  static base::Result<Settings> parse(std::string_view bytes);
  // Writes the record whole through the state-file writer; `k_save_error`
  // on any failure (a background path that is not UTF-8 included), and the
  // old file stays.
  static base::Result<void> save(Settings settings, const std::filesystem::path& path);
  // The file's bytes: pretty, keys in field order, no final line break.
  base::Result<std::string> encode() const;
};

}  // namespace desktop::settings

template <>
struct base::json::Enum<desktop::settings::SetupStep> {
  using T = desktop::settings::SetupStep;
  static constexpr std::string_view name = "SetupStep";
  static constexpr std::array<std::pair<T, std::string_view>, 7> values = {{
      {T::Welcome, "welcome"},
      {T::Agents, "agents"},
      {T::Signin, "signin"},
      {T::Look, "look"},
      {T::Project, "project"},
      {T::Import, "import"},
      {T::Done, "done"},
  }};
};

template <>
struct base::json::Enum<desktop::settings::SetupOutcome> {
  using T = desktop::settings::SetupOutcome;
  static constexpr std::string_view name = "SetupOutcome";
  static constexpr std::array<std::pair<T, std::string_view>, 3> values = {{
      {T::Completed, "completed"},
      {T::Skipped, "skipped"},
      {T::Existing, "existing"},
  }};
};

template <>
struct base::json::Record<desktop::settings::Onboarding> {
  using T = desktop::settings::Onboarding;
  static constexpr std::string_view name = "Onboarding";
  static constexpr auto fields =
      std::make_tuple(json::defaulted("version", &T::version), json::defaulted("step", &T::step),
                      json::field("completed_at", &T::completed_at), json::field("outcome", &T::outcome));
};

template <>
struct base::json::Record<desktop::settings::Settings> {
  using T = desktop::settings::Settings;
  static constexpr std::string_view name = "Settings";
  static constexpr auto fields = std::make_tuple(
      json::defaulted("theme", &T::theme), json::defaulted("dark", &T::dark),
      json::defaulted("title_font", &T::title_font), json::defaulted("text_font", &T::text_font),
      json::defaulted("zoom_percent", &T::zoom_percent), json::field("background", &T::background),
      json::defaulted("background_sound", &T::background_sound), json::defaulted("alert_sounds", &T::alert_sounds),
      json::defaulted("glass", &T::glass), json::defaulted("surfaces", &T::surfaces),
      json::field("reduce_motion", &T::reduce_motion), json::defaulted("shortcuts", &T::shortcuts),
      json::field("onboarding", &T::onboarding));
};

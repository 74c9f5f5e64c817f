// The root view of every window: its project tabs and recent folders, its
// copy of the settings, the bookkeeping of saving and closing, and the
// window observers that construction registers. Until the root view and
// its pages arrive it draws a placeholder: the palette's window colour and
// the active project's name.
//
// Threading: main-thread-only (an entity).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desktop/projects/projects.h"
#include "desktop/settings/settings.h"
#include "engine/client/client.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/entity/entity.h"
#include "fendrel/executor/task.h"
#include "fendrel/geometry/point.h"
#include "fendrel/window/focus.h"

namespace fendrel {
class Window;
}  // namespace fendrel

namespace desktop::shell {

using projects::Mode;

// The window's pages of one kind, keyed by folder. FIXME: the page types
// (the agent panel, files, terminals, source control) take these places
// with the root view and its pages.
using PageMap = std::map<std::filesystem::path, fendrel::AnyEntity>;
using WatchMap = std::map<std::filesystem::path, fendrel::Subscription>;

struct Desktop {
  // New focus handles and the shared engine client; every other field takes
  // its initial value.
  Desktop(const std::shared_ptr<fendrel::FocusMap>& focus_map, engine::client::Client engine);

  // -- Fields that own resources, in declaration order.
  fendrel::FocusHandle focus;
  fendrel::FocusHandle menu_focus;
  projects::Projects projects;
  projects::Projects saved_projects;
  fendrel::ScrollHandle tab_scroll;
  fendrel::ScrollHandle menu_scroll;
  fendrel::ScrollHandle page_scroll;
  std::optional<std::filesystem::path> projects_path;
  std::optional<std::string> projects_error;
  std::optional<fendrel::Task<void>> zoom_task;
  std::optional<std::string> notice;
  PageMap files;
  std::map<std::filesystem::path, std::set<std::filesystem::path>> file_roots;
  WatchMap files_watch;
  PageMap ais;
  PageMap terminals;
  PageMap gits;
  WatchMap git_watch;
  std::optional<std::filesystem::path> database_path;
  std::map<std::filesystem::path, std::vector<fendrel::Subscription>> ai_watch;
  std::set<std::filesystem::path> close_after_save;
  std::set<std::filesystem::path> discard_edits;
  engine::client::Client client;
  settings::Settings settings;
  std::optional<std::filesystem::path> settings_path;
  std::optional<std::string> settings_error;
  fendrel::FocusHandle settings_focus;
  std::optional<fendrel::FocusHandle> focus_before_settings;
  // FIXME: the background picture or video, its gallery and the settings
  // page's sliders and shortcut recording take these places with the
  // settings page and backgrounds.
  std::optional<fendrel::AnyEntity> wallpaper;
  std::optional<std::string> pending_background;
  std::optional<std::vector<fendrel::AnyEntity>> gallery;
  std::vector<fendrel::AnyEntity> glass_sliders;
  std::vector<fendrel::AnyEntity> surface_sliders;
  std::optional<fendrel::AnyEntity> border_slider;
  std::optional<std::string> recording;
  // FIXME: the setup screen's state with the first-run setup; until then
  // the step it was opened at.
  std::optional<settings::SetupStep> setup;
  std::vector<std::filesystem::path> moved_out;
  // FIXME: the pending tab drag's own record with moving tabs between
  // windows; until then the dragged tab's folder.
  std::optional<std::filesystem::path> drag;
  std::optional<std::pair<std::filesystem::path, fendrel::Point<fendrel::Pixels>>> tab_menu;

  // -- Plain flags and counters.
  std::size_t menu_key = 0;
  bool sidebar = true;
  bool narrow_sidebar = false;
  bool menu_open = false;
  bool working_open = false;
  bool inactive = false;
  bool saving = false;
  bool projects_dirty = false;
  bool settings_dirty = false;
  bool closing = false;
  bool opening = false;
  bool close_wait = false;
  bool close_confirmed = false;
  bool primary = false;
  bool confirming = false;
  bool settings_open = false;
  bool mute_sound = false;
  // FIXME: the settings page's font kind takes this place.
  std::optional<std::uint8_t> font_menu;
  Mode mode = Mode::Ai;
  bool video_covered = false;
  // Kept for the settings page and the render: the surface-colours popup,
  // the surface sliders' generation, and three cached values.
  bool surface_colours_open = false;
  std::uint64_t surface_generation = 1;
  float cached_scale = 0;
  std::optional<bool> cached_dark;
  bool cached_narrow = false;

  // Tabs kept at start whose folder test did not answer in time; each is
  // tested again when it is activated.
  std::vector<std::filesystem::path> untested_tabs;
  // The save jobs this window started, for the record of its saves.
  std::uint64_t save_jobs = 0;
  // The window observers registered at construction.
  std::vector<fendrel::Subscription> window_observers;

  // The first window of a run: chooses the state folder (a throw-away one
  // when a setup step is forced), builds the record, decides about the
  // first-run setup and registers the window.
  static Desktop create(fendrel::Window& window, fendrel::Context<Desktop>& cx);
  // The record of any window; with a projects path the state files beside
  // it are read.
  static Desktop with_state(std::optional<std::filesystem::path> projects_path, fendrel::Window& window,
                            fendrel::Context<Desktop>& cx);

  // Whether the window may close now; false while a save runs (the close
  // happens when it ends).
  bool request_window_close(fendrel::Window& window, fendrel::Context<Desktop>& cx);
  // Opens the first-run setup at `step`. FIXME: only records and logs the
  // step until the setup screen arrives; the window shows its content.
  void open_setup(settings::SetupStep step, bool rerun, fendrel::Window& window, fendrel::Context<Desktop>& cx);
  // Hands the recent list (and settings) to the other windows. FIXME: a
  // no-op until several windows share their state.
  void share(bool settings_changed, fendrel::Window& window, fendrel::Context<Desktop>& cx);
  // Writes what changed: one background job per window at a time; changes
  // made meanwhile are gathered into one further job.
  void save_state(fendrel::Window& window, fendrel::Context<Desktop>& cx);
  // Zooms the window to `percent`, clamped to 50 … 200: a value equal to the
  // current one changes nothing; otherwise the window is scaled, the
  // settings are saved and the zoom label shows until 1.2 s after the last
  // change.
  void set_zoom(std::uint16_t percent, fendrel::Window& window, fendrel::Context<Desktop>& cx);
  // Takes the settings another window hands over and applies their zoom.
  void take_settings(settings::Settings settings, fendrel::Window& window, fendrel::Context<Desktop>& cx);

  fendrel::Div render(fendrel::Window& window, fendrel::Context<Desktop>& cx);

  // Binds the keys of the window's commands that the user cannot change, in
  // two batches: the terminal, zoom, settings and space keys, then alt-1 …
  // alt-9 to the agent sidebar's first nine threads. Touches no window;
  // `shortcuts::bind` calls it on every rebuild of the keymap.
  static void fixed_keys(fendrel::App& app);
};

// The window's zoom range in percent, and how long the label with a new
// percentage stays after the last change.
inline constexpr std::uint16_t k_min_zoom_percent = 50;
inline constexpr std::uint16_t k_max_zoom_percent = 200;
inline constexpr std::chrono::milliseconds k_zoom_label_time{1200};
// `percent` within the zoom range.
std::uint16_t clamp_zoom(std::uint16_t percent);

// The log target of the desktop shell's records.
inline constexpr std::string_view k_log_target = "desktop::shell";

}  // namespace desktop::shell

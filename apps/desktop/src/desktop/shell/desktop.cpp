// The desktop's record: construction of the first and of every window, the
// window observers and the first-run decision.
#include "desktop/shell/desktop.h"

#include <chrono>
#include <cmath>

#include "desktop/ai/accounts/registry.h"
#include "desktop/ai/preferences.h"
#include "desktop/app_windows/app_windows.h"
#include "desktop/commands/shortcuts.h"
#include "desktop/shell/look.h"
#include "desktop/shell/notices.h"
#include "desktop/shell/onboarding.h"
#include "desktop/watchdog/watchdog.h"
#include "engine/data_dir.h"
#include "fendrel/util/log.h"
#include "fendrel/window/window.h"
#include "tavrolith_components/kit/kit.h"
#include "tavrolith_components/theme/theme.h"

namespace desktop::shell {

using namespace commands;

namespace {

using namespace fendrel;

// Application global: set once the first window has started the notices
// of the last run.
struct StartNoticesShown {};

// Application global: the throw-away state folder of a forced setup; it is
// removed when the application goes, so no fixed name is ever reused.
struct ThrowAwayState {
  std::optional<onboarding::ThrowAwayFolder> folder;
};

// The folder of the first window's state files.
std::optional<std::filesystem::path> state_folder(bool forced, App& app) {
  if (forced) {
    base::Result<onboarding::ThrowAwayFolder> folder = onboarding::ThrowAwayFolder::create();
    if (!folder) {
      log_error(k_log_target, "no throw-away folder for the setup: {}", folder.error().message);
      return std::nullopt;
    }
    std::filesystem::path path = folder->path();
    app.default_global<ThrowAwayState>().folder = std::move(*folder);
    // The engine keeps the user's data folder, but the empty folders its own
    // runs of the agents start in go to the throw-away folder as well: the
    // setup leaves nothing behind in the user's.
    app_windows::Engine& engine = app.default_global<app_windows::Engine>();
    if (!engine.client)
      engine.client =
          engine::client::Client::start({.environment = {{"TAVROLITH_PROBES_DIR", (path / "probes").string()}}});
    return path;
  }
  return engine::data_dir();
}

std::uint64_t seconds_since_epoch() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return since.count() < 0 ? 0 : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

void register_observers(Desktop& desktop, Window& window, Context<Desktop>& cx) {
  desktop.window_observers.push_back(
      cx.observe_window_visibility(window, [](Desktop& self, WindowVisibility visibility, Window&, Context<Desktop>&) {
        self.video_covered = self.video_covered_at(visibility);
        self.send_video(background::Pause{self.video_pause()});
      }));
  desktop.window_observers.push_back(
      cx.observe_window_activation(window, [](Desktop& self, Window& window, Context<Desktop>& cx) {
        // Only a return to the window plays the glint: its first
        // activation as it opens comes with the background's own glint.
        const bool returned = self.inactive;
        self.inactive = !window.is_window_active();
        self.video_covered = self.video_covered_at(window.visibility());
        self.send_video(background::Pause{self.video_pause()});
        if (window.is_window_active()) {
          if (returned)
            Desktop::start_glint(window, cx.app());
          app_windows::activated(window.handle(), cx.app());
        }
      }));
  // Escape closes a tab's menu as it closes every other menu. The menu
  // holds no focus, so the key is taken before the window matches it and
  // goes no further.
  desktop.window_observers.push_back(cx.app().intercept_keystrokes(
      [weak = cx.weak_entity(), home = window.handle()](const fendrel::KeystrokeEvent& event, Window& window,
                                                          App& app) {
        std::optional<Entity<Desktop>> self = weak.upgrade();
        if (!self)
          return false;
        if (home.id != window.handle().id || event.keystroke.key != "escape" || event.keystroke.modifiers.modified())
          return true;
        app.update_entity(*self, [&](Desktop& desktop, Context<Desktop>& dcx) {
          if (!desktop.tab_menu)
            return;
          desktop.tab_menu.reset();
          app.set_propagate_event(false);
          dcx.notify();
        });
        return true;
      }));
  window.on_window_should_close(cx.app(), [weak = cx.weak_entity()](Window& window, App& app) {
    std::optional<Entity<Desktop>> self = weak.upgrade();
    if (!self)
      return true;
    return app.update_entity(*self, [&](Desktop& desktop, Context<Desktop>& cx) {
      return desktop.request_window_close(window, cx);
    });
  });
}

}  // namespace

Desktop::Desktop(const std::shared_ptr<FocusMap>& focus_map, engine::client::Client engine)
    : focus(focus_map),
      menu_focus(focus_map),
      menu_trigger_focus(focus_map),
      client(std::move(engine)),
      settings_focus(focus_map),
      section_focus{FocusHandle(focus_map), FocusHandle(focus_map)} {}

Desktop Desktop::with_state(std::optional<std::filesystem::path> projects_path, Window& window,
                            Context<Desktop>& cx) {
  App& app = cx.app();
  Desktop desktop(app.focus_handles(), app_windows::engine_client(app));
  window.focus(desktop.focus);
  register_observers(desktop, window, cx);

  if (projects_path) {
    projects::LoadOptions options;
    base::Result<projects::Projects> read = projects::Projects::load(*projects_path, options, &desktop.untested_tabs);
    if (read) {
      desktop.projects = std::move(*read);
      desktop.projects_path = *projects_path;
    } else {
      desktop.projects_error = read.error().message;
      desktop.unreadable_projects_notice(*projects_path, window, cx);
    }
    const std::filesystem::path folder = projects_path->parent_path();
    desktop.database_path = folder / "conversations.sqlite3";
    base::Result<settings::Settings> settings = settings::Settings::load(folder / "settings.json");
    if (settings) {
      desktop.settings = std::move(*settings);
      desktop.settings_path = folder / "settings.json";
      apply_look(desktop.settings, app);
      // The keymap is the application's: a window that brings overrides of
      // its own binds them for every window.
      if (!desktop.settings.shortcuts.empty())
        shortcuts::bind(desktop.settings.shortcuts, app);
    } else {
      desktop.settings_error = settings.error().message;
      fendrel::log_warn(k_log_target, "{}: {} Changes made in this window are not saved.",
                        (folder / "settings.json").string(), desktop.settings_error.value_or(""));
      show_start_notice(unreadable_settings_notice(), window, cx);
    }
  } else if (std::optional<std::pair<settings::ThemeChoice, bool>> look = palette_look(app)) {
    desktop.settings.theme = look->first;
    desktop.settings.dark = look->second;
  }

  if (desktop.settings.reduce_motion && *desktop.settings.reduce_motion != app.reduced_motion())
    app.set_reduced_motion(*desktop.settings.reduce_motion);
  const float zoom = static_cast<float>(desktop.settings.zoom_percent) / 100.0f;
  if (std::isnormal(zoom) && zoom != window.zoom())
    window.set_zoom(zoom, app);
  desktop.make_sliders(window, cx);

  if (const projects::Project* active = desktop.projects.active_tab()) {
    window.set_window_title(window_title_of(active->path));
    desktop.sidebar = active->sidebar_open;
    desktop.mode = active->mode;
  }
  if (desktop.projects.active)
    desktop.tab_scroll.scroll_to_item(static_cast<std::size_t>(*desktop.projects.active));
  desktop.saved_projects = desktop.projects;
  desktop.inactive = !window.is_window_active();
  // The saved background loads in the background; the window opens without
  // one meanwhile.
  if (desktop.settings.background)
    desktop.load_background(desktop.settings.background->string(), window, cx);
  // A window restored in its terminals shows them at once.
  if (desktop.projects.active_tab() && desktop.mode == Mode::Terminal)
    desktop.show_terminals(window, cx);
  return desktop;
}

Desktop Desktop::create(Window& window, Context<Desktop>& cx) {
  App& app = cx.app();
  const std::optional<settings::SetupStep> forced = onboarding::forced_step();
  const std::optional<std::filesystem::path> folder = state_folder(forced.has_value(), app);
  std::optional<std::filesystem::path> projects_path;
  if (folder)
    projects_path = *folder / "projects.json";
  // Each new window reads the file again: what another program (or a hand)
  // wrote there since the last window opened is what this one starts from.
  if (folder)
    app.set_global(ai::preferences::Preferences::load(*folder / ai::preferences::k_file_name));
  // One registry per run: later windows share what the first one read.
  if (folder && !app.has_global<ai::accounts::Accounts>())
    app.set_global(ai::accounts::Accounts::load(*folder / ai::accounts::k_file_name));
  // The first window of a run shows the last run's crash and hang. The
  // watchdog runs under the test dispatcher only when a test gives it its
  // clocks.
  if (folder && !app.has_global<StartNoticesShown>()) {
    app.set_global(StartNoticesShown{});
    std::optional<watchdog::Clocks> clocks;
    if (app.has_global<WatchdogClocks>())
      clocks = app.global<WatchdogClocks>().clocks;
    else if (!app.background_executor().dispatcher()->is_test())
      clocks = watchdog::Clocks::system();
    if (clocks)
      start_hang_notice(watchdog::start(*folder / watchdog::k_file_name, app, std::move(*clocks)), window, cx);
    start_crash_notice(window, cx);
    // Said at once: otherwise the first sign is a save that fails.
    for (fendrel_component::notification::Notification& notice : data_folder_notices(*folder, take_data_folder(*folder)))
      show_start_notice(std::move(notice), window, cx);
  }
  Desktop desktop = with_state(projects_path, window, cx);
  desktop.primary = true;
  desktop.guard_quit(window, cx);

  if (forced) {
    desktop.open_setup(*forced, false, window, cx);
  } else if (!desktop.settings.onboarding) {
    if (!desktop.projects.tabs.empty() || !desktop.projects.recent.empty()) {
      desktop.settings.onboarding = settings::Onboarding{1, settings::SetupStep::Done, seconds_since_epoch(),
                                                         settings::SetupOutcome::Existing};
      desktop.settings_dirty = true;
      desktop.save_state(window, cx);
    } else {
      desktop.open_setup(settings::SetupStep::Welcome, false, window, cx);
    }
  } else if (!desktop.settings.onboarding->outcome) {
    const settings::SetupStep step = desktop.settings.onboarding->step;
    desktop.open_setup(step == settings::SetupStep::Import ? settings::SetupStep::Project : step, false, window, cx);
  }

  app_windows::front(window.handle(), cx.weak_entity(), app);
  return desktop;
}

}  // namespace desktop::shell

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
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "desktop/ai/ai.h"
#include "desktop/ai/engine_link.h"
#include "desktop/files/files.h"
#include "desktop/git/git.h"
#include "desktop/projects/projects.h"
#include "desktop/settings/settings.h"
#include "desktop/shell/background/gallery.h"
#include "desktop/shell/background/video.h"
#include "desktop/shell/background/wallpaper.h"
#include "desktop/shell/onboarding/setup.h"
#include "desktop/shell/project_bar/tab_drag.h"
#include "desktop/shell/settings_page/page.h"
#include "desktop/terminal/terminals.h"
#include "engine/client/client.h"
#include "fendrel/app/app.h"
#include "fendrel/asset_cache/render_image.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/entity/entity.h"
#include "fendrel/executor/task.h"
#include "fendrel/geometry/point.h"
#include "fendrel/platform/input_event.h"
#include "fendrel/window/any_window_handle.h"
#include "fendrel/window/focus.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/slider/slider.h"
#include "tavrolith_ui/components/symbol.h"
#include "tavrolith_ui/theme/palette.h"

namespace fendrel {
class Window;
struct Keystroke;
}  // namespace fendrel

namespace desktop::shell {

using projects::Mode;
struct Seed;
struct Moved;
struct Desktop;
// Another window and its desktop.
using WindowDesktop = std::pair<fendrel::AnyWindowHandle, fendrel::Entity<Desktop>>;

// Orders folders so that two paths naming the same folder (see
// `projects::same_folder`: "/src/app/" and "/src/app") are one key.
struct FolderOrder {
  bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const;
};
template <class V>
using FolderMap = std::map<std::filesystem::path, V, FolderOrder>;

// The window's pages of one kind, keyed by folder, and their subscriptions.
template <class T>
using PageMap = FolderMap<fendrel::Entity<T>>;
using WatchMap = FolderMap<fendrel::Subscription>;
using FolderSet = std::set<std::filesystem::path, FolderOrder>;

// The marker under which attention notices are pushed, so that they can be
// removed together.
struct ThreadAttention {};

// Application global: the engine that new agent panels use in place of the
// window's engine client (tests put a fake engine here).
struct PanelEngine {
  std::shared_ptr<ai::EngineLink> link;
};

// The installed background (see background/wallpaper.h).
using Wallpaper = background::Wallpaper;
// The single-line input of the project menu's path field.
using PathInput = fendrel_base::input::InputBaseState<fendrel_base::input::InputMode>;

struct Desktop {
  // New focus handles and the shared engine client; every other field takes
  // its initial value.
  Desktop(const std::shared_ptr<fendrel::FocusMap>& focus_map, engine::client::Client engine);

  // -- Fields that own resources, in declaration order.
  fendrel::FocusHandle focus;
  fendrel::FocusHandle menu_focus;
  // The project menu's button, a stop of the keyboard's way through the bar.
  fendrel::FocusHandle menu_trigger_focus;
  projects::Projects projects;
  projects::Projects saved_projects;
  fendrel::ScrollHandle tab_scroll;
  fendrel::ScrollHandle menu_scroll;
  fendrel::ScrollHandle page_scroll;
  std::optional<std::filesystem::path> projects_path;
  std::optional<std::string> projects_error;
  std::optional<fendrel::Task<void>> zoom_task;
  std::optional<std::string> notice;
  PageMap<files::Files> files;
  FolderMap<FolderSet> file_roots;
  WatchMap files_watch;
  PageMap<ai::Ai> ais;
  PageMap<terminal::Terminals> terminals;
  PageMap<git::Git> gits;
  WatchMap git_watch;
  std::optional<std::filesystem::path> database_path;
  FolderMap<std::vector<fendrel::Subscription>> ai_watch;
  FolderSet close_after_save;
  FolderSet discard_edits;
  engine::client::Client client;
  // The agent panels' view of `client` (or the `PanelEngine`), made with
  // the first panel.
  std::shared_ptr<ai::EngineLink> engine_link;
  settings::Settings settings;
  std::optional<std::filesystem::path> settings_path;
  std::optional<std::string> settings_error;
  fendrel::FocusHandle settings_focus;
  std::optional<fendrel::FocusHandle> focus_before_settings;
  std::optional<Wallpaper> wallpaper;
  std::optional<std::string> pending_background;
  // The gallery's decoded thumbnails: absent until asked for (or after a
  // failed decode), empty while decoding, else all of them in order.
  std::optional<std::vector<std::shared_ptr<const fendrel::RenderImage>>> gallery;
  // The settings page's sliders: one per glass layer, the surface
  // brightness and colour strength, and the glass border's brightness.
  std::vector<fendrel::Entity<fendrel_base::slider::SliderState>> glass_sliders;
  std::vector<fendrel::Entity<fendrel_base::slider::SliderState>> surface_sliders;
  std::optional<fendrel::Entity<fendrel_base::slider::SliderState>> border_slider;
  std::optional<::desktop::shell::settings_page::Recording> recording;
  // The first-run setup's state while the window shows it.
  std::optional<onboarding::Setup> setup;
  std::vector<std::filesystem::path> moved_out;
  // The tab being dragged, while its drag lasts.
  std::optional<fendrel::WeakEntity<TabDrag>> drag;
  std::optional<std::pair<std::filesystem::path, fendrel::Point<fendrel::Pixels>>> tab_menu;
  // The project menu's field for a typed folder, shown once the system's
  // folder chooser has failed in this window, and its events.
  std::optional<fendrel::Entity<PathInput>> path_input;
  std::optional<fendrel::Subscription> path_watch;

  // -- Plain flags and counters.
  // The tab strip's width when the title bar last drew it: a strip that
  // changes its width (a zoom, a resize, a sidebar) brings the active tab
  // back into view.
  float tab_strip_width = 0;
  std::size_t menu_key = 0;
  bool sidebar = true;
  bool narrow_sidebar = false;
  bool menu_open = false;
  // The project menu focuses its path field when it next opens.
  bool focus_path_field = false;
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
  // The settings page's open typeface menu: the titles' (true) or the
  // text's (false).
  std::optional<bool> font_menu;
  Mode mode = Mode::Ai;
  bool video_covered = false;
  // The videos' frame watchers, held by the window rather than detached: a
  // player thread that is still ending when the window goes would otherwise
  // wake a watcher that nothing runs any more, which then holds the
  // program's executor, and with it everything, for ever.
  std::vector<fendrel::Task<void>> video_watchers;
  // Kept for the settings page and the render: the surface-colours popup,
  // the surface the tone controls edit (an index into `SURFACES`), and
  // three cached values.
  bool surface_colours_open = false;
  std::size_t surface_row = ::desktop::shell::settings_page::k_first_surface_row;
  float cached_scale = 0;
  std::optional<bool> cached_dark;
  bool cached_narrow = false;
  // The settings page shows its keyboard shortcuts rather than its
  // appearance; kept while the window lives.
  bool shortcuts_section = false;
  // The last background failure, shown on the settings page.
  std::optional<std::string> background_error;
  // The Background block's field for a typed picture path, shown once the
  // system's file chooser has failed in this window, and its events.
  std::optional<fendrel::Entity<PathInput>> background_input;
  std::optional<fendrel::Subscription> background_watch;
  // The path field takes the focus once it is next drawn.
  bool focus_background_field = false;
  // How often `reblur` was asked and how many re-frosts it started, and how
  // often the gallery's thumbnails were asked for: the record of the blur's
  // and the page's requests.
  std::uint64_t reblur_calls = 0;
  std::uint64_t frosts_started = 0;
  std::uint64_t gallery_requests = 0;

  // Tabs kept at start whose folder test did not answer in time; each is
  // tested again when it is activated.
  std::vector<std::filesystem::path> untested_tabs;
  // The save jobs this window started, for the record of its saves.
  std::uint64_t save_jobs = 0;
  // How often `apply_settings` ran, for the record of the page's changes.
  std::uint64_t settings_applied = 0;
  // The focus of the settings page's two section entries.
  std::vector<fendrel::FocusHandle> section_focus;
  // The window observers registered at construction.
  std::vector<fendrel::Subscription> window_observers;
  // The quit-block reason last handed to the window, and the task that
  // hands it over, which ends with the record.
  std::optional<std::string> quit_block;
  std::optional<fendrel::Task<void>> quit_reason_task;

  // The first window of a run: chooses the state folder (a throw-away one
  // when a setup step is forced), builds the record, decides about the
  // first-run setup and registers the window.
  static Desktop create(fendrel::Window& window, fendrel::Context<Desktop>& cx);
  // The record of any window; with a projects path the state files beside
  // it are read.
  static Desktop with_state(std::optional<std::filesystem::path> projects_path, fendrel::Window& window,
                            fendrel::Context<Desktop>& cx);

  // Whether the window may close now: false while its state files are
  // saved (the close happens when that ends), while a files page is busy,
  // while an agent panel waits for its last save (asked again when the
  // panel changes), or while the close prompt asks about unsaved chats or
  // files. True after the window has left the group of windows.
  bool request_window_close(fendrel::Window& window, fendrel::Context<Desktop>& cx);
  // Registers, for the application's life, the quit handler that saves
  // every agent panel of the window synchronously, and starts the task
  // that hands the window its quit-block reason.
  void guard_quit(fendrel::Window& window, fendrel::Context<Desktop>& cx);
  // Opens the first-run setup at `step`, replacing a setup already open:
  // a new engine page and its pump, the horizon pictures decoded in the
  // background, the gallery, the agent check, and the first move.
  void open_setup(settings::SetupStep step, bool rerun, fendrel::Window& window, fendrel::Context<Desktop>& cx);
  // Hands the recent list (and settings) to the other windows, after the
  // current update.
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

  using Cx = fendrel::Context<Desktop>;

  // -- The mode pages. Each accessor needs an active tab and yields nothing
  // without one; pages are made the first time they are asked for.
  std::optional<fendrel::Entity<ai::Ai>> ai(fendrel::Window& window, Cx& cx);
  // The agent panel of the open project `project`, made when missing.
  fendrel::Entity<ai::Ai> ai_for(const std::filesystem::path& project, fendrel::Window& window, Cx& cx);
  std::optional<fendrel::Entity<files::Files>> files_page(fendrel::Window& window, Cx& cx);
  fendrel::Entity<files::Files> files_for(const std::filesystem::path& working, const std::filesystem::path& project,
                                          fendrel::Window& window, Cx& cx);
  std::optional<fendrel::Entity<git::Git>> git(fendrel::Window& window, Cx& cx);
  std::optional<fendrel::Entity<terminal::Terminals>> terminals_page(fendrel::Window& window, Cx& cx);
  // The folder the project's pages work in: its panel's current worktree,
  // else the project folder.
  std::filesystem::path working_folder(const std::filesystem::path& project, const fendrel::App& app) const;
  void show_terminals(fendrel::Window& window, Cx& cx);
  void set_mode(Mode mode, fendrel::Window& window, Cx& cx);
  void toggle_sidebar(fendrel::Window& window, Cx& cx);
  void close_palettes(fendrel::Window& window, Cx& cx);
  void focus_ai_composer(fendrel::Window& window, Cx& cx);
  // On the files, source-control or agent settings page, the focus lands
  // where a reader can name it: the open document's editor, or the
  // source-control page itself (its keys move through its list), else the
  // page's first control once the page is drawn.
  void focus_page_start(fendrel::Window& window, Cx& cx);
  // Gives the keys to the current page when the control that had them is
  // gone: the terminal, the composer, or the page's start.
  void focus_page(fendrel::Window& window, Cx& cx);
  void open_thread(const std::filesystem::path& project, std::uint64_t thread, fendrel::Window& window, Cx& cx);
  // The sidebar flag of a frame: `narrow_sidebar` below the narrow width,
  // else `sidebar`.
  bool sidebar_shown(const fendrel::Window& window) const;

  // -- The pages' events.
  void watch_ai(const fendrel::Entity<ai::Ai>& panel, const std::filesystem::path& project, fendrel::Window& window,
                Cx& cx);
  void watch_git(const fendrel::Entity<git::Git>& page, const std::filesystem::path& project, fendrel::Window& window,
                 Cx& cx);
  void watch_files(const fendrel::Entity<files::Files>& page, const std::filesystem::path& working,
                   fendrel::Window& window, Cx& cx);
  // Whether `folder` is the active tab's folder.
  bool is_active_project(const std::filesystem::path& folder) const;

  // -- Window actions.
  // Runs `op(Ai&, Window&, Context<Ai>&)` on the active panel as every
  // thread key does.
  using PanelOperation = std::function<void(ai::Ai&, fendrel::Window&, fendrel::Context<ai::Ai>&)>;
  void thread_key(fendrel::Window& window, Cx& cx, const PanelOperation& op);
  void move_project(fendrel::Window& window, Cx& cx);
  // Moves the tab of `folder` into a new window 32 pixels right of and below
  // this one.
  void move_to_new_window(std::filesystem::path folder, fendrel::Window& window, Cx& cx);
  void next_project(bool forward, fendrel::Window& window, Cx& cx);
  void find_in_thread(fendrel::Window& window, Cx& cx);
  void find_files(files::SearchMode mode, fendrel::Window& window, Cx& cx);
  void save_file(fendrel::Window& window, Cx& cx);
  void close_file(fendrel::Window& window, Cx& cx);
  void refresh_files(fendrel::Window& window, Cx& cx);
  void new_terminal(fendrel::Window& window, Cx& cx);
  void toggle_dark(fendrel::Window& window, Cx& cx);
  void search_threads(fendrel::Window& window, Cx& cx);
  // The values the frame hands to the pages before they draw.
  void push_to_pages(bool sidebar_flag, fendrel::Window& window, Cx& cx);

  // The tab whose folder is `folder` (same bytes or the same components).
  std::optional<std::size_t> tab_of(const std::filesystem::path& folder) const;

  // -- Project tabs. Callers pass the index of an existing tab; work that
  // outlives an update refers to a tab by its folder.
  // Shows `folder`: in the other window that has it, else its tab here,
  // else a new last tab (a recent entry's copy when there is one).
  void set_project(const std::filesystem::path& folder, fendrel::Window& window, Cx& cx);
  // Makes the tab the active one: its mode and sidebar, the recent list,
  // the save, the title and the focus.
  void activate_tab(std::size_t index, fendrel::Window& window, Cx& cx);
  // The close request of the active tab; nothing without one.
  void close_project(fendrel::Window& window, Cx& cx);
  // The close request of a tab: waits for its panel's work in flight, is
  // dropped while a files page is busy, asks about unsaved chats or files.
  void close_tab(std::size_t index, fendrel::Window& window, Cx& cx);
  // Takes the tab out at once with its pages, without checks.
  void remove_tab(std::size_t index, fendrel::Window& window, Cx& cx);
  // Picks the next active tab after the tab at `index` has gone, or empties
  // the window.
  void tab_gone(std::size_t index, fendrel::Window& window, Cx& cx);
  // After the next frame's layout, scrolls the active tab into view.
  void reveal_active_tab(fendrel::Window& window, Cx& cx);

  // -- Opening folders.
  // Browses for a folder with the system's chooser.
  void open_project(fendrel::Window& window, Cx& cx);
  // Opens a recent folder: its tab here at once, else after a check of the
  // folder in the background.
  void open_recent(std::filesystem::path folder, fendrel::Window& window, Cx& cx);
  // The path field's Enter: a folder typed by hand takes the road of a
  // recent folder; a blank text does nothing, a relative one is refused.
  void open_typed(std::string_view typed, fendrel::Window& window, Cx& cx);

  // -- The title bar, the project menu and the working threads.
  fendrel::AnyElement title_bar(float sidebar_width, fendrel::Window& window, Cx& cx);
  // The context menu of the tab `tab_menu` names, drawn by the root view.
  fendrel::AnyElement tab_context_menu(fendrel::Window& window, Cx& cx);
  // The project menu's popover with its trigger.
  fendrel::AnyElement project_menu(fendrel::Window& window, Cx& cx);
  // The menu's content: the recent folders, the error block, the path
  // field and "Open another folder…", with the menu's keys.
  fendrel::AnyElement project_menu_content(fendrel::Window& window, Cx& cx);
  // The "tavrolith::ProjectMenu" action: opens or closes the menu.
  void show_project_menu(fendrel::Window& window, Cx& cx);
  // A key inside the open menu; the keys of the menu's table stop there.
  void project_menu_key(const fendrel::KeyDownEvent& event, fendrel::Window& window, Cx& cx);
  // Whether the focus is in the menu's path field.
  bool in_path_field(const fendrel::Window& window, const fendrel::App& app) const;
  // Enter or `Confirm` on the highlighted row.
  void project_menu_confirm(fendrel::Window& window, Cx& cx);
  // The focus when the menu closes: the settings page while it is shown,
  // else the window's root.
  void menu_focus_back(fendrel::Window& window, Cx& cx);
  // The threads of the window's tabs that work or wait for the user, with
  // their projects, most urgent first.
  std::vector<std::pair<std::filesystem::path, ai::WorkingThread>> working(const fendrel::App& app) const;
  fendrel::AnyElement working_row(std::size_t position, const std::filesystem::path& project,
                                  const ai::WorkingThread& thread, fendrel::Window& window, Cx& cx);
  // The working popover's content: its heading and the rows of `working`.
  fendrel::AnyElement working_list(fendrel::Window& window, Cx& cx);
  // The working popover's open change.
  void working_menu(bool open, fendrel::Window& window, Cx& cx);

  // -- Several windows (multi_window/).
  // Shows `folder` in the other window that has it as a tab; false when
  // none does.
  bool show_elsewhere(const std::filesystem::path& folder, fendrel::Window& window, Cx& cx);
  // Opens a window 32 pixels right of and below this one, with no tab.
  void new_window(fendrel::Window& window, Cx& cx);
  // Opens a window at `place` of this window's size, built from a seed of
  // this window, adopting `moved` when given; after the current update.
  void open_window(std::optional<Moved> moved, fendrel::Point<fendrel::Pixels> place, fendrel::Window& window,
                   Cx& cx);
  // The desktop of a window opened by `open_window`.
  static Desktop sibling(Seed seed, fendrel::Window& window, Cx& cx);
  // Gives up the tab of `folder` with its live pages to `target`, else to a
  // new window at `place`.
  void move_tab(std::filesystem::path folder, std::optional<WindowDesktop> target,
                fendrel::Point<fendrel::Pixels> place, fendrel::Window& window, Cx& cx);
  // Takes over a moved project as the last tab and activates it.
  void adopt(Moved moved, fendrel::Window& window, Cx& cx);
  // Finishes a tab drag released outside the window.
  void tab_released(const fendrel::MouseUpEvent& event, fendrel::Window& window, Cx& cx);
  // The other window whose screen bounds hold `point`, most recent first.
  std::optional<WindowDesktop> drop_tab(fendrel::Point<fendrel::Pixels> point, fendrel::Window& window, Cx& cx);
  // Before the window goes while others stay: its tabs become recent
  // entries here and in the others, and leave projects.json.
  void leave(fendrel::Window& window, Cx& cx);

  // -- Closing (multi_window/close.cpp).
  // Shows the close prompt about unsaved chats (`chat`) or files, once.
  void close_prompt(bool chat, fendrel::Window& window, Cx& cx);
  // Why quitting would lose something now: unsaved files, else a working
  // agent; none otherwise.
  std::optional<std::string> quit_reason(const fendrel::App& app) const;

  // -- The first-run setup (onboarding/).
  // The engine the window's pages subscribe to: the `PanelEngine` when one
  // is set, else the client.
  std::shared_ptr<ai::EngineLink> panel_engine(Cx& cx);
  // The setup page's pump delivers here.
  void apply_event(engine::protocol::Envelope envelope, fendrel::Window& window, Cx& cx);
  // Applies one engine event to the setup; nothing without a setup.
  void setup_event(const engine::protocol::Event& event, fendrel::Window& window, Cx& cx);
  // Asks the engine to check every agent: one check at a time, a request
  // meanwhile asks for one more.
  void check_agents(fendrel::Window& window, Cx& cx);
  // Asks the engine for an Antigravity action; one at a time.
  void setup_action(engine::protocol::ProviderAction action, fendrel::Window& window, Cx& cx);
  // Moves the setup to `target`: the bookkeeping, the focus, the one folder
  // listing, the calm video kept as the background when leaving the look
  // step forward, the record of a first run, the save.
  void setup_go(settings::SetupStep target, fendrel::Window& window, Cx& cx);
  // The colour a step's body fades into.
  fendrel::Hsla step_fill(settings::SetupStep step, const tavrolith_ui::theme::Palette& palette) const;
  // Enter on the welcome step, alone, while the screen holds the focus.
  void setup_key(const fendrel::KeyDownEvent& event, fendrel::Window& window, Cx& cx);
  fendrel::AnyElement setup_screen(fendrel::Window& window, Cx& cx);
  fendrel::AnyElement welcome(fendrel::Window& window, Cx& cx);
  // The sign-in step.
  fendrel::AnyElement later_step(fendrel::Window& window, Cx& cx);
  // The frame of every step after the welcome.
  fendrel::AnyElement step_frame(std::string_view heading, std::string lead, fendrel::AnyElement content,
                                 fendrel::AnyElement footer, std::optional<fendrel::AnyElement> top,
                                 fendrel::Window& window, Cx& cx);
  fendrel::AnyElement back_button(settings::SetupStep target, Cx& cx);
  fendrel::AnyElement fine_print(tavrolith_ui::components::Symbol symbol, std::string text,
                                 const tavrolith_ui::theme::Palette& palette) const;
  fendrel::AnyElement agents_step(fendrel::Window& window, Cx& cx);
  // The tile of one agent on the agents step; only while the setup lasts.
  fendrel::AnyElement agent_tile(engine::protocol::Provider provider, Cx& cx);
  // Ticks or unticks an agent; nothing without a setup.
  void toggle_agent(engine::protocol::Provider provider, fendrel::Window& window, Cx& cx);
  // One picked agent's row on the sign-in step, and its sign-in panel while
  // it signs in; only while the setup lasts.
  std::vector<fendrel::AnyElement> sign_in_row(engine::protocol::Provider provider, bool divider, Cx& cx);
  // Starts `provider`'s sign-in, replacing the one in progress: Antigravity
  // through the engine, any other agent in a terminal with its login
  // command typed and waiting for Enter.
  void start_sign_in(engine::protocol::Provider provider, fendrel::Window& window, Cx& cx);
  // The sign-in terminal's shell failed (`Exited`) or asks to close.
  void sign_in_ended(terminal::view::TerminalEvent event, fendrel::Window& window, Cx& cx);
  // "Close": drops the sign-in and gives the focus back to the screen.
  void end_sign_in(fendrel::Window& window, Cx& cx);
  fendrel::AnyElement look_step(fendrel::Window& window, Cx& cx);
  // A selectable tile of the look step; the caller adds the click.
  fendrel::Stateful<fendrel::Div> look_tile(std::string_view id, std::string label, bool selected,
                                            fendrel::AnyElement preview, Cx& cx);
  // Writes the calm video beside the state files (unless a file of its
  // size is there) and then shows it, if it is still chosen.
  void play_calm_video(fendrel::Window& window, Cx& cx);
  // Ends the setup with `outcome`.
  void finish_setup(settings::SetupOutcome outcome, fendrel::Window& window, Cx& cx);
  fendrel::AnyElement done_step(fendrel::Window& window, Cx& cx);
  // (copied, total) of the imports the setup started, when any counts.
  std::optional<onboarding::ImportProgress> import_progress(const fendrel::App& app) const;
  // The projects step: its content and footer, the known folders' section
  // (none when the engine knows no folder), one folder's row, the picker
  // tile's click, a click on an unticked row, a row's click, one checked
  // folder or its message, and the path typed once the picker failed.
  fendrel::AnyElement project_step(fendrel::Window& window, Cx& cx);
  std::optional<fendrel::AnyElement> known_folders(fendrel::Window& window, Cx& cx);
  fendrel::AnyElement folder_row(std::pair<std::string_view, std::size_t> id, const std::filesystem::path& path,
                                 const engine::protocol::KnownFolder* known, fendrel::Window& window, Cx& cx);
  void pick_setup_folder(fendrel::Window& window, Cx& cx);
  void toggle_setup_folder(std::filesystem::path path, fendrel::Window& window, Cx& cx);
  void click_setup_folder(const std::filesystem::path& path, fendrel::Window& window, Cx& cx);
  void add_setup_folder(base::Result<std::filesystem::path> folder, fendrel::Window& window, Cx& cx);
  void setup_typed_folder(std::string_view typed, fendrel::Window& window, Cx& cx);
  // The import step: the next folder's chat search (one at a time), the
  // step, and the copying of the ticked chats into each folder's panel.
  void find_chats(Cx& cx);
  fendrel::AnyElement import_step(fendrel::Window& window, Cx& cx);
  void start_import(fendrel::Window& window, Cx& cx);
  // The installed picture over the window grown by one picture pixel on
  // every side; none without one.
  std::optional<fendrel::AnyElement> wallpaper_picture(float width, float height) const;
  // Raises the notice about a thread that finished its turn or waits for
  // the user; a newer one about the same thread replaces it.
  void attention_notice(const std::filesystem::path& project, std::uint64_t thread, fendrel::SharedString title,
                        ai::RunState state, fendrel::Window& window, Cx& cx);
  // Says at start that projects.json (`path`) could not be read and that
  // tabs are not saved meanwhile, and offers to move it aside.
  void unreadable_projects_notice(std::filesystem::path path, fendrel::Window& window, Cx& cx);
  // Renames the unreadable projects.json `path` to "projects.json.unreadable"
  // (or "….unreadable-2" and on, never over a file), then saves this
  // window's tabs into a new one; a failure is said in a notice.
  void move_projects_aside(const std::filesystem::path& path, fendrel::Window& window, Cx& cx);

  // -- The background (background/).
  // Starts loading the picture or video at `path`; `pending_background`
  // names it until the load ends.
  void load_background(std::string path, fendrel::Window& window, Cx& cx);
  // Applies a finished picture load unless a newer load or a removal made
  // it stale.
  void finish_background(const std::string& path, std::variant<background::Wallpaper, std::string> result,
                         fendrel::Window& window, Cx& cx);
  // Installs a finished wallpaper and records its path.
  void show_wallpaper(const std::string& path, background::Wallpaper next, fendrel::Window& window, Cx& cx);
  // Starts the glass rims' glint (the `Glint` global set to now) and redraws
  // `window`, unless reduced motion is on or the palette asks for no glint.
  static void start_glint(fendrel::Window& window, fendrel::App& app);
  // Drops the installed wallpaper from the window.
  void drop_wallpaper(fendrel::Window& window, Cx& cx);
  // Hands the installed picture to the glass and its colours to the theme.
  void apply_backdrop(fendrel::Window& window, Cx& cx);
  // Frosts the installed picture again at the current blur (a video is
  // told the blur instead); one job at a time.
  void reblur(fendrel::Window& window, Cx& cx);
  void finish_frost(const std::shared_ptr<const background::Source>& source, std::uint8_t blur,
                    background::Frosted frosted, fendrel::Window& window, Cx& cx);
  // Starts the player of the video at `path` and its watcher.
  void play_background(std::string path, fendrel::Window& window, Cx& cx);
  // Starts the watcher of a video's frames on `frames`; what a player
  // thread's channel feeds (tests feed it themselves).
  void watch_video(std::string path, background::Video video,
                   fendrel::BoundedReceiver<background::FrameMessage> frames, fendrel::Window& window, Cx& cx);
  // Applies one message of the video `id`; false ends its watcher.
  bool video_message(const std::string& path, std::uint64_t id, std::optional<background::Video>& held,
                     background::FrameMessage message, fendrel::Window& window, Cx& cx);
  // Whether a video behind the window is covered at `visibility`: while the
  // window is not visible, and while the setup screen previews its calm video
  // behind any step but the look step.
  bool video_covered_at(fendrel::WindowVisibility visibility) const;
  // Whether a playing video stands still now: while covered, and while the
  // window is inactive unless it is the one playing the sound.
  bool video_pause() const;
  // Sends `command` to the playing video, if there is one.
  void send_video(background::Command command);
  // The gallery: the path of picture `index` in the data folder's
  // "backgrounds" (none without a projects path), the thumbnails' decode,
  // the grid of tiles, choosing a tile or a file of one's own, removing the
  // background and the settings page's Background block.
  std::optional<std::filesystem::path> gallery_path(std::size_t index) const;
  void load_gallery(fendrel::Window& window, Cx& cx);
  std::optional<fendrel::AnyElement> gallery_grid(std::string_view id, std::optional<std::size_t> selected,
                                                  fendrel::Window& window, Cx& cx);
  void choose_gallery_background(std::size_t index, fendrel::Window& window, Cx& cx);
  void choose_background(fendrel::Window& window, Cx& cx);
  // The user's own file at `path`, loaded where it lies.
  void choose_own_background(std::string path, fendrel::Window& window, Cx& cx);
  void remove_background(fendrel::Window& window, Cx& cx);
  // The "Play sound" switch toggled to `on`.
  void set_background_sound(bool on, fendrel::Window& window, Cx& cx);
  // The gallery tile the settings page marks: the one whose path is the
  // pending background, else the recorded one.
  std::optional<std::size_t> selected_picture() const;
  fendrel::AnyElement background_setting(fendrel::Window& window, Cx& cx);

  // -- The view's parts.
  fendrel::AnyElement mode_rail(fendrel::Window& window, Cx& cx);

  // -- The settings page (settings_page/).
  // Opens the page: palettes closed and the focus remembered on the
  // closed-to-open step only, the gallery asked for, the page focused.
  void show_settings(fendrel::Window& window, Cx& cx);
  // Closes the page: the recording ends and the remembered focus (else the
  // window's own) takes the keys. The section stays.
  void close_settings(fendrel::Window& window, Cx& cx);
  // Shows the shortcuts (true) or the appearance section; ends a recording.
  void show_section(bool shortcuts, fendrel::Window& window, Cx& cx);
  // Publishes the wallpaper's picture, applies the look of `settings` with
  // its backdrop to every window and saves the settings.
  void apply_settings(fendrel::Window& window, Cx& cx);
  // The page below the title bar: the side column, the scrolling content
  // panel, the header and the section shown.
  fendrel::AnyElement settings_page(fendrel::Window& window, Cx& cx);
  // The two section entries, in the side column's style or inline.
  fendrel::AnyElement settings_sections(bool side, fendrel::Window& window, Cx& cx);
  // One preset's card, the light and dark picker and a typeface picker
  // (titles or text).
  fendrel::AnyElement theme_card(settings::ThemeChoice choice, ::desktop::shell::settings_page::ChoiceSet& set,
                                 fendrel::Window& window, Cx& cx);
  fendrel::AnyElement mode_picker(fendrel::Window& window, Cx& cx);
  fendrel::AnyElement font_picker(bool titles, fendrel::Window& window, Cx& cx);
  // The General block's four rows.
  std::vector<fendrel::AnyElement> general_setting(fendrel::Window& window, Cx& cx);
  // The zoom stepper showing `percent`, its buttons under the two ids with
  // borders in `border`; a click steps the zoom the window has then.
  fendrel::AnyElement zoom_stepper(std::uint16_t percent, fendrel::SharedString minus_id,
                                   fendrel::SharedString plus_id, fendrel::Hsla border, fendrel::Window& window,
                                   Cx& cx);
  // Makes the eight appearance sliders from the settings and observes them
  // in `window` for as long as they live.
  void make_sliders(fendrel::Window& window, Cx& cx);
  // Moves the eight sliders to the settings' values; they write nothing
  // back.
  void move_sliders(Cx& cx);
  // Stores `surfaces` (when they differ) and applies them; the sliders
  // follow either way.
  void choose_surfaces(const settings::Surfaces& surfaces, fendrel::Window& window, Cx& cx);
  fendrel::AnyElement surfaces_setting(fendrel::Window& window, Cx& cx);
  fendrel::AnyElement glass_setting(fendrel::Window& window, Cx& cx);
  fendrel::AnyElement border_style_card(settings::RimStyle style, ::desktop::shell::settings_page::ChoiceSet& set,
                                        fendrel::Window& window, Cx& cx);
  fendrel::AnyElement glass_preview(fendrel::Window& window, Cx& cx);
  // The keyboard shortcuts section.
  fendrel::AnyElement shortcuts_settings(fendrel::Window& window, Cx& cx);
  // Starts recording the keys of command `id` (a table id), replacing a
  // recording of another command.
  void record_shortcut(std::string_view id, fendrel::Window& window, Cx& cx);
  // Judges one keystroke of the recording: Escape alone cancels, the
  // command's own keys end it, a refused one leaves a note, an accepted one
  // is stored, bound and saved.
  void take_key(const fendrel::Keystroke& keystroke, fendrel::Window& window, Cx& cx);
  // Row and section resets: the overrides lose the command (or all), the
  // keymap is rebuilt and the settings saved.
  void reset_shortcut(std::string_view id, fendrel::Window& window, Cx& cx);
  void reset_all_shortcuts(fendrel::Window& window, Cx& cx);
};

// A folder's name and its whole path as the window draws them: on one
// line, control characters shown as replacement characters, ill-formed
// UTF-8 as U+FFFD, and cut with "…" past a length no tab or menu needs.
std::string shown_name(const std::filesystem::path& folder);
std::string shown_path(const std::filesystem::path& folder);
// The window's title while `folder` is the active tab: "api · Tavrolith".
std::string window_title_of(const std::filesystem::path& folder);

// The window's zoom range in percent, and how long the label with a new
// percentage stays after the last change.
inline constexpr std::uint16_t k_min_zoom_percent = 50;
inline constexpr std::uint16_t k_max_zoom_percent = 200;
inline constexpr std::chrono::milliseconds k_zoom_label_time{1200};
// `percent` within the zoom range.
std::uint16_t clamp_zoom(std::uint16_t percent);

// The notice shown in place of typing a command that holds a control
// character into a terminal.
inline constexpr const char* k_unsendable_command_text = "This command cannot be sent to a terminal.";
// Whether a command holds a control character (C0, DEL or C1).
bool unsendable_command(std::string_view command);

// The log target of the desktop shell's records.
inline constexpr std::string_view k_log_target = "desktop::shell";

}  // namespace desktop::shell

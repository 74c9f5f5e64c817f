// The agent panel of one project folder in one window: an entity that owns
// the project's threads, its engine page with the pump that applies the
// engine's events, and the state of the panel's interface.
//
// Fields that own resources are declared in the order in which they are
// released; the plain values follow. Tasks and observers hold only weak
// handles of the entity, so none keeps it alive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "desktop/ai/accounts/registry.h"
#include "desktop/ai/attachments/attachments.h"
#include "desktop/ai/capabilities/capabilities.h"
#include "desktop/ai/changes/change_entry.h"
#include "desktop/ai/changes/changes.h"
#include "desktop/ai/composer/branch_menu.h"
#include "desktop/ai/composer/composer.h"
#include "desktop/ai/composer/mentions.h"
#include "desktop/ai/engine_link.h"
#include "desktop/ai/find/find.h"
#include "desktop/ai/import/import.h"
#include "desktop/ai/issues/issues.h"
#include "desktop/ai/messages/parsed_replies.h"
#include "desktop/ai/model.h"
#include "desktop/ai/options/options.h"
#include "desktop/ai/outside/outside.h"
#include "desktop/ai/run_state.h"
#include "desktop/ai/search/file_search.h"
#include "desktop/ai/search/search.h"
#include "desktop/ai/storage/database.h"
#include "desktop/ai/storage/persistence.h"
#include "desktop/ai/thread_view/thread_view.h"
#include "desktop/ai/threads/threads.h"
#include "desktop/ai/settings_page/blocks.h"
#include "desktop/ai/usage_history/usage_history.h"
#include "desktop/ai/work/work.h"
#include "desktop/files/files.h"
#include "desktop/focus/first_control.h"
#include "engine/protocol/catalog.h"
#include "engine/protocol/envelope.h"
#include "engine/protocol/options.h"
#include "engine/protocol/setup.h"
#include "fendrel/app/context.h"
#include "fendrel/app/keystroke_event.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/elements/list_state.h"
#include "fendrel/elements/uniform_list.h"
#include "fendrel/entity/entity.h"
#include "fendrel/executor/task.h"
#include "fendrel/geometry/size.h"
#include "fendrel/platform/clipboard.h"
#include "fendrel/view/view.h"
#include "fendrel/window/focus.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/virtual_list/virtual_list.h"
#include "tavrolith_ui/components/symbol.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai {

// The panel's engine page: dropping it closes the page, so the engine client
// stops routing envelopes to it even while the pump's share is still held.
class PanelPage {
 public:
  PanelPage() = default;
  explicit PanelPage(std::shared_ptr<EnginePage> page) : m_page(std::move(page)) {}
  PanelPage(PanelPage&&) noexcept = default;
  PanelPage& operator=(PanelPage&& other) noexcept {
    if (this != &other) {
      close();
      m_page = std::move(other.m_page);
    }
    return *this;
  }
  ~PanelPage() { close(); }

  std::uint64_t id() const { return m_page ? m_page->id() : 0; }
  base::Result<void> send(engine::protocol::Command command);
  const std::shared_ptr<EnginePage>& shared() const { return m_page; }

 private:
  void close() {
    if (m_page)
      m_page->close();
  }
  std::shared_ptr<EnginePage> m_page;
};

// The drag payload of the panel's two column dividers; it draws nothing
// under the pointer. Plain value.
struct Divider {
  static constexpr std::uint8_t k_sidebar = 0;
  static constexpr std::uint8_t k_details = 1;
  std::uint8_t which = k_sidebar;
  fendrel::Empty render(fendrel::Window&, fendrel::Context<Divider>&) { return {}; }
};

// What the sidebar drew last of the current thread: a re-sort that moves
// its row scrolls the row back into view.
struct ShownSelection {
  std::uint64_t thread = 0;
  std::size_t row = 0;
  thread_view::ThreadView view;
};

// The history of visited threads.
struct Visits {
  std::vector<std::uint64_t> back;
  std::vector<std::uint64_t> forward;
  // Set while `revisit` selects, so that its move is not recorded.
  bool revisiting = false;
};

// What the details side panel shows of a thread: a change card, or a work
// group (turn and group index).
struct DetailsTarget {
  struct Work {
    std::uint64_t turn = 0;
    std::size_t group = 0;
    friend bool operator==(const Work&, const Work&) = default;
  };
  std::uint64_t thread = 0;
  std::variant<std::uint64_t, Work> shown;

  friend bool operator==(const DetailsTarget&, const DetailsTarget&) = default;
};

// A provider set-up action under way.
struct PendingAction {
  engine::protocol::Provider provider = engine::protocol::Provider::Codex;
  engine::protocol::ProviderAction action = engine::protocol::ProviderAction::Install;

  friend bool operator==(const PendingAction&, const PendingAction&) = default;
};

// The sidebar row of a thread, compared before and after an event to tell
// whether the thread list must be drawn again.
struct SidebarRow {
  std::int64_t activity = 0;
  bool unseen = false;
  // 0 none, 1 running, 2 waiting, 3 stopping, 4 completed, 5 failed,
  // 6 interrupted.
  std::uint8_t run = 0;
  fendrel::SharedString title;

  friend bool operator==(const SidebarRow& a, const SidebarRow& b) {
    return a.run == b.run && a.unseen == b.unseen && a.activity == b.activity && a.title.view() == b.title.view();
  }
};

// One reading of the project folder's git state: its branch, or the number
// of repositories directly inside it when it is on none.
struct BranchReading {
  std::optional<std::string> branch;
  std::uint32_t repositories = 0;
};

class Ai {
 public:
  using TextInput = fendrel_base::input::InputBaseState<fendrel_base::input::InputMode>;
  using Cx = fendrel::Context<Ai>;
  using CommandKey = std::pair<engine::protocol::Provider, std::filesystem::path>;

  // Builds the panel of `project`: its inputs and their subscriptions, the
  // first thread, the engine page with its pump, the saved conversations
  // (when `database` is given), the observers, the ticker, the keystroke
  // interceptor and the branch reading. `engine` is only used to subscribe
  // the page. Sends no command.
  static Ai make(std::filesystem::path project, const std::shared_ptr<EngineLink>& engine,
                 std::optional<std::filesystem::path> database, fendrel::Window& window, Cx& cx);

  Ai(Ai&&) noexcept = default;
  Ai& operator=(Ai&&) noexcept = default;
  // Releases the fields that own resources in their declared order.
  ~Ai();

  // The window-activation observer for `window`.
  fendrel::Subscription watch_window(fendrel::Window& window, Cx& cx);

  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, Cx& cx);
  // One pass of the one-second ticker.
  void tick(Cx& cx);

  // ---------------------------------------------------------------------
  // Threads

  // A new thread with its composer, subscribed to this panel.
  static Thread thread(std::uint64_t id, fendrel::SharedString title, std::vector<Message> messages,
                       fendrel::Window& window, Cx& cx);
  // Adds a thread at the front of the list and selects it.
  void add_thread(fendrel::SharedString title, fendrel::Window& window, Cx& cx);
  // Reuses the first empty thread, or adds one.
  void new_thread(fendrel::Window& window, Cx& cx);
  // The composer's events: typing refreshes its menus, Enter sends.
  void composer_event(const fendrel::Entity<Composer>& composer, const fendrel_base::input::InputEvent& event,
                      fendrel::Window& window, Cx& cx);
  std::optional<std::size_t> thread_index(std::uint64_t id) const;

  // ---------------------------------------------------------------------
  // Engine events

  // Applies one envelope; only the pump calls it, inside its update.
  void apply_event(engine::protocol::Envelope envelope, fendrel::Window& window, Cx& cx);
  // The events of the whole panel. True when the envelope is used up; a
  // turn id goes on to its thread.
  bool apply_panel_event(engine::protocol::Envelope& envelope, fendrel::Window& window, Cx& cx);
  // An outside session opened: an imported thread's refresh, or a new
  // thread copied from it.
  void apply_session_opened(engine::protocol::event::SessionOpened& opened, fendrel::Window& window, Cx& cx);

  // The panel's keys, before the window's own dispatch.
  void intercept_keystroke(const fendrel::KeystrokeEvent& event, fendrel::Window& window, Cx& cx);
  // Reads the branch of `folder` in the background into `project_branch`.
  void refresh_project_branch(std::filesystem::path folder, Cx& cx);
  // Stores the result of reading `number`, unless a later reading has
  // already been stored.
  void store_project_branch(std::uint64_t number, BranchReading reading, Cx& cx);
  // The folder to ask GitHub about for `thread` and the name of its branch;
  // none while its worktree is being made, for a worktree without a base,
  // and while the project folder's branch is unknown.
  std::optional<std::pair<std::filesystem::path, std::string>> github_branch(const Thread& thread) const;
  // Asks for the pull request of the selected thread's branch when the last
  // reading is at least `max_age` old.
  void read_pull_request(fendrel::Duration max_age, Cx& cx);

  // Send, queue and steer.
  void send(fendrel::Window& window, Cx& cx);
  void drain_queue(std::size_t thread, fendrel::Window& window, Cx& cx);
  void steering_result(std::size_t thread, std::uint64_t request, std::optional<std::string> error, Cx& cx);
  void stash_shortcut(fendrel::Window& window, Cx& cx);
  // True when it steered, so that the key goes no further.
  bool steer_shortcut(fendrel::Window& window, Cx& cx);
  void finish_queue_edit(bool keep, fendrel::Window& window, Cx& cx);

  // Requests, run states and limits.
  void reveal_when_typing_pauses(std::uint64_t thread, Cx& cx);
  void read_limits(engine::protocol::Provider provider, std::optional<std::filesystem::path> account, bool force,
                   Cx& cx);
  WorkSummary work_summary() const;
  std::vector<WorkingThread> working_threads(std::int64_t now) const;

  // ---------------------------------------------------------------------
  // Requests of the selected thread: each finds the first open request
  // with this id that is not being sent.

  // Allow (or Next, or Submit answers), allow for the session, or deny.
  void answer(std::string_view request, bool allow, bool session, fendrel::Window& window, Cx& cx);
  // Chooses (or for a multi-select question toggles) an option.
  void select_answer(std::string_view request, std::size_t question, std::size_t option, fendrel::Window& window,
                     Cx& cx);
  // Applies the saved rule under review.
  void apply_approval_rule(std::string_view request, std::size_t rule, fendrel::Window& window, Cx& cx);
  // The cards of the thread's visible requests, their texts in the
  // monospace family `mono`, `base_height` the tallest a card body grows.
  fendrel::AnyElement pending_requests(const Thread& thread, const tavrolith_ui::theme::Palette& palette,
                                       const fendrel::SharedString& mono, float base_height, Cx& cx);
  // Asks for the limits of every provider that passed its checks, forced.
  void read_all_limits(Cx& cx);
  // The plan limits the footer shows for thread `index`: its own turns' and
  // those of threads on the same account, the provider checks', the
  // registry's and the live readings, merged by id and by name.
  std::vector<engine::usage::Limit> shown_limits(std::size_t index, fendrel::App& app) const;
  // The footer's battery chip of the most used plan limit and its popover
  // of tiles; none while no shown limit reports a share.
  std::optional<fendrel::AnyElement> limits_chip(float window_width, fendrel::Window& window, Cx& cx);
  fendrel::AnyElement limits_card(float width, fendrel::Window& window, Cx& cx);
  // The footer's context meter and its popover; none without context usage.
  std::optional<fendrel::AnyElement> context_meter(float window_width, fendrel::Window& window, Cx& cx);
  fendrel::AnyElement context_card(float width, fendrel::Window& window, Cx& cx);
  void open_limits(bool open, fendrel::Window& window, Cx& cx);
  void open_context(bool open, fendrel::Window& window, Cx& cx);
  // "All usage": the Usage section of the agent settings.
  void show_all_usage(fendrel::Window& window, Cx& cx);
  // Asks the engine for the selected Claude Code thread's context parts.
  void ask_context_breakdown(Cx& cx);
  // The selected conversation's token counts on one line, "1,500 total ·
  // 1,200 output"; empty when it has none.
  std::string usage_atlas() const;
  // The engine notice's Reconnect.
  void reconnect(Cx& cx);
  // The engine notice "ai-engine-notice": empty while the connection is
  // fine, else its message and the Reconnect button, which cannot be
  // pressed while reconnecting and shows the held error as its tooltip.
  fendrel::Stateful<fendrel::Div> engine_notice(const tavrolith_ui::theme::Palette& palette, Cx& cx);
  // The three message action tiles of the composer's context menu, the
  // selected thread's staged one shown selected.
  std::vector<fendrel::AnyElement> focused_actions(Cx& cx);
  // Closes the paperclip menu and gives the composer input the keyboard.
  void close_context_menu(fendrel::Window& window, Cx& cx);
  // A click on a message action tile: stages it, or unstages it again.
  void toggle_action(actions::MessageAction action, fendrel::Window& window, Cx& cx);

  // ---------------------------------------------------------------------
  // Storage: loading, snapshots, paging, searching and saving.

  // Starts reading the project's saved conversations on a worker; the
  // result replaces the panel's threads, arrangement, model names and stash
  // in `window` (dropped without a word when the panel or window is gone).
  void load_saved(std::filesystem::path database, std::filesystem::path project, fendrel::Window& window, Cx& cx);
  // Applies a load's result: the saved threads rebuilt with the repairs a
  // restart calls for, or the failure in the storage notice.
  void apply_loaded(base::Result<storage::LoadResult> result, fendrel::Window& window, Cx& cx);
  // The in-memory thread of a saved one, for a restart: not running, its
  // running steps interrupted, its queue paused when it holds a message.
  Thread restore_thread(const storage::SavedThread& saved, fendrel::Window& window, Cx& cx);
  // Everything of the panel that is stored. Unchanged history lists are
  // shared with the previous snapshot, changed ones converted once.
  storage::Snapshot snapshot(const fendrel::App& app);
  // Reads the thread's older history before `history_start`: one page, or
  // everything with `whole`. None when nothing was started; the task ends
  // with the read's failure, which `history_error` also holds.
  std::optional<fendrel::Task<base::Result<void>>> read_history(std::uint64_t thread, bool whole, Cx& cx);
  // Puts a page read for thread `id` before position `before` in front of
  // its lists; the result of the read's task.
  base::Result<void> apply_page(std::uint64_t id, std::uint64_t before, bool tail,
                                base::Result<storage::database::HistoryPage> page, Cx& cx);
  // Searches the saved messages for the thread search palette's text, 120 ms
  // after the last change; only the latest query's result is kept.
  void search_history(Cx& cx);
  // A save 300 ms after the first change of a quiet period.
  void queue_save(Cx& cx);
  // Saves now when the snapshot differs from what is saved; cancels a
  // pending delayed save in any case.
  void save_now(Cx& cx);
  // Whether the panel lets its window close; may start the last save.
  storage::CloseState prepare_close(Cx& cx);
  // Saves synchronously while the program quits, after a save in flight.
  void save_before_quit(Cx& cx);
  // The storage notice's Retry: loads again after a failed load, else saves.
  void retry_storage(fendrel::Window& window, Cx& cx);
  // A context attachment from another page: kept while the conversations
  // load (or after they failed to), else added to the current thread.
  void attach_context(files::AttachSelection selection, fendrel::Window& window, Cx& cx);
  // Adds a context attachment to the current thread's composer.
  void add_context(const files::AttachSelection& selection, fendrel::Window& window, Cx& cx);
  // Adds one finished attachment to the draft of thread `thread`, unless the
  // draft holds an equal one; refuses (in the thread's error) a content over
  // 256 KiB and a ninth attachment.
  void add_context(std::uint64_t thread, engine::protocol::Attachment attachment, Cx& cx);
  // A staging job's results for thread `thread`'s draft, also one sent or
  // cleared meanwhile: attachments added, messages joined into the thread's
  // error.
  void staged(std::uint64_t thread, std::vector<attachments::Staged> results, Cx& cx);
  // Converts and copies a pasted image for thread `thread` in the background.
  void stage_image(std::uint64_t thread, std::string bytes, Cx& cx);

  // The placeholder sidebar while the saved conversations load, and the
  // storage notice with its Retry.
  fendrel::AnyElement loading_sidebar(const tavrolith_ui::theme::Palette& palette) const;
  std::optional<fendrel::AnyElement> storage_notice(const tavrolith_ui::theme::Palette& palette, Cx& cx);
  // The pulsing messages of a thread whose first page is being read.
  fendrel::AnyElement thread_placeholder(const tavrolith_ui::theme::Palette& palette) const;
  // The row above a transcript with older history: its button reads one
  // page; it says so while a read runs or after one failed.
  std::optional<fendrel::AnyElement> earlier_messages(const Thread& thread, Cx& cx);

  // Thread list and selection.
  void arm_snooze_wake(Cx& cx);
  // The Arrange popover's content, and a row's thread menu with its
  // trigger; `viewport` caps their height.
  fendrel::AnyElement thread_filter(float viewport, fendrel::Window& window, Cx& cx);
  fendrel::AnyElement thread_menu(std::uint64_t thread, float viewport, fendrel::Window& window, Cx& cx);
  // Does nothing while the panel is busy.
  void open_search(fendrel::Window& window, Cx& cx);
  // The panel is busy while its saved conversations load or failed to
  // load: the start-up hints, the thread search and the thread keys then
  // do nothing, since the threads they act on are not there yet.
  bool busy() const;
  // The display name of a provider's model id.
  std::string model_id_name(engine::protocol::Provider provider, std::string_view model) const;

  // Makes a thread current: records the visit, resets the per-thread
  // popups, loads its saved messages when none are loaded, scrolls its row
  // into view and focuses it.
  void select_thread(std::size_t index, fendrel::Window& window, Cx& cx);
  // Focuses the settings page, else the current thread's composer, or the
  // thread area for an archived thread.
  void focus_thread(fendrel::Window& window, Cx& cx);
  // After a popover of the panel closed without a pick: the popover gave
  // the keys back to what had them as it opened (its button, when the keys
  // opened it); keys still inside the closed panel `inside`, with nothing
  // to go back to, go to the thread as `focus_thread` does.
  void focus_after_popover(const fendrel::FocusHandle& inside, fendrel::Window& window, Cx& cx);
  // Escape inside an open popover of the panel: closes it as its own
  // Escape does, so that it gives the keys back to what opened it.
  static void cancel_popover(fendrel::Window& window, fendrel::App& app);
  // Closes the panel's menus, pickers, popovers and the mention list.
  void close_popups();
  // The panel's popovers and menus that an opening one may close.
  enum class Popover : std::uint8_t { ContextMenu, BranchPicker, ContextMeter, Options, Limits, Filter, ThreadMenu };
  // Closes the listed popovers: each opening closes its own list, however
  // it was opened, where only a press outside would close them under the
  // pointer.
  void close_popovers(std::initializer_list<Popover> which);
  // The composer's context menu and the thread list's filter popover,
  // opened or closed by their popovers.
  void set_context_menu_open(bool open, fendrel::Window& window, Cx& cx);
  void set_filter_open(bool open, fendrel::Window& window, Cx& cx);
  // Why the provider cannot be used ("… is not installed. …"), or none; a
  // provider that was never checked counts as usable.
  std::optional<std::string> provider_problem(engine::protocol::Provider provider) const;
  // Starts the current thread as `provider` while it is fresh, and
  // remembers the choice.
  void select_provider(engine::protocol::Provider provider, Cx& cx);
  // The remembered provider when there is one and it is usable; fresh
  // threads start with it.
  std::optional<engine::protocol::Provider> chosen(const fendrel::App& app) const;
  // A move while either column divider is dragged; the event's bounds are
  // the panel's.
  void drag_divider(const fendrel::DragMoveEvent<Divider>& event, fendrel::Window& window, Cx& cx);
  // Shows the list that holds the thread and unfolds its section (or its
  // parent's); neither scrolls nor selects.
  void reveal_thread(std::size_t index, Cx& cx);
  // Asks the sidebar's list to bring the thread's row into view.
  void scroll_to_thread(std::size_t index);
  // Back (true) or forward through the threads visited.
  void revisit(bool back, fendrel::Window& window, Cx& cx);
  // Pins the threads at `position` among the pinned listed threads and
  // numbers every pin's rank again from 0.
  void place_pins(const std::vector<std::uint64_t>& ids, std::size_t position);

  // The sidebar: the header, the archived notice and the list of rows.
  // `viewport` is the window's viewport height.
  fendrel::Stateful<fendrel::Div> thread_sidebar(float viewport, fendrel::Window& window, Cx& cx);
  // Keeps the number-hints flag: set exactly while Alt alone is held.
  void note_modifiers(const fendrel::Modifiers& modifiers, Cx& cx);
  // One row of the list; a hinted row shows the key cap of `hint` + 1. A
  // thread's row is item `place` (from 1) of the list's `places` threads
  // to a reader.
  fendrel::AnyElement thread_row(const ThreadRow& row, bool hinted, std::size_t hint, std::size_t place,
                                 std::size_t places, fendrel::Window& window, Cx& cx);
  // A section's header: its title and row count; a click folds or unfolds.
  fendrel::AnyElement section_header(std::string key, fendrel::SharedString title, std::size_t count,
                                     std::optional<fendrel::SharedString> group, fendrel::Window& window, Cx& cx);
  // A custom group's header menu (rename, remove, archive all), its
  // trigger shown while the pointer is over the header, the keys are on it
  // (`keyed`) or the menu is open.
  fendrel::AnyElement group_menu(const fendrel::SharedString& group, bool keyed, fendrel::Window& window, Cx& cx);
  fendrel::AnyElement group_menu_content(const fendrel::SharedString& group, fendrel::Window& window, Cx& cx);
  // The listed threads in list order: those of the shown archived state, by
  // the chosen ordering, pinned first.
  std::vector<std::size_t> sorted_threads() const;
  // The rows of the thread list, computed anew on each call.
  std::vector<ThreadRow> thread_rows() const;
  // A thread's section as its key and label; none without a grouping.
  std::optional<std::pair<std::string, fendrel::SharedString>> section(std::size_t index) const;
  // The same, with the date sections of one pass over the list.
  std::optional<std::pair<std::string, fendrel::SharedString>> section(std::size_t index,
                                                                       thread_view::DateBuckets& buckets) const;
  // The thread a fork is shown under, if any.
  std::optional<std::size_t> shown_parent(std::size_t index) const;
  // The threads of the thread rows, in row order.
  std::vector<std::size_t> visible_threads() const;
  // Selects the next (or previous) visible thread, wrapping around.
  void step_thread(bool forward, fendrel::Window& window, Cx& cx);
  // A click on a thread row: Control toggles it in the selection, Shift
  // selects the visible range from the anchor, a plain click makes it current.
  void click_thread(std::uint64_t id, fendrel::Modifiers modifiers, fendrel::Window& window, Cx& cx);
  // The thread list read by keys: a Tab stop whose Up, Down, Home and End
  // move the keyboard's row, Enter and Space open its thread, and Shift+F10
  // and the Menu key open its menu. True when the key was the list's.
  bool thread_list_key(const fendrel::KeyDownEvent& event, fendrel::Window& window, Cx& cx);
  // Folds the section `key` names, or unfolds it when folded (a click on
  // its header, or Enter on it).
  void toggle_section(const std::string& key, Cx& cx);
  // The thread whose row has the keyboard in the list: the one last moved
  // to while it is still listed, else the current thread's.
  std::optional<std::uint64_t> keyboard_row() const;
  // The section whose header has the keyboard in the list instead of a
  // thread's row: the one last moved to while it is still listed, else the
  // first while every section is folded.
  std::optional<std::string> keyboard_section() const;
  // Opens the thread's menu, as a right press on its row does; from the
  // keys, its rows take the keyboard and its closing gives it back to the
  // list.
  void open_thread_menu(std::uint64_t id, bool by_keys, fendrel::Window& window, Cx& cx);
  // Opens a custom group's header menu; from the keys, as the thread menu.
  void open_group_menu(const fendrel::SharedString& group, bool by_keys, fendrel::Window& window, Cx& cx);
  // Closes the group menu, giving the keys back to the list when they
  // opened it, else to the thread.
  void close_group_menu(fendrel::Window& window, Cx& cx);
  // Up and Down (Home and End) through the open menu's rows.
  bool thread_menu_key(const fendrel::KeyDownEvent& event, fendrel::Window& window);
  // Up and Down (Home and End) through the Arrange menu's choices.
  bool arrange_menu_key(const fendrel::KeyDownEvent& event, fendrel::Window& window);
  // The ids an operation on a thread's row applies to.
  std::vector<std::uint64_t> targets(std::uint64_t id) const;
  // Drops from the selection and anchor the threads that are not listed.
  void prune_selection();

  // Forks, rewinds and hand-offs.
  // Makes the fork of the thread at the parent's `index`: through `turn`
  // when given, else from the last hand-off; with `prompt` waiting in its
  // composer.
  void open_fork(std::size_t index, std::optional<std::uint64_t> turn, std::optional<std::string> session,
                 std::optional<std::string> fork_at, std::optional<Message> prompt, fendrel::Window& window, Cx& cx);
  // Cuts a thread back to before the prompt of `turn`; the prompt returns
  // to the composer (or an open edit of it is sent).
  void cut_turns(std::uint64_t thread, std::uint64_t turn, fendrel::Window& window, Cx& cx);
  void start_rewind(std::size_t index, std::uint64_t turn, fendrel::Window& window, Cx& cx);
  // Starts a fork of `kind` (through or before) at the prompt of `turn`.
  void fork_from(std::uint64_t thread, fork::PromptAction kind, std::uint64_t turn, fendrel::Window& window, Cx& cx);
  // The fork's continuation once the thread's earlier messages are read.
  void send_fork(std::uint64_t thread, fork::PromptAction kind, std::uint64_t turn, base::Result<void> loaded,
                 fendrel::Window& window, Cx& cx);
  // The engine's answers to a fork and a rewind of thread `thread`.
  void forked(std::uint64_t thread, engine::protocol::event::Forked answer, fendrel::Window& window, Cx& cx);
  void rewound(std::uint64_t thread, engine::protocol::event::Rewound answer, fendrel::Window& window, Cx& cx);
  // A fork or rewind waiting for an engine that went away is given up.
  void abandon_engine_actions(const std::optional<std::string>& error);
  void edit_prompt(std::uint64_t thread, std::uint64_t turn, fendrel::Window& window, Cx& cx);
  void cancel_prompt_edit(fendrel::Window& window, Cx& cx);
  void send_edit(fendrel::Window& window, Cx& cx);
  // The choice of another agent for the thread at `index`; `hand_off` makes
  // the move once the earlier messages are loaded and the user agreed.
  void ask_handoff(std::size_t index, engine::protocol::Provider to, std::optional<std::string> model,
                   fendrel::Window& window, Cx& cx);
  void hand_off(std::uint64_t thread, engine::protocol::Provider to, std::optional<std::string> model, Cx& cx);
  // Why the thread cannot be handed to `to` now, or none.
  std::optional<std::string> handoff_refusal(const Thread& thread, engine::protocol::Provider to) const;

  // Transcript and details.

  // Opens the work view of `turn`'s work group `group` of thread `thread`
  // in the details panel; with `reveal` it scrolls to step `step`.
  void show_work(std::uint64_t thread, std::uint64_t turn, std::size_t group, bool reveal, std::size_t step, Cx& cx);
  // Undoes the file of `key` once the user confirmed exactly it, no undo
  // runs, no thread runs a turn and the file can be undone; the outcome
  // shows in `pending_undo`, `undo_message` and the file's `undone`.
  void undo_change(changes::ChangeFileKey key, fendrel::Window& window, Cx& cx);
  // The end of an undo: the file marked undone, or the confirmation open
  // again with the message; saved at once either way.
  void finish_undo(changes::ChangeFileKey key, const base::Result<void>& undone, Cx& cx);
  // The note editor under line `line` of the file of `key`, replacing any
  // open one; adding it appends its block to that thread's draft. A blank
  // note, or one whose thread is gone or archived, leaves the editor open
  // with its text.
  void open_line_note(changes::ChangeFileKey key, std::size_t line, std::string context, fendrel::Window& window,
                      Cx& cx);
  void add_line_note(fendrel::Window& window, Cx& cx);
  void cancel_line_note(fendrel::Window& window, Cx& cx);
  fendrel::AnyElement line_note_editor(const changes::LineNote& note, fendrel::Window& window, Cx& cx);
  // The quote offer of the transcript's selection at a mouse release, kept
  // in step with the selection for one more frame; the quote goes into the
  // current thread's draft.
  void offer_quote(fendrel::Point<fendrel::Pixels> position, fendrel::Window& window, Cx& cx);
  void add_quote(fendrel::Window& window, Cx& cx);
  // The details side panel: the width it is drawn at in a window `width`
  // wide (0 while hidden), opening or closing it on the changes of a turn,
  // one Input or Output section of an activity, and one file block of a
  // turn's changes.
  float shown_details_width(float width) const;
  void toggle_details(std::uint64_t thread, std::uint64_t turn, Cx& cx);
  fendrel::AnyElement activity_detail(const Thread& thread, const ActivityEntry& entry, const std::string& key,
                                      std::string_view field, std::string_view label, std::string_view text, Cx& cx);
  fendrel::AnyElement change_details(const Thread& thread, const changes::ChangeEntry& entry, const changes::PanelRow& row,
                                     bool any_busy, fendrel::Window& window, Cx& cx);
  // Brings the details panel's items up to what it shows now, keeping the
  // measured heights and the position of the items that stayed; and one
  // item as the panel's list asks for it.
  void sync_details_rows();
  fendrel::AnyElement details_row(std::size_t index, fendrel::Window& window, Cx& cx);
  // Makes the transcript measure the change block of `turn` again.
  static void invalidate_change(std::vector<Thread>& threads, std::uint64_t thread, std::uint64_t turn);
  // One step of a work group as a clickable row: a reasoning block with
  // its latest line, or a tool step with its icon, title and state. Its
  // click opens the step in the details panel.
  fendrel::AnyElement work_step(const Thread& thread, std::uint64_t turn, std::size_t group, std::size_t step,
                                const work::Item& item, Cx& cx);

  // Search, issues and import.
  // Ends every wait of the sessions dialog when the engine stops.
  void outside_stopped(std::optional<std::string> error, Cx& cx);
  // A new thread holding the copy of outside `session`; `copy` is the id of
  // the session that holds it (Codex's copy).
  Thread copied_thread(engine::protocol::Provider provider, const engine::protocol::SavedSession& session,
                       std::optional<std::string> copy, const std::vector<engine::protocol::PastMessage>& past,
                       fendrel::Window& window, Cx& cx);
  // Gives an imported Claude Code thread's messages their agent-side ids.
  void name_imported(std::uint64_t thread, Cx& cx);
  // The sessions dialog: listing one agent's sessions, opening the dialog,
  // opening one session (or selecting the thread that holds it already).
  void list_outside(engine::protocol::Provider provider, Cx& cx);
  void open_outside(fendrel::Window& window, Cx& cx);
  void open_outside_session(engine::protocol::SavedSession session, fendrel::Window& window, Cx& cx);
  // The palette: its keys, rows, status line, a chosen row, the change of
  // its query and the three searches that follow it.
  void search_keys(const fendrel::KeystrokeEvent& event, fendrel::Window& window, Cx& cx);
  void close_search(fendrel::Window& window, Cx& cx);
  std::vector<SearchRow> search_rows(const fendrel::App& app) const;
  std::string search_status(const std::vector<SearchRow>& rows, const fendrel::App& app) const;
  void open_search_row(std::size_t index, fendrel::Window& window, Cx& cx);
  void search_changed(fendrel::Window& window, Cx& cx);
  void search_files(Cx& cx);
  fendrel::AnyElement search_result(std::size_t index, const SearchRow& row, std::string_view needle,
                                    const fendrel::WeakEntity<Ai>& self, const fendrel::Window& window,
                                    const fendrel::App& app) const;
  // The issue picker: the list load, the thread menu's entry, the read of
  // one issue and the thread made from it, and the worktree it starts.
  void search_issues(fendrel::Window& window, Cx& cx);
  void open_issues(fendrel::Window& window, Cx& cx);
  void open_issue(std::uint64_t number, fendrel::Window& window, Cx& cx);
  void thread_from_issue(const std::string& repository, engine::github::Issue issue, fendrel::Window& window, Cx& cx);
  // The importer: the outside session ids the threads hold, its own engine
  // page (made on first use), the next queued session, the past-chats
  // hint and the events of its page.
  std::vector<std::string> known_sessions() const;
  EnginePage* import_page(fendrel::Window& window, Cx& cx);
  void import_next(Cx& cx);
  void run_hints(fendrel::Window& window, Cx& cx);
  void apply_import_event(engine::protocol::Envelope envelope, fendrel::Window& window, Cx& cx);

  // Composer, mentions, options, workspace and find.
  void update_mentions(fendrel::Window& window, Cx& cx);
  // Puts result `index` of the picker in place of the typed token.
  void choose_mention(std::size_t index, fendrel::Window& window, Cx& cx);
  // The picker's status line and rows while a token is open.
  std::optional<fendrel::AnyElement> mention_picker(Cx& cx);
  // The square tile of image attachment `index`; `editable` in the composer.
  fendrel::AnyElement image_tile(const engine::protocol::Attachment& attachment, std::string_view prefix,
                                 std::size_t index, bool editable, Cx& cx);
  void update_slash(fendrel::Window& window, Cx& cx);
  void reset_model_cursor(Cx& cx);
  void mention_keys(const fendrel::KeystrokeEvent& event, fendrel::Window& window, Cx& cx);
  void slash_keys(const fendrel::KeystrokeEvent& event, fendrel::Window& window, Cx& cx);
  // The lower-cased text after a leading "/" up to the caret while the menu
  // serves the thread's agent and was not closed for this text.
  std::optional<std::string> slash_query(const fendrel::App& app) const;
  // The commands the agent last listed for the current thread's provider
  // and folder; null when it listed none.
  const std::vector<engine::protocol::Capability>* live_commands() const;
  // At most 50 rows for `query`, in source order.
  std::vector<engine::protocol::Capability> slash_rows(std::string_view query, const fendrel::App& app) const;
  // A menu row taken: the typed query goes, the command or skill goes in.
  void choose_slash(engine::protocol::Capability capability, fendrel::Window& window, Cx& cx);
  // A slash and the command's name in front of the draft.
  void insert_command(std::string_view name, fendrel::Window& window, Cx& cx);
  // A skill or other capability chosen from the menu.
  void use_capability(const engine::protocol::Capability& capability, fendrel::Window& window, Cx& cx);
  // Asks the engine for the current thread's capability catalogue.
  void check_capabilities(Cx& cx);
  // Shift+Enter and Tab in a markdown list; true when it edited.
  bool list_keys(const fendrel::KeystrokeEvent& event, fendrel::Window& window, Cx& cx);
  // Up and Down bring back earlier prompts; true when it took the key.
  bool recall_prompt(const fendrel::KeystrokeEvent& event, fendrel::Window& window, Cx& cx);
  // What the composer's key routing looks at, and the routing applied to a
  // key typed into the focused composer input.
  composer::KeyState composer_key_state(const fendrel::App& app) const;
  void composer_keys(const fendrel::KeystrokeEvent& event, fendrel::Window& window, Cx& cx);
  // A paste offered to the panel first; false leaves it to the input.
  bool paste_context(const fendrel::ClipboardItem& item, fendrel::Window& window, Cx& cx);
  // The composer's parts: the details panel with its regions, the tasks
  // region, the slash menu, the paperclip menu, the error card and the
  // attachment chips (`editable` for the composer's row).
  fendrel::AnyElement composer_details(float window_height, fendrel::Window& window, Cx& cx);
  std::optional<fendrel::AnyElement> tasks_panel(Cx& cx);
  std::optional<fendrel::AnyElement> slash_menu(Cx& cx);
  std::optional<fendrel::AnyElement> attachment_preview(float window_height, Cx& cx);
  fendrel::AnyElement context_menu(float window_width, float window_height, fendrel::Window& window, Cx& cx);
  std::optional<fendrel::AnyElement> error_card(fendrel::Window& window, Cx& cx);
  fendrel::AnyElement context_chips(const std::vector<engine::protocol::Attachment>& attachments, std::string_view prefix,
                                    bool editable, std::optional<fendrel::AnyElement> leading, Cx& cx);
  // The composer's chips row: the quick-action tag, the chips and the
  // loading row while attachments are prepared.
  fendrel::AnyElement chips_row(Cx& cx);
  // Whether the composer shows its details panel now.
  bool details_shown(const fendrel::App& app) const;
  // The send button's and the paperclip menu's state, a press of the send
  // button, a menu entry chosen and the menu's content.
  composer::SendState send_state(const fendrel::App& app) const;
  void press_send(fendrel::Window& window, Cx& cx);
  composer::MenuState menu_state(const fendrel::App& app) const;
  void composer_action(composer::MenuEntry entry, fendrel::Window& window, Cx& cx);
  fendrel::AnyElement context_menu_content(float width, float height, fendrel::Window& window, Cx& cx);
  // Attachments chosen in the file chooser (folders with `folders`), and a
  // mention started at the caret.
  void pick_attachments(bool folders, fendrel::Window& window, Cx& cx);
  void start_mention(fendrel::Window& window, Cx& cx);
  void options_keys(const fendrel::KeystrokeEvent& event, fendrel::Window& window, Cx& cx);
  // The arrows and Enter on the picker's pages other than Model.
  void choice_keys(std::string_view key, fendrel::Window& window, Cx& cx);
  // Drops the keyboard's rows and highlight when another page is shown.
  void forget_option_rows();
  void branch_keys(const fendrel::KeystrokeEvent& event, fendrel::Window& window, Cx& cx);
  void find_keys(const fendrel::KeystrokeEvent& event, fendrel::Window& window, Cx& cx);
  void find_changed(fendrel::Window& window, Cx& cx);
  // Find in thread: the query (trimmed, lower-cased), the positions of the
  // current thread's matching messages (ascending), a step towards older or
  // newer matches, opening and closing the bar, and the found-word
  // highlights of the message at `position` drawn in `view`.
  std::string find_text(const fendrel::App& app) const;
  std::vector<std::uint64_t> find_matches(const fendrel::App& app) const;
  void find_step(bool older, Cx& cx);
  void open_find(fendrel::Window& window, Cx& cx);
  void close_find(fendrel::Window& window, Cx& cx);
  void mark_found_words(std::uint64_t position, const fendrel::Entity<fendrel_base::text::state::TextViewState>& view,
                        Cx& cx);

  // Accounts, limits and agent settings.
  // The account a thread runs on: a started thread keeps its own, a new one
  // takes its provider's default.
  std::optional<std::filesystem::path> thread_account(std::size_t thread, const fendrel::App& app) const;
  // The account of the thread's next turn, stored in its options: a held
  // account gives way to the next pooled one, with a notice.
  std::optional<std::filesystem::path> account_for_turn(std::size_t thread, const std::optional<std::string>& model,
                                                        Cx& cx);
  // The accounts of this panel's running turns of `provider`.
  std::vector<std::optional<std::filesystem::path>> running_accounts(engine::protocol::Provider provider) const;
  // Whether the account's model catalogue offers `model` (anything when
  // unknown or empty).
  bool offers(engine::protocol::Provider provider, const std::optional<std::filesystem::path>& dir,
              const std::optional<std::string>& model) const;
  // Whether a turn of any agent panel runs on the account in `dir`.
  bool account_in_use(const std::filesystem::path& dir, Cx& cx) const;
  // Adding an account: its folder is made on a worker, then it signs in;
  // an account whose first sign-in does not finish is dropped again.
  void add_account(engine::protocol::Provider provider, Cx& cx);
  void account_folder_made(engine::protocol::Provider provider, base::Result<std::filesystem::path> made, Cx& cx);
  void sign_in_account(engine::protocol::Provider provider, std::filesystem::path dir, bool discard, Cx& cx);
  void account_sign_in_step(std::filesystem::path dir, engine::protocol::SignInStep step, Cx& cx);
  void submit_account_code(fendrel::Window& window, Cx& cx);
  void cancel_sign_in(Cx& cx);
  // Removes an account on which no turn runs, in any panel.
  void remove_account(engine::protocol::Provider provider, std::filesystem::path dir, Cx& cx);
  // The account menu's choice for a thread: refused while a turn of the
  // thread runs; the thread keeps the chosen account from then on.
  void choose_account(std::size_t thread, std::optional<std::filesystem::path> dir, fendrel::Window& window, Cx& cx);
  // The account menu's and the card's switch of automatic switching.
  void set_automatic_switching(engine::protocol::Provider provider, bool on, Cx& cx);
  // A finished sign-in of the account in `dir`.
  void account_signed_in(engine::protocol::Provider provider, std::filesystem::path dir,
                         engine::accounts::Identity identity, Cx& cx);
  void account_turn_ended(std::size_t thread, engine::protocol::TurnStatus status, bool queue_was_paused, Cx& cx);
  void note_account_limit(engine::protocol::Provider provider, std::optional<std::filesystem::path> account,
                          const std::vector<engine::usage::Limit>& limits, Cx& cx);
  void account_sign_in_lost(Cx& cx);
  void refresh_accounts(engine::protocol::Provider provider, bool forced, Cx& cx);
  void discard_account(engine::protocol::Provider provider, std::filesystem::path account, Cx& cx);
  void check_providers(Cx& cx);
  // Antigravity's install, sign-in or sign-out, one at a time.
  void provider_action(engine::protocol::ProviderAction action, Cx& cx);
  void set_settings_page(bool open, fendrel::Window& window, Cx& cx);
  // Shows a section of the settings page and starts what it needs.
  void show_settings_section(settings_page::Section section, fendrel::Window& window, Cx& cx);
  void load_settings_section(Cx& cx);
  // Reads the agents' logs of the last 30 days in the background; a new
  // reading drops (and so cancels) a running one.
  void read_usage_history(Cx& cx);
  // Whether the usage and capability refresh buttons wait for their job.
  bool usage_refresh_busy() const;
  bool capabilities_refresh_busy(const fendrel::App& app) const;
  // Records what a sign-in or an account check learnt of an account: its
  // identity and its latest limits.
  void change_account(engine::protocol::Provider provider, std::optional<std::filesystem::path> account,
                      std::optional<engine::accounts::Identity> identity, std::vector<engine::usage::Limit> limits,
                      Cx& cx);

  // The folder a thread's agent works in: its worktree's, else the
  // project's.
  std::filesystem::path thread_directory(const Thread& thread) const;

  // ---------------------------------------------------------------------
  // The options picker (options/) and the workspace footer (workspace.cpp,
  // branch_menu.cpp).

  // The current thread's model catalogue: its account's when that lists
  // models, else its provider's; empty without a status.
  std::span<const engine::protocol::ModelOption> models(const fendrel::App& app) const;
  std::vector<std::optional<std::size_t>> visible_models(const fendrel::App& app) const;
  std::pair<std::size_t, std::size_t> effort_level(const std::optional<std::string>& effort,
                                                   const fendrel::App& app) const;
  void choose_model(std::optional<std::size_t> row, fendrel::Window& window, Cx& cx);
  void choose_recent(engine::protocol::Provider provider, std::string model, fendrel::Window& window, Cx& cx);
  void show_options_page(options::OptionsPage page, fendrel::Window& window, Cx& cx);
  void open_recent_models(fendrel::Window& window, Cx& cx);
  void set_options_open(bool open, fendrel::Window& window, Cx& cx);
  void close_options(fendrel::Window& window, Cx& cx);
  // Remembers the current thread's options, closes the picker and gives
  // the composer the keyboard.
  void finish_choice(fendrel::Window& window, Cx& cx);
  // Gives `row` `act` as its click and, when `enabled`, registers it with
  // the keys of the page drawn now, highlighted when the arrows stand on it.
  fendrel_component::button::Button key_row(fendrel_component::button::Button row, bool enabled,
                                            std::optional<std::size_t> child, bool current,
                                            std::function<void(Ai&, fendrel::Window&, Cx&)> act, Cx& cx);
  fendrel::AnyElement options_tile(const char* id, options::OptionsPage page, fendrel::AnyElement badge,
                                   std::string value, Cx& cx);
  fendrel::AnyElement options_picker(float height, fendrel::Window& window, Cx& cx);
  fendrel::AnyElement options_overview(Cx& cx);
  fendrel::AnyElement model_menu(Cx& cx);
  fendrel::AnyElement effort_menu(Cx& cx);
  fendrel::AnyElement mode_menu(Cx& cx);
  fendrel::AnyElement permission_menu(Cx& cx);
  fendrel::AnyElement recent_menu(Cx& cx);
  fendrel::AnyElement account_menu(Cx& cx);

  // The strip under the composer: branch, issue and pull-request chips,
  // the right-hand group and the options toggle, in a window W × H.
  fendrel::AnyElement workspace_footer(float width, float height, fendrel::Window& window, Cx& cx);
  // The plan-limit chip and the context meter of the footer's right-hand
  // group, each only when it has something to show.
  std::vector<fendrel::AnyElement> footer_usage_chips(float width, float height, fendrel::Window& window, Cx& cx);
  std::filesystem::path working_directory() const;
  // Whether a busy thread works in `folder` (compared component by
  // component), and in the current thread's folder.
  bool running_in(const std::filesystem::path& folder) const;
  bool running_here() const;
  std::vector<std::string> visible_branches(const fendrel::App& app) const;
  // The agent that writes commit messages: Codex or Claude Code threads.
  std::optional<std::pair<engine::protocol::Provider, std::optional<std::string>>> writer() const;
  // The branch of the current thread's folder: its worktree's, else the
  // project's.
  std::optional<std::string> current_branch() const;
  bool branch_locked() const;
  void set_branch_open(bool open, fendrel::Window& window, Cx& cx);
  void load_branches(Cx& cx);
  std::vector<fendrel::AnyElement> branch_rows(std::size_t from, std::size_t to, fendrel::Window& window, Cx& cx);
  std::vector<fendrel::AnyElement> branch_rows(const std::vector<std::string>& visible, std::size_t from, std::size_t to,
                                               fendrel::Window& window, Cx& cx);
  void create_branch(fendrel::Window& window, Cx& cx);
  void switch_branch(std::string name, bool create, fendrel::Window& window, Cx& cx);
  void set_branch(const std::filesystem::path& folder, const std::string& branch, Cx& cx);
  // Creates a worktree of `folder` for thread `thread`, named `name` and
  // six random characters.
  void start_worktree(std::filesystem::path folder, std::uint64_t thread, std::string name, fendrel::Window& window,
                      Cx& cx);
  // The results of the branch menu's background jobs; each checks that it
  // still applies first.
  void branches_loaded(std::uint64_t opening, const std::filesystem::path& folder, std::optional<std::string> current,
                       base::Result<std::vector<std::string>> listed, Cx& cx);
  void branch_switched(std::uint64_t opening, const std::filesystem::path& folder, bool create,
                       base::Result<std::string> switched, fendrel::Window& window, Cx& cx);
  void worktree_made(std::uint64_t thread, base::Result<engine::worktrees::Worktree> made, Cx& cx);
  fendrel::AnyElement branch_popover(float width, float height, fendrel::Window& window, Cx& cx);
  fendrel::AnyElement branch_menu_content(float width, float height, fendrel::Window& window, Cx& cx);

  // ---------------------------------------------------------------------
  // Sending, the queue, steering, the stash, stop and retry.

  // Empties the selected thread's composer: text, attachments and action.
  void clear_draft(fendrel::Window& window, Cx& cx);
  // Appends to the selected thread's queue; the new message's id, or none
  // with the queue-full notice set.
  std::optional<std::uint64_t> enqueue(queue::Draft draft, Cx& cx);
  // Starts a turn on the thread at `index`; false when nothing was sent.
  bool dispatch_draft(std::size_t index, queue::Draft draft, Cx& cx);
  void send_queued_now(std::uint64_t id, fendrel::Window& window, Cx& cx);
  void steer_queued(std::uint64_t id, Cx& cx);
  void steer_draft(fendrel::Window& window, Cx& cx);
  void restore_stashed(std::size_t position, fendrel::Window& window, Cx& cx);
  void edit_queued(std::uint64_t id, fendrel::Window& window, Cx& cx);
  void move_queued(const queue::QueueDrag& drag, std::uint64_t target, Cx& cx);
  // Takes the stashed draft at `position` away; an emptied stash closes
  // its panel.
  void delete_stashed(std::size_t position, Cx& cx);
  void stop(Cx& cx);
  void stop_agent(std::uint64_t thread, std::string activity, Cx& cx);
  void retry(fendrel::Window& window, Cx& cx);
  void dismiss_error(Cx& cx);

  // The queue panel of the selected thread, none while its queue is empty;
  // the stash panel, none unless it is open and holds a draft; the retry
  // button. Built afresh on every render; their controls reach the panel
  // through a weak handle.
  std::optional<fendrel::AnyElement> queue_panel(fendrel::Window& window, Cx& cx);
  std::optional<fendrel::AnyElement> stash_panel(fendrel::Window& window, Cx& cx);
  fendrel::AnyElement retry_button(fendrel::Window& window, Cx& cx);

  // Continuing turns that were cut off.
  // Sends the fixed continue prompt to the thread at `index` when it can
  // continue; true when the turn started.
  bool continue_thread(std::size_t index, Cx& cx);
  // Sends the continue prompt to each thread of `pending_continues`, loading a
  // thread's earlier messages first.
  void drain_continues(Cx& cx);
  // Offers to continue the threads of `ids` that can continue, in a dialog
  // on `window` (when the window has the component layers).
  void offer_continue(const std::vector<std::uint64_t>& ids, fendrel::Window& window, Cx& cx);
  // The offer's Continue: the chosen threads, each once. Once the choices
  // are taken a second click finds none and does nothing.
  void continue_chosen(Cx& cx);

  // ---------------------------------------------------------------------
  // The agent mode's layout: the regions of a frame, the thread area with
  // its cards, the divider, canvas presses and dropped files, the image
  // viewer and the prompts outline.

  // Which regions a frame draws, from the panel's state alone.
  struct Regions {
    // The thread list (or the settings navigation) and its divider.
    bool sidebar = false;
    bool sidebar_placeholder = false;
    // The thread area (or the settings page).
    bool content = false;
    bool content_loading = false;
    bool storage_notice = false;

    friend bool operator==(const Regions&, const Regions&) = default;
  };
  Regions regions() const;

  // The settings page's navigation column, the placeholder sidebar and the
  // content's loading placeholder. The placeholder's composer holds the
  // selected composer's focus, so that a click into it while the saved
  // conversations load keeps the keyboard there for when they show.
  fendrel::AnyElement settings_sidebar(const tavrolith_ui::theme::Palette& palette, Cx& cx);
  fendrel::AnyElement content_placeholder(const tavrolith_ui::theme::Palette& palette, const fendrel::App& app) const;
  // The viewed image over everything, the window's size; a press beside
  // the image closes it.
  fendrel::AnyElement image_viewer(fendrel::Window& window, Cx& cx);
  // Clears the viewed image; notifies when one was shown.
  void close_image(Cx& cx);

  // The thread area: the thread column (worktree card, transcript, past
  // chats, sign-in card, composer or archived notice) and the details
  // panel beside it.
  fendrel::AnyElement thread_area(fendrel::Window& window, Cx& cx);
  fendrel::AnyElement workspace_notice(const tavrolith_ui::theme::Palette& palette, Cx& cx);
  std::optional<fendrel::AnyElement> past_chats_card(const tavrolith_ui::theme::Palette& palette, fendrel::Window& window,
                                                     Cx& cx);
  std::optional<fendrel::AnyElement> signed_out_banner(const tavrolith_ui::theme::Palette& palette, Cx& cx);
  fendrel::AnyElement archived_notice(const tavrolith_ui::theme::Palette& palette, Cx& cx);

  // What the past-chats slot shows of the current thread: the offer of
  // `recent` chats, or the progress of `done` of `total` imports.
  struct PastChats {
    std::vector<import::Listed> recent;
    std::size_t done = 0;
    std::size_t total = 0;
    bool progress = false;
    // After the import: how many failed, and the first reason.
    std::size_t failed = 0;
    std::optional<std::string> error;
  };
  std::optional<PastChats> past_chats(std::int64_t now) const;
  // What the sign-in card of the current thread shows: whose sign-in is
  // missing, the command it types (none when the folder cannot be put in
  // one) and the ready provider it offers instead.
  struct SignInCard {
    std::string subject;
    std::optional<std::string> command;
    std::optional<engine::protocol::Provider> offer;
  };
  std::optional<SignInCard> sign_in_card(const fendrel::App& app) const;
  // The accounts card of Claude Code or Codex; nothing for other providers.
  std::optional<fendrel::AnyElement> accounts_card(engine::protocol::Provider provider, fendrel::Window& window, Cx& cx);

  // The slots the transcript, composer and details fill.
  fendrel::AnyElement message_list(fendrel::Window& window, Cx& cx);
  // Scrolls the transcript to the message `find.reveal` names, opening the
  // fold or long prompt that hides it; keeps the request while that
  // message's page is still to be read.
  void reveal_pending(Thread& thread, Cx& cx);
  fendrel::AnyElement composer(fendrel::Window& window, Cx& cx);
  std::optional<fendrel::AnyElement> details_panel(fendrel::Window& window, Cx& cx);
  // Brings the current thread's timeline in step with its records.
  void sync_timeline(Thread& thread);

  // The reply texts: the cached rich-text state of the reply at `position`
  // of `thread`, made or brought up to `text`, and whether the text holds
  // a diagram fence. With `link` a reply that no longer streams has its
  // file mentions linked in the background, once per text.
  std::pair<fendrel::Entity<fendrel_base::text::state::TextViewState>, bool> markdown_state(
      std::uint64_t thread, std::uint64_t position, const fendrel::SharedString& text, bool streaming, bool link,
      Cx& cx);
  // Hands a streaming reply's new text to its rich-text state as the piece
  // arrives, when a draw has made that state and it streams still: its
  // parse then runs on a worker while the next frame is awaited, and that
  // frame shows the piece. Left to the draw, the parse would start in that
  // frame and the piece would show only in the frame after it.
  void feed_streaming_reply(const Thread& thread, std::uint64_t position, Cx& cx);
  // The transcript's controls. A link click opens a project file or a web
  // or mail address, else says in a notice why it does not (true when
  // something opened); Run types
  // a command into a new terminal without running it; the rewind
  // confirmation opens, closes, or starts the rewind when the thread still
  // allows it; the folds show or hide a prompt, reasoning or a turn's
  // work; "Jump to latest" scrolls to the end and follows it.
  bool click_link(std::string_view target, bool right_button, fendrel::Window& window, Cx& cx);
  void run_code(std::string command, Cx& cx);
  void ask_rewind(std::uint64_t thread, std::uint64_t position, Cx& cx);
  void cancel_rewind(std::uint64_t thread, Cx& cx);
  bool confirm_rewind(std::uint64_t thread, std::uint64_t position, fendrel::Window& window, Cx& cx);
  void toggle_message(std::uint64_t thread, std::uint64_t position, Cx& cx);
  void toggle_turn(std::uint64_t thread, std::uint64_t turn, Cx& cx);
  void jump_to_latest(Cx& cx);
  // One row of the thread's transcript list: empty for a row folded under
  // a collapsed turn or a row that is gone.
  fendrel::AnyElement transcript_row(std::uint64_t thread, std::size_t index, fendrel::Window& window, Cx& cx);
  // The transcript's keyboard stop: Up and Down move its current message,
  // Home and End to the first and the last, while the list itself has the
  // keys; Escape on a button of the current message gives the keys back to
  // the list. True when the key was one of those and acted.
  bool transcript_key(const fendrel::KeyDownEvent& event, fendrel::Window& window, Cx& cx);
  // While a menu opened from the keys still has them itself, its first row
  // takes them after the frame that draws it.
  void give_menu_first_row_the_keys(fendrel::Window& window);
  // The keys reaching the transcript's list (Tab) with no current message
  // of `thread`: the latest becomes current, brought into view, so that a
  // reader hears a message at once, as a list's row takes the focus.
  void transcript_keys_arrived(Thread& thread, fendrel::Window& window);
  // Tab (`forward`) or Shift+Tab in the transcript: from the list to the
  // first button of its current message (the rewind confirmation's first,
  // while it is open there), and from that message's first button back to
  // the list; true when it moved the focus, false to leave the key to the
  // window's own Tab order.
  bool transcript_tab(bool forward, fendrel::Window& window, Cx& cx);
  // After the rewind confirmation's Cancel or Rewind: the keys that were in
  // the confirmation, which is gone, go back to the transcript's list.
  void keys_back_from_review(fendrel::Window& window, Cx& cx);
  // Whether the buttons of the message at `position` of `thread` are the
  // keyboard's: it is the transcript stop's current message while the
  // keyboard drives the transcript, so they show as under the pointer.
  bool message_keyed(const Thread& thread, std::uint64_t position, fendrel::Window& window, fendrel::App& app) const;
  // A message row's content, held by the current message's item while it
  // is the stop's current one (the reader's focus while the list has the
  // keyboard); the content itself otherwise.
  fendrel::AnyElement transcript_item(const Thread& thread, std::uint64_t position, const Message& shown,
                                      fendrel::AnyElement content, fendrel::Window& window, Cx& cx);
  // Whether the reply at `position` is still streaming: it is the last row
  // but the status row while the turn runs.
  bool reply_streaming(const Thread& thread, std::uint64_t position) const;
  // One message of the transcript at `position` of the whole history, and
  // the header of a reply: the provider's mark and the model's name, the
  // model of `turn` when the thread recorded one.
  // With `keyed` its action strip shows and its buttons are reached from
  // the transcript's stop by Tab.
  fendrel::AnyElement message(const Thread& thread, std::uint64_t position, const Message& shown, bool keyed,
                              Cx& cx);
  fendrel::AnyElement reply_header(const Thread& thread, engine::protocol::Provider provider,
                                   std::optional<std::uint64_t> turn, Cx& cx);
  // Starts the file-link job of one reply text in `folder`.
  void link_files(std::filesystem::path folder, std::uint64_t thread, std::uint64_t position,
                  fendrel::SharedString text, Cx& cx);
  // A link job's result: shown when the reply still has the text it began
  // from, and its row measured again.
  void apply_links(std::uint64_t thread, std::uint64_t position, const fendrel::SharedString& text,
                   std::string linked, Cx& cx);

  // Whether a capability catalogue is read for the current thread's
  // provider and folder.
  bool capabilities_current(const fendrel::App& app) const;
  // The thread search palette over the window while it is open.
  std::optional<fendrel::AnyElement> search_palette(fendrel::Window& window, Cx& cx);
  // The agent settings page and one row of its navigation.
  fendrel::AnyElement settings_page(fendrel::Window& window, Cx& cx);
  fendrel::AnyElement settings_row(std::string_view key, tavrolith_ui::components::Symbol symbol,
                                   fendrel::SharedString label, std::optional<engine::protocol::CapabilityKind> kind,
                                   Cx& cx);
  // The parts of the settings page: the tab strip, the Usage section, a
  // capability section and a provider's setup.
  fendrel::AnyElement settings_tabs(const settings_page::Section& section, Cx& cx);
  fendrel::AnyElement usage_section(fendrel::Window& window, Cx& cx);
  // The plan limits of the Usage section by provider: every limit the
  // threads, the provider checks and the live readings reported, the newest
  // report of each id, in the providers' fixed order.
  std::vector<std::pair<engine::protocol::Provider, std::vector<engine::usage::Limit>>> agent_limits(
      const fendrel::App& app) const;
  fendrel::AnyElement capabilities_panel(engine::protocol::CapabilityKind kind, fendrel::Window& window, Cx& cx);
  fendrel::AnyElement provider_setup(engine::protocol::Provider provider, fendrel::Window& window, Cx& cx);
  // One catalogue entry's row; none for an index it cannot draw.
  std::optional<fendrel::AnyElement> capability_row(std::size_t index, bool first, Cx& cx);

  // A left press on the canvas: focuses the current view unless the focus
  // already lies inside the canvas.
  void press_canvas(fendrel::Window& window, Cx& cx);
  // Files dropped on the canvas become attachments of the current thread's
  // draft, unless the panel cannot take them now.
  void drop_paths(const fendrel::ExternalPaths& dropped, fendrel::Window& window, Cx& cx);
  // Adds the paths as attachments of thread `thread`'s draft.
  void stage_paths(std::uint64_t thread, std::vector<std::filesystem::path> paths, fendrel::Window& window, Cx& cx);
  // Starts the new thread the worktree card offers.
  void create_worktree(fendrel::Window& window, Cx& cx);
  // Selects thread `thread` and shows the worktree card over it; a thread
  // that is gone asks for nothing.
  void request_worktree(std::uint64_t thread, fendrel::Window& window, Cx& cx);
  // Flips the archived flag of the threads.
  void archive_thread(std::vector<std::uint64_t> ids, fendrel::Window& window, Cx& cx);
  // Copies outside conversations into the "Imported" group.
  void import_sessions(std::vector<import::Listed> sessions, fendrel::Window& window, Cx& cx);

  // The outline area of the current thread, none below three prompts; its
  // panel; the prompt in view; one row; showing it; a row's click.
  std::optional<fendrel::AnyElement> outline(Cx& cx);
  // The bar of find in thread under the transcript while find is open, and
  // the "Add to chat" offer over it while a quote is offered.
  fendrel::AnyElement find_bar(Cx& cx);
  fendrel::AnyElement quote_offer(Cx& cx);
  fendrel::AnyElement outline_panel(const std::vector<std::size_t>& prompts, std::size_t active, Cx& cx);
  std::size_t outline_active(const std::vector<std::size_t>& prompts) const;
  fendrel::AnyElement outline_row(std::size_t index, std::size_t row, bool active, Cx& cx);
  void show_outline(bool show, Cx& cx);
  // Whether the window shows a selection for the quote offer to quote: a
  // click elsewhere (the composer, the sidebar) clears it, and the offer
  // goes with it.
  bool quote_selection_shown(fendrel::Window& window, const fendrel::App& app) const;
  void outline_jump(std::size_t row, Cx& cx);

  // ---------------------------------------------------------------------
  // The thread menu's operations, snoozing and settling, custom groups and
  // drops. Each takes thread ids and skips the ones that are gone.

  // Empties the selection when asked, clears the menu's thread, goes back
  // to its main page, focuses the current thread and redraws.
  void close_thread_menu(bool clear_selection, fendrel::Window& window, Cx& cx);
  // The open menu's targets that still exist and are listed.
  std::vector<std::uint64_t> menu_targets() const;
  // False, with the menu closed, when none of its targets is left.
  bool menu_still_open(fendrel::Window& window, Cx& cx);
  void toggle_pin(std::vector<std::uint64_t> ids, fendrel::Window& window, Cx& cx);
  void mark_unread(std::vector<std::uint64_t> ids, fendrel::Window& window, Cx& cx);
  void start_rename(std::uint64_t id, fendrel::Window& window, Cx& cx);
  void rename_thread(fendrel::Window& window, Cx& cx);
  void write_title(std::uint64_t id, fendrel::Window& window, Cx& cx);
  // The writer's answer for thread `id`, dropped when the thread is gone.
  void apply_title(std::uint64_t id, base::Result<std::string> title, fendrel::Window& window, Cx& cx);
  void delete_thread(std::uint64_t id, fendrel::Window& window, Cx& cx);
  void continue_in_terminal(std::uint64_t id, fendrel::Window& window, Cx& cx);
  void undo_notice(threads::UndoRecord record, fendrel::Window& window, Cx& cx);
  // What the notice's Undo runs.
  void run_undo(threads::UndoRecord record, fendrel::Window& window, Cx& cx);
  void settle(std::vector<std::uint64_t> ids, fendrel::Window& window, Cx& cx);
  void snooze(std::vector<std::uint64_t> ids, std::int64_t until, fendrel::Window& window, Cx& cx);
  // The wake check of the ticker: a wall clock that moved past the armed
  // snooze end (a suspend, a clock change) wakes it now.
  void check_snooze_wake(Cx& cx);
  std::vector<fendrel::SharedString> groups() const;
  void create_group(fendrel::Window& window, Cx& cx);
  void move_to_group(std::uint64_t id, std::optional<fendrel::SharedString> group, fendrel::Window& window, Cx& cx);
  void rename_group(fendrel::Window& window, Cx& cx);
  void ungroup(fendrel::SharedString group, fendrel::Window& window, Cx& cx);
  std::string drop_key(std::uint64_t id) const;
  void drop_threads(const std::vector<std::uint64_t>& ids, std::string_view key, bool on_row, std::uint64_t row,
                    Cx& cx);
  void move_section(std::string_view dragged, std::string_view target, Cx& cx);
  // The open thread menu's page for the row of `thread`, and a click on one
  // of its main page's rows.
  fendrel::AnyElement thread_menu_content(std::uint64_t thread, float viewport, fendrel::Window& window, Cx& cx);
  void thread_menu_row(const std::string& row, std::uint64_t thread, fendrel::Window& window, Cx& cx);

  // ---------------------------------------------------------------------
  // Fields that own resources, in release order.

  std::map<std::filesystem::path, fendrel::WeakEntity<files::Files>> file_pages;
  std::optional<std::string> undo_message;
  // The file whose undo waits for the user's confirmation.
  std::optional<changes::ChangeFileKey> pending_undo;
  std::optional<changes::LineNote> line_note;
  fendrel::ListState details_scroll{0, fendrel::ListGravity::Top, fendrel::Pixels(200)};
  std::vector<changes::PanelRow> details_rows;
  std::filesystem::path project;
  std::vector<Thread> threads;
  fendrel::FocusHandle sidebar_focus;
  fendrel_base::virtual_list::VirtualListScrollHandle thread_list;
  fendrel::ScrollHandle thread_list_scroll;
  fendrel::Entity<TextInput> search_input;
  Find find;
  fendrel::Entity<TextInput> find_input;
  HistorySearch history_search;
  FileSearch file_search;
  // Kept by the palette's rows, which are read while the panel is not
  // changed.
  mutable search::LowerTitles search_titles;
  Issues issues;
  fendrel::UniformListScrollHandle search_scroll;
  std::optional<std::string> quote;
  // Whether the window has shown the selection that `quote` quotes: once it
  // has, the offer goes when the selection does.
  bool quote_selection_seen = false;
  // Where the quote offer was made.
  fendrel::Point<fendrel::Pixels> quote_at{};
  fendrel::UniformListScrollHandle outline_rows;
  thread_view::ThreadView thread_view;
  fendrel::FocusHandle list_focus;
  std::optional<fendrel::SharedString> renaming_group;
  fendrel::Entity<TextInput> group_input;
  fendrel::Entity<TextInput> rename_input;
  fendrel::FocusHandle thread_focus;
  // The transcript's, so that a press there leaves the composer; a Tab
  // stop, for reading it by keys.
  fendrel::FocusHandle transcript_focus;
  // The transcript stop's current message: its thread and its index in the
  // whole history.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> transcript_current;
  // The current message's action strip and its rewind confirmation while
  // the keyboard drives the transcript: the scopes its buttons are reached
  // in by Tab (neither a Tab stop itself).
  fendrel::FocusHandle message_strip_focus;
  fendrel::FocusHandle message_review_focus;
  std::vector<fendrel::Subscription> subscriptions;
  PanelPage page;
  std::optional<std::string> engine_error;
  fendrel::ScrollHandle settings_scroll;
  fendrel::FocusHandle settings_focus;
  // Its first control takes the keys once drawn, after a switch to the page.
  FirstControlFocus settings_first_control;
  usage_history::Roots usage_roots;
  std::optional<usage_history::History> usage_history;
  // The date the Usage section draws as today; the clock's when absent.
  std::optional<usage_history::Date> usage_today;
  std::optional<fendrel::Task<void>> usage_task;
  capabilities::Panel capabilities;
  fendrel::Entity<TextInput> capability_input;
  fendrel_base::virtual_list::VirtualListScrollHandle capability_list;
  fendrel::ScrollHandle capability_scroll;
  std::vector<engine::protocol::ProviderStatus> providers;
  std::optional<std::string> check_error;
  std::optional<std::string> action_error;
  std::optional<std::string> sign_in_url;
  accounts::Panel accounts;
  std::map<std::string, std::string> model_names;
  fendrel::FocusHandle options_focus;
  fendrel::Entity<TextInput> model_input;
  fendrel::ScrollHandle options_scroll;
  // The rows the arrow keys move through on the picker's other pages, as
  // the page last drew them, and the highlighted one.
  std::vector<options::KeyRow> option_rows;
  std::size_t option_cursor = 0;
  bool option_cursor_shown = false;
  std::shared_ptr<std::optional<fendrel::Size<fendrel::Pixels>>> options_size;
  fendrel::FocusHandle menu_focus;
  // Where the paperclip button stood in the last drawn frame, written while
  // it is drawn: the paperclip menu opens on the side of it with more room
  // and keeps to that room.
  std::shared_ptr<std::optional<fendrel::Bounds<fendrel::Pixels>>> context_trigger =
      std::make_shared<std::optional<fendrel::Bounds<fendrel::Pixels>>>();
  fendrel::FocusHandle thread_menu_focus;
  // The thread list's Tab stop (see `thread_list_key`).
  fendrel::FocusHandle thread_rows_focus;
  // Around the open thread menu's rows, which the arrow keys go through.
  fendrel::FocusHandle thread_menu_rows_focus;
  // Around the open Arrange menu's choices, which the arrow keys go through.
  fendrel::FocusHandle arrange_rows_focus;
  std::vector<queue::Draft> stash;
  // Context attachments that came while the conversations could not take
  // them, in arrival order.
  std::vector<files::AttachSelection> queued_contexts;
  // Text typed into the placeholder composer while the conversations load,
  // in order: the current composer takes it once it is there.
  std::string typed_while_loading;
  // What each Enter typed while the conversations load would have sent, in
  // order: each goes out once they are there, as that Enter would have
  // sent it then.
  std::vector<std::string> sent_while_loading;
  fendrel::FocusHandle branch_focus;
  fendrel::FocusHandle context_focus;
  fendrel::FocusHandle limits_focus;
  std::optional<std::string> project_branch;
  // The branch readings still running; they end with the panel.
  std::vector<fendrel::Task<void>> branch_reads;
  // The file-link jobs of replies still running; they end with the panel.
  std::vector<fendrel::Task<void>> link_jobs;
  // Mention searches and staging jobs still running; they end with the
  // panel, and a result that finds it gone is dropped.
  std::vector<fendrel::Task<void>> mention_searches;
  std::vector<fendrel::Task<void>> attachment_jobs;
  // Where the importer subscribes its own page.
  std::shared_ptr<EngineLink> engine_link;
  // The file undo under way; it ends with the panel.
  std::optional<fendrel::Task<void>> undo_task;
  BranchMenu branch_menu;
  // The branch menu's lists, switches and worktree starts still running;
  // they end with the panel.
  std::vector<fendrel::Task<void>> branch_jobs;
  // The highlighted row of the model page's list.
  fendrel::UniformListScrollHandle model_rows;
  // Says which mode or permission a change of agent replaced.
  std::optional<std::string> options_note;
  fendrel::Task<base::Result<void>> pump;
  std::optional<storage::Persistence> persistence;
  fendrel::Subscription save_on_notify;
  fendrel::Subscription activation_watch;
  Visits visits;
  std::vector<std::uint64_t> marked;
  // The rows of the continue offer: a thread id and whether it is chosen.
  std::vector<std::pair<std::uint64_t, bool>> continue_choices;
  Outside outside;
  Import import;
  std::vector<std::uint64_t> pending_continues;
  fendrel::Task<void> ticker;
  std::optional<fendrel::Task<void>> snooze_wake;
  // The snooze end the wake task waits for; 0 when none is armed.
  std::int64_t snooze_due = 0;
  // What the latest undo notice would run again.
  std::optional<threads::UndoRecord> thread_undo;
  // The reveal of each thread's held-back requests, by thread id.
  std::map<std::uint64_t, fendrel::Task<void>> reveals;
  fendrel::Subscription keystrokes;
  std::filesystem::path attachments_dir;
  Mentions mentions;
  fendrel::ScrollHandle slash_scroll;
  std::map<CommandKey, std::vector<engine::protocol::Capability>> commands;
  ParsedCell parsed;
  std::optional<engine::protocol::Attachment> previewed_attachment;
  std::optional<std::string> image_view;

  // ---------------------------------------------------------------------
  // Plain values.

  std::size_t selected = 0;
  std::uint64_t next_id = 1;
  std::size_t search_cursor = 0;
  std::size_t model_cursor = 0;
  std::uint64_t provider_checks = 0;
  std::optional<std::uint64_t> menu_thread;
  // The row the keys moved to in the thread list (see `keyboard_row`).
  std::optional<std::uint64_t> row_cursor;
  // The section header the keys are on: while it is set the keys are on
  // that header, not on a thread's row (see `keyboard_section`).
  std::optional<std::string> section_cursor;
  // The open thread menu was opened from the keys: closing it gives the
  // keyboard back to the list.
  bool menu_by_keys = false;
  // A menu opened from the keys gives them to its first row once that row
  // is drawn, as a desktop menu opened from the keyboard highlights its
  // first entry; shared with the callback that waits for the draw.
  std::shared_ptr<bool> menu_first_row = std::make_shared<bool>(false);
  std::optional<std::uint64_t> select_anchor;
  std::optional<ShownSelection> shown_selection;
  // The row heights of the last drawn list, kept while they do not change
  // so that the list keeps its position table.
  fendrel_base::virtual_list::ItemSizes row_sizes;
  // A marked transcript row: the thread's id and the row.
  std::optional<std::pair<std::uint64_t, timeline::Row>> marked_row;
  std::optional<std::uint64_t> worktree_prompt;
  std::optional<DetailsTarget> details;
  bool details_jumped = false;
  std::size_t slash_cursor = 0;
  bool slash_dismissed = false;
  float details_width = 420.0f;
  float sidebar_width = 240.0f;
  bool sidebar_visible = true;
  // The window is too narrow to give the sidebar a column of its own: it
  // lies over the page's left edge instead of squeezing the transcript and
  // the composer. The shell writes it with `sidebar_visible`.
  bool sidebar_over = false;
  bool settings_open = false;
  settings_page::Section settings_section = settings_page::UsageSection{};
  bool search_open = false;
  bool outline_open = false;
  bool filter_open = false;
  bool group_naming = false;
  bool options_open = false;
  bool options_by_keys = false;
  std::uint8_t options_page = 0;
  bool stash_open = false;
  bool branch_menu_open = false;
  bool context_meter_open = false;
  bool context_details_open = false;
  bool limits_open = false;
  bool menu_open = false;
  std::uint8_t thread_menu_page = 0;
  bool undoing = false;
  bool project_branch_read = false;
  std::uint32_t project_branch_info = 0;
  // The number given to the latest branch reading.
  std::uint64_t branch_readings = 0;
  // The number of the newest branch reading stored.
  std::uint64_t branch_stored = 0;
  bool providers_checking = false;
  std::optional<PendingAction> pending_action;
  engine::protocol::EngineState engine_state = engine::protocol::EngineState::Idle;
  // A turn was running when the engine went: the notice stays, whatever
  // starts the next engine, until the user reconnects.
  bool engine_lost_turn = false;
  bool alt_held = false;

 private:
  Ai(BranchMenu menu, accounts::Panel accounts, fendrel::Entity<TextInput> search, fendrel::Entity<TextInput> find,
     fendrel::Entity<TextInput> rename, fendrel::Entity<TextInput> group, fendrel::Entity<TextInput> model,
     fendrel::Entity<TextInput> capability, fendrel::App& app);
};

// Streaming: merges a piece into the message of `key`, or starts one. The
// message's position in the thread's whole history; none when an empty
// piece started nothing.
std::optional<std::uint64_t> stream_message(Thread& thread, Role role, std::string key, std::string text, bool append);
// Closes the open reasoning block at the end of the transcript unless its
// key is `key`.
void end_reasoning(Thread& thread, std::optional<std::string_view> key);
SidebarRow sidebar_row(const Thread& thread);
// The mark icon of a provider: "claude-mark" for Claude Code, and so on.
tavrolith_ui::components::Symbol provider_mark(engine::protocol::Provider provider);
// The providers that held a thread, from its hand-overs to its current one,
// each at its last use; the newest five.
std::vector<engine::protocol::Provider> row_providers(const Thread& thread);
// A thread row's tooltip: title, caption, the model's name when given, the
// worktree, changed lines, an unsent draft, the error and the last prompt or
// reply, one a line.
std::string row_summary(const Thread& thread, const std::string& model, bool draft);
// The age a row shows: in the Inbox grouping a snoozed thread's time until
// it wakes, rounded up to whole minutes; else the thread's own age.
std::string row_age_shown(const Thread& thread, thread_view::GroupBy group, std::int64_t now);

}  // namespace desktop::ai

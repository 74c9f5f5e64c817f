// The source-control page's model of one window: the repositories of the
// project folder, the status, ticks and diffs of the repository shown, its
// history and branches, the commit inputs and synchronisation with the
// remote. Every git call runs on a background worker; results come back to
// the main thread and are applied only while the repository they were read
// from is still the one shown.
//
// Threading: main-thread-only (an entity); its background work touches only
// copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "desktop/git/pull_request/form.h"
#include "engine/git/diff.h"
#include "engine/git/history.h"
#include "engine/git/status.h"
#include "engine/git/author.h"
#include "engine/protocol/options.h"
#include "fendrel/app/context.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/elements/uniform_list.h"
#include "fendrel/executor/task.h"
#include "fendrel/util/move_only.h"
#include "fendrel/window/focus.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_component/button/button.h"
#include "tavrolith_ui/components/symbol.h"

namespace fendrel {
class Window;
struct KeystrokeEvent;
}  // namespace fendrel

namespace desktop::git {

using engine::git::Change;
using engine::git::Commit;
using engine::git::Status;

using TextInput = fendrel_base::input::InputBaseState<fendrel_base::input::InputMode>;
using TextArea = fendrel_base::input::InputBaseState<fendrel_base::input::TextareaMode>;

// One repository of the picker. Plain value.
struct Repo {
  std::filesystem::path path;
  // The line under its name: the branch and the number of changes.
  std::optional<fendrel::SharedString> detail;

  friend bool operator==(const Repo&, const Repo&) = default;
};

// What the page tells the window it belongs to.
struct GitEvent {
  // Open this file, relative to the project folder, in the Files page.
  struct OpenInFiles {
    std::filesystem::path path;
    friend bool operator==(const OpenInFiles&, const OpenInFiles&) = default;
  };
  // The project folder's files changed; `branch` only while the repository
  // shown is the project folder itself.
  struct FilesChanged {
    std::filesystem::path folder;
    std::optional<std::string> branch;
    friend bool operator==(const FilesChanged&, const FilesChanged&) = default;
  };
  std::variant<OpenInFiles, FilesChanged> what;

  friend bool operator==(const GitEvent&, const GitEvent&) = default;
};

// The agent and model that would write commit and pull-request texts.
using Writer = std::pair<engine::protocol::Provider, std::optional<std::string>>;

// What one diff slot shows. Plain value.
struct Shown {
  struct Loading {
    friend bool operator==(const Loading&, const Loading&) = default;
  };
  struct Diff {
    engine::git::Diff diff;
    // The line with the most columns (a tab counts four), the last of
    // equals; 0 when there are no lines.
    std::size_t widest = 0;
    friend bool operator==(const Diff&, const Diff&) = default;
  };
  struct Failed {
    std::string message;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  std::variant<Loading, Diff, Failed> what;

  // A diff reading's result as shown: the diff with its widest line, or the
  // failure's text.
  static Shown make(base::Result<engine::git::Diff> result);
  // The widest line's index of a diff of lines.
  static std::size_t widest_line(const engine::git::Diff& diff);

  friend bool operator==(const Shown&, const Shown&) = default;
};

// The history tab's commits and the selected commit's files and diff.
struct History {
  std::vector<Commit> commits;
  // The head commit when the list was last read from its first page.
  std::optional<std::string> loaded_head;
  std::optional<std::string> error;
  std::optional<std::string> selected;
  // The selected commit's files; absent while they load.
  std::optional<base::Result<std::vector<Change>>> files;
  std::optional<std::string> file;
  std::optional<Shown> shown;
  bool loading = false;
  // The last page was short: there is no further one.
  bool complete = false;
};

// The commit that the undo takes back. Plain value.
struct LastCommit {
  std::string hash;
  std::string summary;
  std::string description;

  friend bool operator==(const LastCommit&, const LastCommit&) = default;
};

using pull_request::Form;

// The branch menu: the local branches, the search, and the new-branch form.
struct Branches {
  // An index into the visible (filtered) list.
  std::optional<std::size_t> highlight;
  // Absent while they load.
  std::optional<std::vector<std::string>> branches;
  std::optional<std::string> branch_error;
  // The branch the last switch was started for.
  std::optional<std::string> requested_branch;
  fendrel::FocusHandle branch_focus;
  fendrel::Entity<TextInput> branch_search;
  fendrel::Entity<TextInput> branch_name;
  fendrel::UniformListScrollHandle branch_scroll;
  bool branches_open = false;
  bool creating_branch = false;
  // Set when the menu opens or changes its field: the popover takes the
  // focus as it appears, so the field claims it back until it holds it.
  bool claim_focus = false;
};

// The payload of a column-divider drag; also the view under the pointer
// while dragging, which draws nothing.
struct Divider {
  enum Which : std::uint8_t { Sidebar, FileList };
  Which which = Sidebar;

  fendrel::Div render(fendrel::Window&, fendrel::Context<Divider>&) { return fendrel::div(); }
};

// What the synchronisation button does.
struct Sync {
  struct Fetch {
    std::optional<std::string> remote;
    friend bool operator==(const Fetch&, const Fetch&) = default;
  };
  struct Pull {
    friend bool operator==(const Pull&, const Pull&) = default;
  };
  struct Push {
    friend bool operator==(const Push&, const Push&) = default;
  };
  struct Publish {
    std::string remote;
    std::string branch;
    friend bool operator==(const Publish&, const Publish&) = default;
  };
  std::variant<Fetch, Pull, Push, Publish> what;

  friend bool operator==(const Sync&, const Sync&) = default;
};

// The synchronisation button as it is drawn now. Plain value.
struct SyncState {
  std::string label;
  std::string hint;
  // None: pressing does nothing.
  std::optional<Sync> action;
  // The commits to bring in or send; only for a pull or a push.
  std::optional<std::uint32_t> count;
  tavrolith_ui::components::Symbol symbol = tavrolith_ui::components::Symbol::ArrowUp;

  friend bool operator==(const SyncState&, const SyncState&) = default;
};

// One piece of the page's background work (a reading, an operation)
// counted while it runs: made when the work is set going, moved along with
// it and dropped when it ends. Main thread only.
class WorkMark {
 public:
  explicit WorkMark(std::shared_ptr<std::size_t> count) : m_count(std::move(count)) { ++*m_count; }
  WorkMark(WorkMark&&) noexcept = default;
  WorkMark& operator=(WorkMark&&) = delete;
  WorkMark(const WorkMark&) = delete;
  WorkMark& operator=(const WorkMark&) = delete;
  ~WorkMark() {
    if (m_count)
      --*m_count;
  }

 private:
  std::shared_ptr<std::size_t> m_count;
};

// `task`, with `mark` held until it has ended.
fendrel::Task<void> marked(WorkMark mark, fendrel::Task<void> task);

// The note of an operation refused while an agent works in the folder.
inline constexpr std::string_view k_wait_message = "Wait for responses in this folder to finish first.";
// The note of a file that cannot be opened in the Files page.
inline constexpr std::string_view k_outside_message = "This file is outside the folder Files shows.";
// Commits per history page.
inline constexpr std::size_t k_history_page = 200;

class Git {
 public:
  using Cx = fendrel::Context<Git>;

  // Background work of an operation: given the repository's top folder, a
  // value or the text of its failure. Runs on a worker.
  template <class T>
  using Work = fendrel::MoveOnlyFunction<base::Result<T>(const std::filesystem::path& top)>;
  // What a successful operation does with its value, on the main thread.
  template <class T>
  using Apply = fendrel::MoveOnlyFunction<void(Git&, T, fendrel::Window&, Cx&)>;

  // Reads nothing: the first readings happen when the page is shown.
  static Git make(std::filesystem::path folder, fendrel::Window& window, Cx& cx);

  Git(Git&&) noexcept;
  Git& operator=(Git&&) noexcept;
  ~Git();

  // -------------------------------------------------------------------
  // The window (git.cpp)

  // The observer of `window`'s activation: while the page shows, the window
  // becoming active refreshes the status and the branch's GitHub reading.
  fendrel::Subscription watch_window(fendrel::Window& window, Cx& cx);
  // The width the sidebar takes in the window: its width while open, else 0.
  float sidebar_space() const;
  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, Cx& cx);

  // -------------------------------------------------------------------
  // The page's view (page_view.cpp, sidebar/)

  // The left column; the viewport bounds the popovers.
  fendrel::Stateful<fendrel::Div> sidebar(Cx& cx, float viewport_width, float viewport_height);
  // The canvas panel's content (canvas/canvas.cpp).
  fendrel::AnyElement canvas(fendrel::Window& window, Cx& cx);
  fendrel::AnyElement changes_canvas(fendrel::Window& window, Cx& cx);
  fendrel::AnyElement commit_files(Cx& cx);
  // The repository picker and the branch menu around their triggers.
  fendrel::AnyElement repo_picker(fendrel_component::button::Button trigger, float viewport_width,
                                  float viewport_height, Cx& cx);
  fendrel::AnyElement branch_picker(fendrel_component::button::Button trigger, float viewport_width,
                                    float viewport_height, Cx& cx);
  fendrel::AnyElement branch_menu(float viewport_width, float viewport_height, fendrel::Window& window, Cx& cx);
  // The rows `from` … `to` of the changes and history lists.
  std::vector<fendrel::AnyElement> change_rows(std::size_t from, std::size_t to, Cx& cx);
  std::vector<fendrel::AnyElement> history_rows(std::size_t from, std::size_t to, Cx& cx);
  // A row's tick box: the path leaves or rejoins the next commit.
  void toggle_change(const std::string& path, Cx& cx);
  // A pull-request row's click: the address opens only on GitHub's site.
  void open_pull_request_link(const std::string& address, Cx& cx);

  // -------------------------------------------------------------------
  // Folder, repositories and visibility (folder.cpp)

  void set_visible(bool visible, fendrel::Window& window, Cx& cx);
  // Whether the page has read its repository and no reading or operation
  // of it is running: what it shows is what the repository holds.
  bool at_rest() const { return loaded && *working == 0; }
  // Called as each first reading of the repository shown lands: once all
  // have answered (the status; the author, with the picture when one is
  // fetched; the selected change's diff; on a branch, the branch's GitHub
  // reading), the page is read through (`read_through`). Its notification
  // joins that of the answer that came last, so the frame that shows the
  // last answer is the one that names this.
  void finish_first_reading(Cx& cx);
  // Counts a piece of background work until the mark is dropped.
  WorkMark mark_work() const { return WorkMark(working); }
  void set_dir(std::filesystem::path folder, Cx& cx);
  void show(std::filesystem::path repository, Cx& cx);
  void show_tab(bool history, fendrel::Window& window, Cx& cx);
  void open_repos(bool open, fendrel::Window& window, Cx& cx);
  void pick_repo(std::filesystem::path repository, fendrel::Window& window, Cx& cx);
  void load_repos(Cx& cx);

  // The column widths (divider.cpp).
  void drag_divider(const fendrel::DragMoveEvent<Divider>& event, Cx& cx);

  // -------------------------------------------------------------------
  // Operations and the status (run.cpp)

  // Runs `work` on a worker under the busy `label` and `apply`s its value;
  // refused silently without a status or while another operation runs. A
  // failure becomes the error note. Either way the status is read again,
  // and the label goes when that reading has been applied.
  template <class T>
  void run(const char* label, Work<T> work, Apply<T> apply, fendrel::Window& window, Cx& cx);
  // Reads the status of the repository shown, or queues one reading behind
  // the one in flight.
  void refresh(Cx& cx);
  // Status, author, repositories and history again, with the indicator.
  void reload(Cx& cx);
  void load_author(Cx& cx);
  // The ticked changes, in the status's order.
  std::vector<Change> checked() const;
  // One status reading of the repository shown (a status, none outside a
  // repository, or the failure) and the repositories found in a project
  // folder that is none, with what a folder without a work tree holds.
  void apply_status(base::Result<std::optional<Status>> reading, std::vector<std::filesystem::path> repositories,
                    std::optional<engine::git::Absence> absent, fendrel::Window& window, Cx& cx);

  // Synchronisation (sync.cpp).
  std::optional<SyncState> sync_state() const;
  void sync(fendrel::Window& window, Cx& cx);

  // -------------------------------------------------------------------
  // Changes, selection and diffs (changes.cpp)

  void select_change(std::string path, fendrel::Window& window, Cx& cx);
  void load_diff(Cx& cx);
  void toggle_all(Cx& cx);
  void move_selection(bool down, fendrel::Window& window, Cx& cx);
  // `path` is relative to the repository's top folder.
  void open_file(std::string path, Cx& cx);
  void files_changed(std::optional<std::string> branch, Cx& cx);

  // Commit, undo and discard (commit.cpp).
  void set_message(std::string_view summary_text, std::string_view description_text, fendrel::Window& window,
                   Cx& cx);
  bool can_commit(const fendrel::App& app) const;
  void commit(fendrel::Window& window, Cx& cx);
  void undo_commit(fendrel::Window& window, Cx& cx);
  void discard(std::string path, fendrel::Window& window, Cx& cx);

  // History (history.cpp).
  void load_history(bool reset, Cx& cx);
  void select_commit(std::string hash, Cx& cx);
  void select_commit_file(std::string path, Cx& cx);

  // The branch menu (branches.cpp).
  void open_branches(bool open, fendrel::Window& window, Cx& cx);
  std::vector<std::string> visible_branches(const fendrel::App& app) const;
  void start_branch(fendrel::Window& window, Cx& cx);
  void create_branch(fendrel::Window& window, Cx& cx);
  void switch_branch(std::string name, bool create, fendrel::Window& window, Cx& cx);
  // The menu's keys; consumes those it handles.
  void branch_key(const fendrel::KeystrokeEvent& event, fendrel::Window& window, Cx& cx);

  // Commit-message writing (writing.cpp).
  bool can_write() const;
  void write_message(fendrel::Window& window, Cx& cx);

  // The pull-request form (pull_request/form.cpp).
  void open_pull_request(fendrel::Window& window, Cx& cx);
  void close_pull_request(fendrel::Window& window, Cx& cx);
  void fill_pull_request(std::string_view title, std::string_view body, fendrel::Window& window, Cx& cx);
  void write_pull_request(fendrel::Window& window, Cx& cx);
  void create_pull_request(fendrel::Window& window, Cx& cx);

  // The commit box and the pull-request form (sidebar/commit_box.cpp).
  fendrel::Stateful<fendrel::Div> commit_form(Cx& cx);
  fendrel::Stateful<fendrel::Div> pull_request_form(Cx& cx);
  std::optional<fendrel::AnyElement> failure_note(Cx& cx);
  fendrel::AnyElement write_button(const char* id, std::string_view noun, std::string_view busy_text, bool enabled,
                                   Cx& cx);
  fendrel::AnyElement author_mark(Cx& cx);

  // The canvas's diff list and the commit's file list (canvas/).
  fendrel::AnyElement diff_body(bool commit, fendrel::Window& window, Cx& cx);
  std::vector<fendrel::AnyElement> diff_rows(bool commit, std::size_t from, std::size_t to, Cx& cx);
  std::vector<fendrel::AnyElement> commit_file_rows(std::size_t from, std::size_t to, Cx& cx);

  // -------------------------------------------------------------------
  // Fields

  std::filesystem::path folder;
  std::filesystem::path repo;
  fendrel::FocusHandle repos_focus;
  std::vector<Repo> repos;
  std::optional<std::string> picked;
  std::optional<Writer> writer;
  fendrel::FocusHandle focus;
  std::optional<fendrel::Task<void>> poll;
  std::optional<Status> status;
  std::optional<std::string> status_error;
  // When the reading found no work tree: what the folder holds instead, if
  // it is a repository of a kind without one or a broken link to one.
  std::optional<engine::git::Absence> absence;
  std::optional<engine::git::Author> author;
  std::optional<std::filesystem::path> avatar;
  std::set<std::string> unchecked;
  std::optional<std::string> selected;
  std::optional<Shown> shown;
  fendrel::UniformListScrollHandle diff_scroll;
  fendrel::UniformListScrollHandle changes_scroll;
  fendrel::UniformListScrollHandle history_scroll;
  fendrel::UniformListScrollHandle commit_scroll;
  fendrel::Entity<TextInput> summary;
  fendrel::Entity<TextArea> description;
  std::optional<std::string> failure;
  std::optional<LastCommit> last_commit;
  std::optional<Form> form;
  Branches branches;
  History history;
  std::vector<fendrel::Subscription> subscriptions;
  fendrel::Subscription window_watch;
  std::uint64_t generation = 0;
  // The readings and operations running now (`mark_work`).
  std::shared_ptr<std::size_t> working = std::make_shared<std::size_t>(0);
  std::optional<std::string_view> busy;
  float sidebar_width = 280.0f;
  float files_width = 240.0f;
  bool sidebar_open = true;
  bool responding = false;
  bool visible = false;
  bool refreshing = false;
  bool refresh_again = false;
  bool reloading = false;
  bool loaded = false;
  // The author reading of the repository shown has answered, the picture
  // with it.
  bool author_read = false;
  // Every first reading of the repository shown has answered
  // (`finish_first_reading`).
  bool read_through = false;
  bool history_tab = false;
  bool settling = false;
  bool merge_filled = false;
  bool repos_open = false;

  // Readings that run `git status` take turns: at most one runs for the
  // entity at any time, even after `show` dropped the flags of the one in
  // flight. A reading asked for meanwhile waits for it to end.
  bool status_running = false;
  bool reading_waits = false;
  std::optional<std::filesystem::path> listing_waits;

 // -------------------------------------------------------------------
  // Steps of the background work, called when its results land

  // The type-erased body of `run`: `work` keeps its value for `apply`.
  using ErasedWork = fendrel::MoveOnlyFunction<std::optional<std::string>(const std::filesystem::path& top)>;
  using ErasedApply = fendrel::MoveOnlyFunction<void(Git&, fendrel::Window&, Cx&)>;
  void run_erased(const char* label, ErasedWork work, ErasedApply apply, fendrel::Window& window, Cx& cx);
  // An operation's work has ended; `started` is the generation it began in.
  void finish_run(std::uint64_t started, std::optional<std::string> error, ErasedApply apply, fendrel::Window& window,
                  Cx& cx);
  // The entity lost its window while an operation ran: nothing can be
  // applied, but the page must not stay busy.
  void abandon_run(Cx& cx);
  // Starts the status reading of `repo` now.
  void start_reading(Cx& cx);
  // A status reading begun in generation `started` has landed.
  void status_landed(std::uint64_t started, base::Result<std::optional<Status>> reading,
                     std::vector<std::filesystem::path> repositories, std::optional<engine::git::Absence> absent,
                     fendrel::Window& window, Cx& cx);
  // The same without a window to apply it in: it is dropped.
  void status_dropped(Cx& cx);
  // A `git status` of the entity has ended: start what waits for it.
  void status_done(Cx& cx);
  // Starts the detailed listing of the repositories in `listed` now.
  void start_listing(std::filesystem::path listed, Cx& cx);
  void listing_landed(const std::filesystem::path& listed, std::vector<Repo> found, Cx& cx);
  void load_branches(Cx& cx);
  void close_branch_menu(fendrel::Window& window, Cx& cx);

 private:
  Git(std::filesystem::path folder, fendrel::Entity<TextInput> summary, fendrel::Entity<TextArea> description,
      Branches branches, fendrel::App& app);
};

template <class T>
void Git::run(const char* label, Work<T> work, Apply<T> apply, fendrel::Window& window, Cx& cx) {
  // The worker fills the slot; the main thread takes it once the work's
  // task has completed.
  auto slot = std::make_shared<std::optional<T>>();
  ErasedWork erased_work = [work = std::move(work), slot](const std::filesystem::path& top) mutable
      -> std::optional<std::string> {
    base::Result<T> done = work(top);
    if (!done)
      return std::move(done).error().message;
    slot->emplace(std::move(*done));
    return std::nullopt;
  };
  ErasedApply erased_apply = [apply = std::move(apply), slot](Git& git, fendrel::Window& window, Cx& cx) mutable {
    if (*slot)
      apply(git, std::move(**slot), window, cx);
  };
  run_erased(label, std::move(erased_work), std::move(erased_apply), window, cx);
}

// An operation's work that has no value, as one.
inline base::Result<std::monostate> no_value(base::Result<void> result) {
  if (!result)
    return std::unexpected(std::move(result).error());
  return std::monostate{};
}

// The change of `status` with exactly this path, if any; the changes are in
// byte order of their paths, as the status reading sorts them.
const Change* find_change(const Status& status, std::string_view path);

// The author mark's letters: the first characters of the first and the
// last word of `name`, in upper case.
std::string author_initials(std::string_view name);
// "Committing as Name <mail>", or without the brackets when there is no mail.
std::string author_tooltip(const engine::git::Author& author);
// The commit button's words for the status and the running operation.
std::string commit_button_label(const std::optional<Status>& status, std::optional<std::string_view> busy);
// What the page says of a folder that holds no work tree but a repository
// of a kind without one, or a broken link to one: a heading and a sentence.
std::string absence_heading(const engine::git::Absence& absence);
std::string absence_text(const engine::git::Absence& absence);
// The write button's words for the writer choice and what it writes.
std::string write_tooltip(const std::optional<Writer>& writer, std::string_view noun);
// A writer's reply split at its first line feed, both parts trimmed.
using pull_request::split_reply;

// Puts `text` into an input written by the program: an empty input is set
// outright, while one holding text gets it as one undoable replacement, so
// whatever the user had typed comes back with a single undo.
template <class State>
void put_text(const fendrel::Entity<State>& input, std::string_view text, fendrel::Window& window, fendrel::App& app) {
  input.update(app, [&](State& state, fendrel::Context<State>& icx) {
    if (state.text().to_string().empty())
      state.set_value(text, window, icx);
    else
      state.replace_all(std::string(text), window, icx);
  });
}

// A commit's time in the machine's zone as "Mar 5, 2026 at 3:07 PM"; empty
// when the day is beyond the calendar.
std::string commit_date(std::int64_t time);

// Whether two folders are the same path: equal bytes, or equal components.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace desktop::git

// The Files page of one project folder: the lazily listed tree, the open
// documents in code-editor tabs with the editor of the shown one, the search
// palette's query, index and results, and the answers other parts of the
// program ask of the page (unsaved work, an agent undo's reservation, the
// attachment of the editor's selection).
//
// Every path the page holds is relative to `root`; the project folder itself
// is the empty path. Disk work, listings, index builds and searches run on
// the background executor and come back through a weak handle of the page;
// each result carries the counter or cancel flag that was current when it
// started and is dropped when that moved on.
//
// Threading: main-thread-only (an entity). Only the cancel flags and the
// immutable index list are shared with background work.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "desktop/files/fs/access.h"
#include "desktop/files/fs/index.h"
#include "desktop/files/fs/search.h"
#include "desktop/files/tree.h"
#include "desktop/focus/first_control.h"
#include "engine/protocol/options.h"
#include "fendrel/app/context.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/elements/uniform_list.h"
#include "fendrel/entity/subscription.h"
#include "fendrel/executor/task.h"
#include "fendrel/platform/keystroke.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/window/focus.h"
#include "fendrel_base/input/base/rope_ext.h"
#include "fendrel_base/input/base/state.h"

namespace fendrel {
class Window;
}  // namespace fendrel

namespace desktop::files {

using EditorState = fendrel_base::input::InputBaseState<fendrel_base::input::EditorMode>;
using QueryState = fendrel_base::input::InputBaseState<fendrel_base::input::InputMode>;
// A place in a text: a zero-based line and the characters before it on that
// line, as a language server counts them.
using Position = fendrel_base::input::Position;
// A range to select once a document shows: from the first position to the
// second.
using Selection = std::pair<Position, Position>;

// The code the user chose to show the agent: emitted by the page, handed to
// the composer by the window.
struct AttachSelection {
  engine::protocol::Attachment attachment;

  friend bool operator==(const AttachSelection&, const AttachSelection&) = default;
};

enum class SearchMode : std::uint8_t { FileNames, Text, Closed };
// The sidebar as the page view last revealed the active tab with it.
enum class RevealedSidebar : std::uint8_t { Never, Hidden, Shown };

// The refusals of `Files::begin_ai_undo`.
inline constexpr std::string_view k_undo_running = "Another file undo is still running.";
inline constexpr std::string_view k_undo_unsaved =
    "This file has unsaved text or a save in progress. Keep or save those edits before undoing.";

// The close question before edits are thrown away.
inline constexpr std::string_view k_close_message = "This file has unsaved changes";
inline constexpr std::string_view k_close_detail =
    "Keep editing to save your changes, or discard them and close the file.";
inline constexpr std::string_view k_keep_editing = "Keep editing";
inline constexpr std::string_view k_discard_changes = "Discard changes";

// The wait before a text search reads files, so that typing costs none.
inline constexpr std::chrono::milliseconds k_text_search_wait{150};

// One open document: one tab.
struct Document {
  std::filesystem::path path;
  // Holds the current text, opened with `saved_text` (line feeds only).
  fendrel::Entity<EditorState> editor;
  // The file's text as last read or written, its own line endings kept: what
  // the next save expects to find on disk.
  fendrel::SharedString disk_text;
  // `disk_text` with every CR LF turned into LF: the text that counts as
  // clean.
  fendrel::SharedString saved_text;
  std::optional<std::string> save_error;
  // Recomputes `edited` on every text change of `editor`.
  fendrel::Subscription subscription;
  std::string_view language;
  fs::LineEnding line_ending = fs::LineEnding::Lf;
  bool edited = false;
  bool saving = false;
};

class Files {
 public:
  using Cx = fendrel::Context<Files>;

  // The page of `root` in `window`: the search input with its subscription,
  // the keystroke interceptor of the page's window, the focus handles, and the
  // first listing and index build already started.
  static Files make(std::filesystem::path root, fendrel::Window& window, Cx& cx);

  Files(Files&&) noexcept;
  Files& operator=(Files&&) noexcept;
  // Sets both cancel flags first, so that a running index build or search
  // stops on its threads.
  ~Files();

  // ---------------------------------------------------------------------
  // What other parts of the program ask

  // Whether closing the page now would lose or cut into work: an agent undo
  // reserved, a document edited or being saved, or an editor whose text
  // differs from its saved text.
  bool has_unsaved_buffers(const fendrel::App& app) const;
  // Whether the page is in the middle of work that must end before its
  // project may close: an agent undo reserved or a document being written.
  bool busy() const;
  // Reserves the page while the agent panel undoes an agent's change to
  // `path`; refused with `k_undo_running` while another is reserved and with
  // `k_undo_unsaved` while that file has unsaved work.
  base::Result<void> begin_ai_undo(const std::filesystem::path& path, Cx& cx);
  // The attachment of the editor's selection, or of the whole file when
  // nothing is selected; none without an editor, a shown path or a selection
  // that fits the text.
  std::optional<AttachSelection> selection_context(const fendrel::App& app) const;

  // ---------------------------------------------------------------------
  // Documents

  // Opens `path` without a selection; the new editor takes the focus only
  // when the shown editor holds it.
  void open_file(std::filesystem::path path, fendrel::Window& window, Cx& cx);
  // Reveals `path` in the tree and shows it: an open document at once, else
  // after a background read that a newer request overtakes. With `focus` the
  // page takes the focus now and the editor once it shows, unless the focus
  // moved meanwhile.
  void open_file_with_focus(std::filesystem::path path, std::optional<Selection> selection, bool focus,
                            fendrel::Window& window, Cx& cx);
  // The agent panel's and source control's request to show a file, with the
  // cursor at `position` when one is given.
  void open_change_file(std::filesystem::path path, std::optional<Position> position, fendrel::Window& window,
                        Cx& cx);
  // The shown editor takes the focus, else the page.
  void focus_editor(fendrel::Window& window, Cx& cx);
  // Scrolls the tab strip to the active tab, now and after the next frame.
  void reveal_document(fendrel::Window& window, Cx& cx);

  // Saves the active document when it is edited and not being saved, in its
  // own line endings, never over a file that changed on disk.
  void save_current(Cx& cx);
  // Closes the document of `path`, asking first when its text is not clean.
  void close_document(std::filesystem::path path, fendrel::Window& window, Cx& cx);
  // Drops the document of `path` at once; the tab that takes the place of an
  // active one opens.
  void remove_document(const std::filesystem::path& path, fendrel::Window& window, Cx& cx);
  // Reloads the clean documents among `paths` from disk, then refreshes the
  // tree and the index.
  void reload_changed(const std::vector<std::filesystem::path>& paths, fendrel::Window& window, Cx& cx);
  // Reloads every clean document, refreshes the tree and opens the shown
  // path again when it has no document.
  void reload(fendrel::Window& window, Cx& cx);

  // ---------------------------------------------------------------------
  // Search

  // Abandons the running search, clears the results and starts the search of
  // the query in the current mode (names at once, text after a short wait).
  void search(Cx& cx);
  // The text-mode branch of `search`.
  void search_text(std::string query, Cx& cx);
  // Shows the palette in `mode` with the query selected, and searches.
  void open_palette(SearchMode mode, fendrel::Window& window, Cx& cx);
  // Closes the palette and gives the focus back to the editor or the page.
  void dismiss_palette(fendrel::Window& window, Cx& cx);
  // The palette's keys, seen before every keystroke of the page's window:
  // only while it is open, a handled key stopping there.
  void palette_keys(const fendrel::Keystroke& keystroke, fendrel::Window& window, Cx& cx);
  // Opens the file of result row `row` of the current mode and closes the
  // palette; a text row selects its line's first match. A row past the end
  // does nothing (but is remembered as selected in file-name mode).
  void open_palette_row(std::size_t row, fendrel::Window& window, Cx& cx);
  // 'c' flips match case, 'w' whole word, anything else the regular
  // expression; the query takes the focus and is searched again.
  void toggle_option(char option, fendrel::Window& window, Cx& cx);
  // Switches an open palette to `mode`, keeping the query: the input takes
  // the focus with the mode's placeholder and the query is searched again.
  void switch_palette(SearchMode mode, fendrel::Window& window, Cx& cx);

  // ---------------------------------------------------------------------
  // Tree

  // Queues a listing of `folder` unless it is listed or already asked for.
  void request_directory(std::filesystem::path folder);
  // Starts queued listings until 4 run.
  void pump(Cx& cx);
  // Rebuilds `rows` from the listings now, dropping a pending rebuild.
  void rebuild();
  // Arms the coalesced rebuild.
  void schedule_rows(Cx& cx);
  // Selects the row and opens or closes its folder (a chain as a whole).
  void toggle(Row row, Cx& cx);
  // Opens every not-ignored folder, level by level as listings arrive.
  void expand(Cx& cx);
  // Closes every folder and stops loading what is queued.
  void collapse(Cx& cx);
  // Lists the tree again, keeping the open folders and the selection, and
  // rebuilds the file index.
  void refresh(Cx& cx);
  // One key of the tree's keyboard moves ("up", "down", "home", "end",
  // "left", "right", "enter").
  void tree_key(std::string_view key, fendrel::Window& window, Cx& cx);
  // The row the tree's keys start from: the selected one, else the first
  // (0 also for an empty tree).
  std::size_t current_tree_row() const;
  // Moves the focus out of the sidebar when it is there.
  void leave_sidebar(fendrel::Window& window, Cx& cx);

  // ---------------------------------------------------------------------
  // The window's side

  // The window's sidebar flag of this frame; leaving the sidebar when it
  // turns from shown to hidden.
  void set_sidebar(bool shown, fendrel::Window& window, Cx& cx);
  // The width the page's sidebar takes in the window, 0 while hidden.
  float shown_sidebar_width() const { return sidebar_shown ? sidebar_width : 0.0f; }

  // ---------------------------------------------------------------------
  // The view

  // The page root "files-page": the sidebar, the document canvas, the
  // divider and, while open, the palette over everything (view/page.cpp).
  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, Cx& cx);
  // The palette panel's content: mode tabs, query, status line, results
  // and hints (palette.cpp).
  fendrel::Div search_palette(fendrel::Window& window, Cx& cx);
  // One row of the name results or of the text results, built for the
  // list's visible range only; a click opens it through `self`.
  fendrel::AnyElement file_result(std::size_t row, const fendrel::WeakEntity<Files>& self,
                                  const fendrel::App& app) const;
  fendrel::AnyElement text_result(std::size_t row, const fendrel::WeakEntity<Files>& self,
                                  const fendrel::App& app) const;

  // ---------------------------------------------------------------------
  // State: the fields that own resources, then the plain ones.

  std::filesystem::path root;
  fendrel::FocusHandle focus_handle;
  // While the sidebar is hidden, the page's first control takes the keys
  // once drawn, after a switch to the page.
  FirstControlFocus first_control;
  fendrel::FocusHandle sidebar_focus;
  fendrel::Entity<QueryState> search_input;
  fendrel::Subscription search_subscription;
  FolderListings children;
  PathSet expanded;
  std::vector<Row> rows;
  std::optional<std::filesystem::path> selected;
  fendrel::UniformListScrollHandle tree_scroll;
  fendrel::UniformListScrollHandle palette_scroll;
  std::deque<std::filesystem::path> load_queue;
  PathSet loading;
  std::optional<fendrel::Task<void>> rows_task;
  std::shared_ptr<std::atomic<bool>> index_cancel;
  std::shared_ptr<std::atomic<bool>> search_cancel;
  std::shared_ptr<const std::vector<fs::SearchFile>> index_files;
  std::vector<std::size_t> file_results;
  std::vector<fs::TextFile> text_files;
  // Per text row: its file in `text_files` and, but for the file's header
  // row, its match in that file.
  std::vector<std::pair<std::size_t, std::optional<std::size_t>>> text_rows;
  std::optional<std::string> search_error;
  fendrel::Subscription keystroke_subscription;
  std::string index_status;
  std::optional<std::pair<fendrel::SharedString, fendrel::SharedString>> tree_error;
  std::optional<std::filesystem::path> active_path;
  std::optional<fendrel::Entity<EditorState>> editor;
  std::vector<Document> documents;
  fendrel::ScrollHandle tab_scroll;
  std::optional<std::string> document_notice;
  std::optional<std::filesystem::path> ai_undo_path;

  // Plain fields.
  std::uint64_t open_generation = 0;
  std::uint64_t tree_generation = 0;
  std::size_t in_flight = 0;
  std::size_t palette_selected = 0;
  std::size_t text_hits = 0;
  std::optional<float> revealed_viewport_width;
  std::optional<float> revealed_tab_width;
  RevealedSidebar revealed_sidebar = RevealedSidebar::Never;
  float sidebar_width = 280;
  bool sidebar_shown = true;
  bool reveal_pending = false;
  bool expand_all = false;
  bool indexing = false;
  bool searching = false;
  bool match_case = false;
  bool whole_word = false;
  bool use_regex = false;
  bool text_truncated = false;
  bool close_prompt_open = false;
  bool loading_file = false;
  // The file being read takes the keys once read: they wait on the page's
  // handle meanwhile, which the tree's current row does not stand for.
  bool loading_for_keys = false;
  SearchMode search_mode = SearchMode::Closed;

 private:
  // What background work hands back, in updates of the page.
  void finish_open(std::uint64_t generation, std::optional<Selection> selection, bool focus,
                   base::Result<fs::Preview> result, fendrel::Window& window, Cx& cx);
  void finish_save(const std::filesystem::path& path, fendrel::SharedString text,
                   base::Result<std::string> result, Cx& cx);
  void finish_reload(std::vector<std::pair<std::filesystem::path, base::Result<fs::Preview>>> results,
                     fendrel::Window& window, Cx& cx);
  void finish_listing(const std::filesystem::path& folder, std::uint64_t generation,
                      base::Result<std::vector<fs::Entry>> listing, Cx& cx);
  void finish_index(std::uint64_t generation, fs::Index index, Cx& cx);

  Files(std::filesystem::path root, fendrel::FocusHandle focus, fendrel::FocusHandle sidebar,
        fendrel::Entity<QueryState> query);

  // The first document whose path is the same path as `path`.
  Document* document(const std::filesystem::path& path);
  const Document* document(const std::filesystem::path& path) const;
  // Scrolls the tab strip to the active document's tab.
  void scroll_to_active_tab();
  // Scrolls the tree to the selected row when it is built, clearing the
  // pending reveal.
  bool scroll_to_selected();
  // The row rebuild of a coalesced batch, from the armed task.
  void rows_batch_due(Cx& cx);
};

// Selects `range` in `editor`: lines past the end on the last line,
// characters past a line's end at that end.
void select(const fendrel::Entity<EditorState>& editor, const Selection& range, fendrel::Window& window,
            fendrel::App& app);
// Neither edited nor being saved, and the editor's text equal to
// `saved_text` byte for byte.
bool is_clean(const Document& document, const fendrel::App& app);
// Equal bytes, or else equal components (a doubled or trailing separator and
// a "." in the middle make no difference).
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);
// `n` with a comma between groups of three digits: 1234567 gives 1,234,567.
std::string grouped(std::uint64_t n);
// Whether `text` holds exactly `bytes`.
bool same_text(const fendrel_base::input::Rope& text, std::string_view bytes);
// `text` with every CR LF pair turned into LF; a lone CR stays.
std::string lf_text(std::string_view text);
// `text` in `ending`: CR LF pairs collapsed, then for `CrLf` every LF
// written as CR LF.
std::string with_line_ending(std::string_view text, fs::LineEnding ending);

}  // namespace desktop::files

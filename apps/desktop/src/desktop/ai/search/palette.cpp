// The search palette's operations on the panel: opening and closing, the
// keys, the rows, choosing one, and the background file-name search. Every
// search runs off the interface thread; a result is applied only while it
// still answers the current query.
#include <algorithm>
#include <utility>

#include "base/json/value.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/search/search.h"
#include "desktop/files/fs/index.h"
#include "fendrel/action/action_registry.h"
#include "fendrel/app/app.h"
#include "fendrel/window/window.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai {

namespace {

// True for any held modifier, shift included, so search_keys acts on bare keys alone.
bool modified(const fendrel::Modifiers& m) { return m.control || m.alt || m.shift || m.platform || m.function; }

// A window action of the shell, built by its registered name so the panel
// needs none of the shell's types.
void dispatch_named(std::string_view name, fendrel::Window& window, fendrel::App& app) {
  // A name that is not registered does nothing, and an action that fails to build from the empty
  // JSON value is dropped without a message.
  const auto& builders = app.action_registry().builders_by_name();
  const auto found = builders.find(name);
  if (found == builders.end())
    return;
  base::Result<fendrel::BoxedAction> action = found->second.build(base::json::Value());
  if (action)
    window.dispatch_action(std::move(*action), app);
}

// The has_global test comes first, so without a palette the answer is false and the theme row
// reads "Switch to dark theme".
bool dark_theme(const fendrel::App& app) {
  return app.has_global<tavrolith_ui::theme::Palette>() && app.global<tavrolith_ui::theme::Palette>().dark;
}

using Index = std::shared_ptr<const std::vector<files::fs::SearchFile>>;

// The parameters are taken by value because this is a coroutine: its frame then shares ownership
// of the index and the flag for as long as the search runs.
fendrel::Task<std::vector<std::filesystem::path>> find_files(Index index, std::string query,
                                                             std::shared_ptr<std::atomic<bool>> cancel) {
  std::vector<std::filesystem::path> found;
  // The search yields positions in the index, not paths, so each one is looked up in the same
  // index that was searched.
  for (const std::size_t at : files::fs::search(*index, query, *cancel)) {
    if (found.size() == FileSearch::k_most)
      break;
    found.push_back((*index)[at].path);
  }
  co_return found;
}

fendrel::Task<void> file_job(fendrel::WeakEntity<Ai> panel, fendrel::AsyncApp async, Index index, std::string query,
                             std::shared_ptr<std::atomic<bool>> cancel) {
  // The query is copied into the lambda, not moved, because the check after the await still
  // compares it. The lambda in turn passes copies to find_files, so that coroutine does not depend
  // on the lambda's captures.
  fendrel::Task<std::vector<std::filesystem::path>> job = async.background_executor().spawn(
      [index = std::move(index), query, cancel = std::move(cancel)]() { return find_files(index, query, cancel); });
  std::vector<std::filesystem::path> found = co_await std::move(job);
  // A newer search dropped this task; a panel gone drops the result.
  static_cast<void>(async.update_entity(panel, [&](Ai& ai, Ai::Cx& cx) {
    // search_files stores the new query before it starts a job, so a difference here means the
    // palette has moved on and these files answer an older text.
    if (ai.file_search.query != query)
      return;
    ai.file_search.files = std::move(found);
    cx.notify();
  }));
}

}  // namespace

std::vector<SearchRow> Ai::search_rows(const fendrel::App& app) const {
  // Sources only views this string, so it has to stay alive until the rows are built.
  const std::string text = search_input.read(app).text().to_string();
  // A selection past the end of the list becomes "no current thread", which also hides the archive
  // action. The title cache is passed along so that repeated calls need not lower-case unchanged
  // titles.
  const search::Sources sources{threads,      selected < threads.size() ? std::optional(selected) : std::nullopt,
                                text,         history_search,
                                file_search,  issues,
                                &search_titles, dark_theme(app)};
  return search::rows(sources);
}

std::string Ai::search_status(const std::vector<SearchRow>& rows, const fendrel::App& app) const {
  const std::string text = search_input.read(app).text().to_string();
  // The title cache and the dark flag keep their defaults, as search::status reads neither.
  const search::Sources sources{threads,      selected < threads.size() ? std::optional(selected) : std::nullopt,
                                text,         history_search,
                                file_search,  issues};
  // Loading wins over every mode's own text, so it also shows for "#" and ">" queries.
  if (persistence && persistence->loading)
    return "Loading threads…";
  return search::status(sources, rows);
}

void Ai::open_search(fendrel::Window& window, Cx& cx) {
  // Not while the conversation store is in trouble: still reading the saved
  // chats, unable to read them, or not saving changes. A request made
  // meanwhile is not kept for later.
  if (busy() || (persistence && persistence->error))
    return;
  search_open = true;
  search_cursor = 0;
  menu_thread.reset();
  renaming_group.reset();
  filter_open = false;
  options_open = false;
  branch_menu_open = false;
  mentions.close();
  // Text left from before is cleared and the input takes the focus, so typing starts a fresh
  // query.
  search_input.update(cx.app(), [&](TextInput& input, fendrel::Context<TextInput>& icx) {
    input.set_value(std::string_view(), window, icx);
    input.focus(window, icx.app());
  });
  search_scroll.request_scroll_to_item(0, fendrel::ItemScrollAlignment::Top);
  cx.notify();
}

void Ai::close_search(fendrel::Window& window, Cx& cx) {
  // Closing twice is harmless: the second call neither clears the input nor asks for a repaint.
  if (!search_open)
    return;
  search_open = false;
  // The issue list, its error and its loading marks go with the palette, so none of them carry
  // over to the next opening.
  issues = Issues{};
  search_input.update(cx.app(), [&](TextInput& input, fendrel::Context<TextInput>& icx) {
    input.set_value(std::string_view(), window, icx);
  });
  cx.notify();
}

// Each edit of the query goes back to the first row, since the old cursor may lie beyond the new
// rows, and then runs the history, file and issue steps for the new text.
void Ai::search_changed(fendrel::Window& window, Cx& cx) {
  search_cursor = 0;
  search_scroll.request_scroll_to_item(0, fendrel::ItemScrollAlignment::Top);
  search_history(cx);
  search_files(cx);
  search_issues(window, cx);
  cx.notify();
}

void Ai::search_keys(const fendrel::KeystrokeEvent& event, fendrel::Window& window, Cx& cx) {
  const fendrel::Keystroke& key = event.keystroke;
  if (modified(key.modifiers))
    return;
  if (key.key == "up" || key.key == "down") {
    // Rows are not stored, so they are built again just to learn how far the cursor may go.
    const std::size_t count = search_rows(cx.app()).size();
    // The cursor stops at both ends and does not wrap. With 5 rows, "down" on row 4 gives min(5,
    // 4) = 4; if the list shrank to 3 rows under cursor 7, "down" gives min(8, 2) = 2.
    if (key.key == "up")
      search_cursor = search_cursor == 0 ? 0 : search_cursor - 1;
    else
      search_cursor = count == 0 ? 0 : std::min(search_cursor + 1, count - 1);
    search_scroll.request_scroll_to_item(search_cursor, fendrel::ItemScrollAlignment::Center);
    cx.app().set_propagate_event(false);
    cx.notify();
  } else if (key.key == "enter") {
    cx.app().set_propagate_event(false);
    open_search_row(search_cursor, window, cx);
  } else if (key.key == "escape") {
    cx.app().set_propagate_event(false);
    if (search_open) {
      close_search(window, cx);
      focus_thread(window, cx);
    }
  }
}

void Ai::open_search_row(std::size_t index, fendrel::Window& window, Cx& cx) {
  // The index is read against rows built now, not those last painted, so an index past their end
  // is ignored.
  std::vector<SearchRow> rows = search_rows(cx.app());
  if (index >= rows.size())
    return;
  // The row is moved out before close_search runs, because closing clears the input and the issues
  // from which rows are derived.
  SearchRow row = std::move(rows[index]);
  // An issue row returns before close_search: the palette stays open and keeps its issue list,
  // whose status line can then show "Opening issue #…".
  if (auto* issue = std::get_if<SearchRow::Issue>(&row.row)) {
    open_issue(issue->number, window, cx);
    return;
  }
  close_search(window, cx);
  if (settings_open) {
    set_settings_page(false, window, cx);
    focus_thread(window, cx);
  }
  if (const auto* thread = std::get_if<SearchRow::Thread>(&row.row)) {
    // The index is tested again because closing the palette and leaving the settings ran after the
    // rows were built.
    if (thread->index < threads.size()) {
      reveal_thread(thread->index, cx);
      select_thread(thread->index, window, cx);
    }
  } else if (const auto* action = std::get_if<SearchRow::Action>(&row.row)) {
    switch (action->action) {
      case SearchAction::NewThread:
        new_thread(window, cx);
        break;
      case SearchAction::Archive:
        if (selected < threads.size())
          archive_thread({threads[selected].id}, window, cx);
        break;
      case SearchAction::OpenSession:
        open_outside(window, cx);
        break;
      // The other actions belong to the shell and are sent by name: Settings, for example, has the
      // hint "tavrolith::ShowSettings". Only the hint is used, so the empty thread title does not
      // matter.
      default: {
        focus_thread(window, cx);
        const search::ActionText text = search::action_text(action->action, dark_theme(cx.app()), {});
        dispatch_named(text.hint, window, cx.app());
        break;
      }
    }
  } else if (auto* file = std::get_if<SearchRow::File>(&row.row)) {
    cx.emit(changes::OpenFile{std::move(file->path), std::nullopt});
  }
  cx.notify();
}

void Ai::search_files(Cx& cx) {
  // The old flag must be set before it is replaced, as this is the panel's last hold on it. The
  // new search needs a flag of its own: setting the shared one back to false would let the old
  // search carry on.
  file_search.cancel->store(true);
  file_search.cancel = std::make_shared<std::atomic<bool>>(false);
  file_search.task.reset();
  // Files of the previous query are cleared at once, and the query is stored even if no search
  // follows, so rows() cannot pair old files with new text.
  file_search.files.clear();
  file_search.query = search::query(search_input.read(cx.app()).text().to_string());
  const std::string& q = file_search.query;
  if (q.empty() || q.starts_with('#') || q.starts_with('>'))
    return;
  // A thread with its own worktree is searched there; otherwise, or with no thread selected, the
  // project folder is used.
  const std::filesystem::path folder =
      selected < threads.size() && threads[selected].worktree ? threads[selected].worktree->cwd : project;
  // No index is built here. Without a live files page for the folder, or while its index is absent
  // or empty, the palette simply lists no files.
  const auto page = file_pages.find(folder);
  if (page == file_pages.end())
    return;
  const std::optional<fendrel::Entity<files::Files>> files_page = page->second.upgrade();
  if (!files_page)
    return;
  std::shared_ptr<const std::vector<files::fs::SearchFile>> index = files_page->read(cx.app()).index_files;
  if (!index || index->empty())
    return;
  // The job shares ownership of the index, so it can finish on this one even if the page takes up
  // another. `q` refers to file_search.query, which the next search overwrites, hence the copy.
  file_search.task = cx.spawn([index = std::move(index), query = q, cancel = file_search.cancel](
                                  fendrel::WeakEntity<Ai> weak, fendrel::AsyncApp async) mutable {
    return file_job(std::move(weak), std::move(async), std::move(index), std::move(query), std::move(cancel));
  });
}

}  // namespace desktop::ai

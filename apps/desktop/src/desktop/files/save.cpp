// Saving, closing and reloading documents: a save writes the text taken
// when it started, in the file's own line endings, and never over a file
// that changed on disk; a close asks before unsaved text is thrown away; a
// reload replaces only text the user has not touched.
#include <algorithm>
#include <array>
#include <utility>

#include "desktop/files/files.h"
#include "fendrel/app/async_context.h"
#include "fendrel/platform/prompt.h"
#include "fendrel/window/window.h"

namespace desktop::files {

using fendrel::App;
using fendrel::AsyncApp;
using fendrel::AsyncWindowContext;
using fendrel::Entity;
using fendrel::Task;
using fendrel::WeakEntity;
using fendrel::Window;

// Converts editor text to and from a file's line endings, writes it in the background and brings
// the result back to the page's documents. Saving takes a snapshot, hands it to a background task
// and ends in finish_save; reloading reads the untouched files in the background and ends in
// finish_reload. The background lambdas work on their own copies, while the steps that touch
// `documents` run inside entity updates. Those steps look a document up by path again, since the
// list can change during the wait. The editor and saved_text hold line feeds, disk_text the file's
// own form.
std::string lf_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      continue;
    // A carriage return with no line feed behind it counts as text and stays: "a\r\nb\rc" becomes
    // "a\nb\rc".
    out += text[i];
  }
  return out;
}

// Normalizes to line feeds first and then puts a carriage return before each one, so text that
// already has "\r\n" pairs does not end up with "\r\r\n". For an ending other than Lf, "a\nb"
// becomes "a\r\nb".
std::string with_line_ending(std::string_view text, fs::LineEnding ending) {
  std::string lf = lf_text(text);
  if (ending == fs::LineEnding::Lf)
    return lf;
  std::string out;
  // One extra byte per line feed: "a\nb" has 3 characters and one line feed, so 4 are reserved.
  out.reserve(lf.size() + static_cast<std::size_t>(std::count(lf.begin(), lf.end(), '\n')));
  for (const char c : lf) {
    if (c == '\n')
      out += '\r';
    out += c;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Saving

void Files::save_current(Cx& cx) {
  // The agent panel is writing this file back.
  if (ai_undo_path && active_path && same_path(*ai_undo_path, *active_path))
    return;
  if (documents.empty() || !active_path)
    return;
  // An edited flag that is not set makes the save a no-op, as does a save of the same document
  // that is still running.
  Document* open = document(*active_path);
  if (!open || open->saving || !open->edited)
    return;
  // Stays set until finish_save clears it; meanwhile a second save returns early and
  // close_document refuses to remove the tab.
  open->saving = true;
  open->save_error.reset();
  // Both texts are fixed here, before the task starts. `expected` is the content the page last
  // knew on disk, which fs::save receives along with the new text; typing after this point changes
  // neither.
  fendrel::SharedString expected = open->disk_text;
  fendrel::SharedString text(open->editor.read(cx.app()).text().to_string());
  cx.spawn([root = root, path = open->path, expected = std::move(expected), text = std::move(text),
            ending = open->line_ending](WeakEntity<Files> weak, AsyncApp async) mutable -> Task<void> {
      // `path` and `text` are copied into the worker, not moved, because finish_save still needs
      // them after the wait.
      Task<base::Result<std::string>> write = async.background_executor().spawn(
          [root = std::move(root), path, expected = std::move(expected), text, ending]() -> Task<base::Result<std::string>> {
            std::string converted = with_line_ending(text.view(), ending);
            base::Result<void> saved = fs::save(root, path, expected.view(), converted);
            if (!saved)
              co_return std::unexpected(std::move(saved).error());
            // The converted text goes back to the page, so disk_text can become exactly what was
            // written without converting a second time.
            co_return converted;
          });
      base::Result<std::string> result = co_await std::move(write);
      // A page released meanwhile drops the result; the file is written.
      static_cast<void>(async.update_entity(weak, [&](Files& files, Cx& fcx) {
        files.finish_save(path, std::move(text), std::move(result), fcx);
      }));
    }).detach();
  cx.notify();
}

// Runs after the write with the snapshot that was saved, not with the editor's present text. On
// success both reference texts move forward, and the edited flag is worked out anew by comparing
// the editor with the snapshot.
void Files::finish_save(const std::filesystem::path& path, fendrel::SharedString text,
                        base::Result<std::string> result, Cx& cx) {
  Document* open = document(path);
  if (!open) {
    cx.notify();
    return;
  }
  open->saving = false;
  if (result) {
    // The next save passes this as its expected content, so it has to be the written form with the
    // file's line endings, not the editor's text.
    open->disk_text = fendrel::SharedString(*result);
    open->saved_text = std::move(text);
    // Text typed while the save ran keeps the tab edited.
    open->edited = !same_text(open->editor.read(cx.app()).text(), open->saved_text.view());
  } else {
    // disk_text, saved_text and the edited flag keep their values, so the document still counts as
    // edited and another save can be tried.
    open->save_error = result.error().message;
  }
  cx.notify();
}

// ---------------------------------------------------------------------------
// Closing

void Files::close_document(std::filesystem::path path, Window& window, Cx& cx) {
  if (ai_undo_path && same_path(*ai_undo_path, path))
    return;
  const Document* open = document(path);
  // close_prompt_open belongs to the whole page, so one question shows at a time, whichever
  // document it is about.
  if (!open || close_prompt_open || open->saving)
    return;
  // Text that differs from the saved text is unsaved work whether or not the
  // edit marked the tab: it is asked about like any other.
  if (is_clean(*open, cx.app())) {
    remove_document(path, window, cx);
    return;
  }
  close_prompt_open = true;
  static constexpr std::array<std::string_view, 2> k_answers{k_keep_editing, k_discard_changes};
  // The position in k_answers is the value the prompt answers with: 0 keeps editing, 1 discards
  // the changes.
  fendrel::OneshotReceiver<std::size_t> answer =
      window.prompt(fendrel::PromptLevel::Warning, k_close_message, k_close_detail, k_answers, cx.app());
  cx.spawn_in(window, [answer = std::move(answer), path = std::move(path)](WeakEntity<Files> weak,
                                                                           AsyncWindowContext async) mutable
                  -> Task<void> {
       std::optional<std::size_t> chosen = co_await answer;
       // The page may have moved to another window while the question showed.
       base::Result<void> applied = async.app().update_in(weak, [&](Files& files, Window& window, Cx& fcx) {
         files.close_prompt_open = false;
         // An answer of 0 or a prompt that ended without an answer leaves the document open.
         if (chosen == std::optional<std::size_t>(1))
           files.remove_document(path, window, fcx);
         fcx.notify();
       });
       // Without the window update above the flag would stay set, and every later close would be
       // refused. This second path needs only the page, not a window.
       if (!applied)
         static_cast<void>(async.app().update_entity(weak, [](Files& files, Cx& fcx) {
           files.close_prompt_open = false;
           fcx.notify();
         }));
     }).detach();
}

// Drops the tab without asking, so callers settle unsaved text first. Removing an inactive tab
// leaves the editor and focus alone; removing the active one clears the page's view state and
// opens a neighbour.
void Files::remove_document(const std::filesystem::path& path, Window& window, Cx& cx) {
  std::optional<std::size_t> index;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    if (same_path(documents[i].path, path)) {
      index = i;
      break;
    }
  }
  if (!index) {
    cx.notify();
    return;
  }
  const bool active = active_path && same_path(documents[*index].path, *active_path);
  // Has to be read before the focus moves and the editor is reset below, or the answer would be
  // lost.
  const bool had_focus =
      active && editor && window.contains_focused(editor->read(cx.app()).focus_handle().id(), cx.app());
  documents.erase(documents.begin() + static_cast<std::ptrdiff_t>(*index));
  if (active) {
    window.focus(focus_handle);
    // A read still running for the removed path must not bring it back.
    ++open_generation;
    active_path.reset();
    editor.reset();
    document_notice.reset();
    loading_file = false;
    loading_for_keys = false;
    if (!documents.empty()) {
      // The index now names the tab that followed the removed one, or the last tab if there was
      // none. With three tabs, closing index 1 opens the former index 2; closing index 2 gives
      // min(2, 1) and opens index 1. The path is copied out, so the call does not depend on an
      // element of `documents`.
      std::filesystem::path next = documents[std::min(*index, documents.size() - 1)].path;
      open_file(std::move(next), window, cx);
    }
    // If the user was typing in the closed document, typing can go on in the next one; otherwise
    // the focus stays with the page.
    if (had_focus)
      focus_editor(window, cx);
  }
  cx.notify();
}

// ---------------------------------------------------------------------------
// Reloading

void Files::reload_changed(const std::vector<std::filesystem::path>& paths, Window& window, Cx& cx) {
  // Holds the paths of open documents that are both listed and clean; edited ones are never read
  // here.
  std::vector<std::filesystem::path> clean;
  for (const Document& open : documents) {
    const bool listed = std::any_of(paths.begin(), paths.end(),
                                    [&](const std::filesystem::path& changed) { return same_path(changed, open.path); });
    if (listed && is_clean(open, cx.app()))
      clean.push_back(open.path);
  }
  if (!clean.empty()) {
    cx.spawn_in(window, [root = root, clean = std::move(clean)](WeakEntity<Files> weak,
                                                                AsyncWindowContext async) mutable -> Task<void> {
         using Reads = std::vector<std::pair<std::filesystem::path, base::Result<fs::Preview>>>;
         Task<Reads> read = async.app().background_executor().spawn(
             [root = std::move(root), clean = std::move(clean)]() mutable -> Task<Reads> {
               Reads reads;
               reads.reserve(clean.size());
               for (std::filesystem::path& path : clean) {
                 // A failed read is stored beside its path like any other result, and
                 // finish_reload skips it.
                 base::Result<fs::Preview> preview = fs::preview(root, path);
                 reads.emplace_back(std::move(path), std::move(preview));
               }
               co_return reads;
             });
         Reads reads = co_await std::move(read);
         static_cast<void>(async.update([&](fendrel::AnyView&, Window& window, App& app) {
           std::optional<Entity<Files>> self = weak.upgrade();
           if (!self)
             return;
           app.update_entity(*self, [&](Files& files, Cx& fcx) { files.finish_reload(std::move(reads), window, fcx); });
         }));
       }).detach();
  }
  // Runs at once, without waiting for the reads, and also when no open document qualified.
  refresh(cx);
}

namespace {

// Where an offset of `before` stands in `after` when the text on one side of
// it is unchanged: the same offset behind an unchanged start, the same
// distance from the end before an unchanged end.
std::optional<std::size_t> files_kept_offset(std::string_view before, std::string_view after, std::size_t offset) {
  // Example: `before` is "hello world" and `after` is "hello brave world". Offset 5 keeps its
  // place, as "hello" starts both.
  if (offset <= before.size() && offset <= after.size() && before.substr(0, offset) == after.substr(0, offset))
    return offset;
  const std::size_t tail = before.size() - std::min(offset, before.size());
  // In the same example offset 8 fails the first test, but the 3 bytes behind it, "rld", end both
  // texts, so it becomes 17 - 3 = 14. An offset inside the changed part passes neither test and
  // gives nullopt.
  if (tail <= after.size() && before.substr(before.size() - tail) == after.substr(after.size() - tail))
    return after.size() - tail;
  return std::nullopt;
}

}  // namespace

void Files::finish_reload(std::vector<std::pair<std::filesystem::path, base::Result<fs::Preview>>> results,
                          Window& window, Cx& cx) {
  for (auto& [path, result] : results) {
    // A file that is gone, binary or too large now leaves its tab as it was.
    if (!result)
      continue;
    Document* open = document(path);
    // Checked a second time because the user may have typed, or closed the tab, while the file was
    // being read.
    if (!open || !is_clean(*open, cx.app()))
      continue;
    // Unchanged content leaves the editor alone, so its cursor and scroll position are not
    // disturbed.
    if (open->disk_text.view() == result->text)
      continue;
    const fs::LineEnding ending = fs::LineEnding::detect(result->text);
    fendrel::SharedString saved(lf_text(result->text));
    // The old text is kept before saved_text is replaced, since the cursor offsets below refer to
    // it.
    const fendrel::SharedString before = open->saved_text;
    open->disk_text = fendrel::SharedString(result->text);
    open->line_ending = ending;
    open->saved_text = saved;
    open->editor.update(cx.app(), [&](EditorState& state, fendrel::Context<EditorState>& ecx) {
      // Selection and scroll offset are read before set_value replaces the text they belong to.
      const fendrel_base::input::CursorSelection kept = state.selections().primary();
      const fendrel::Point<fendrel::Pixels> scrolled = state.scroll_handle().offset();
      state.set_value(saved.view(), window, ecx);
      // The cursor stays where the text around it did not change.
      const std::optional<std::size_t> anchor = files_kept_offset(before.view(), saved.view(), kept.anchor());
      const std::optional<std::size_t> head = files_kept_offset(before.view(), saved.view(), kept.head());
      // Both ends must have a new place on a character boundary; if either has none, neither the
      // selection nor the scroll offset is restored.
      if (anchor && head && state.text().is_char_boundary(*anchor) && state.text().is_char_boundary(*head)) {
        fendrel_base::input::Selections selections = state.selections();
        fendrel_base::input::CursorSelection& primary = selections.primary();
        // start and end are kept in order and `reversed` carries the direction: anchor 9 and head
        // 4 give start 4, end 9, reversed true.
        primary.start = std::min(*anchor, *head);
        primary.end = std::max(*anchor, *head);
        primary.reversed = *head < *anchor;
        primary.preferred_column.reset();
        state.set_selections(std::move(selections));
        state.update_scroll_offset(scrolled, ecx);
      }
    });
  }
  cx.notify();
}

void Files::reload(Window& window, Cx& cx) {
  std::vector<std::filesystem::path> paths;
  paths.reserve(documents.size());
  for (const Document& open : documents)
    paths.push_back(open.path);
  // Offers every open document, and the filter in reload_changed leaves out those with unsaved
  // text.
  reload_changed(paths, window, cx);
  // An active path with no document behind it is not covered by the loop above, so it is opened
  // again.
  if (active_path && !document(*active_path))
    open_file(*active_path, window, cx);
}

}  // namespace desktop::files

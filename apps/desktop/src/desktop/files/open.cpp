// Opening documents: revealing the file in the tree, the background read that
// a newer request overtakes, the editor of a new tab, the selection it opens
// at, and the attachment of the editor's selection.
#include <algorithm>
#include <utility>

#include "desktop/files/files.h"
#include "desktop/files/fs/text.h"
#include "fendrel/app/async_context.h"
#include "fendrel/window/window.h"

namespace desktop::files {

using fendrel::App;
using fendrel::AsyncWindowContext;
using fendrel::Entity;
using fendrel::Task;
using fendrel::WeakEntity;
using fendrel::Window;
using fendrel_base::input::InputEvent;

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return engine::protocol::same_path(a, b);
}

// Puts a comma before a digit when the digits left, that one included, are a multiple of three.
// For 1234567 that is at index 1 (six left) and index 4 (three left), giving 1,234,567.
std::string grouped(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0)
      out += ',';
    out += digits[i];
  }
  return out;
}

// The two flags are checked first because they are cheap. The text comparison then makes the
// answer depend on what the editor holds now, not on the flags alone.
bool is_clean(const Document& document, const App& app) {
  return !document.edited && !document.saving &&
         same_text(document.editor.read(app).text(), document.saved_text.view());
}

void select(const Entity<EditorState>& editor, const Selection& range, Window&, App& app) {
  editor.update(app, [&](EditorState& state, fendrel::Context<EditorState>& ecx) {
    const fendrel_base::input::Rope& text = state.text();
    const std::uint32_t last = static_cast<std::uint32_t>(std::min<std::size_t>(text.line_count() - 1, UINT32_MAX));
    Position start = range.first;
    Position end = range.second;
    start.line = std::min(start.line, last);
    end.line = std::min(end.line, last);
    const std::size_t from = fendrel_base::input::position_to_offset(text, start);
    const std::size_t to = fendrel_base::input::position_to_offset(text, end);
    state.set_selected_range({from, to}, ecx);
  });
}

void Files::request_directory(std::filesystem::path folder) {
  if (children.contains(folder))
    return;
  // The set keeps a folder from being queued twice while its listing is under way. It takes a
  // copy, which leaves `folder` intact for the move into the queue.
  if (loading.insert(folder).second)
    load_queue.push_back(std::move(folder));
}

void Files::focus_editor(Window& window, Cx& cx) {
  if (editor) {
    const fendrel::FocusHandle handle = editor->read(cx.app()).focus_handle();
    window.focus(handle);
    return;
  }
  // With no editor, as while a file is being read, the page's own handle takes the focus.
  window.focus(focus_handle);
}

void Files::scroll_to_active_tab() {
  if (documents.empty() || !active_path)
    return;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    if (same_path(documents[i].path, *active_path)) {
      tab_scroll.scroll_to_item(i);
      return;
    }
  }
}

void Files::reveal_document(Window& window, Cx& cx) {
  scroll_to_active_tab();
  // The strip may first lay its new tab out in this frame: ask again after it.
  cx.on_next_frame(window, [](Files& files, Window&, Cx& fcx) {
    files.scroll_to_active_tab();
    fcx.notify();
  });
}

bool Files::scroll_to_selected() {
  if (rows.empty() || !selected)
    return false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (same_path(rows[i].entry.path, *selected)) {
      tree_scroll.request_scroll_to_item(i, fendrel::ItemScrollAlignment::Nearest);
      reveal_pending = false;
      return true;
    }
  }
  // The row is not in the tree yet, perhaps because its folder is still being listed.
  // `reveal_pending` is left set, so the reveal is still owed.
  return false;
}

void Files::open_file(std::filesystem::path path, Window& window, Cx& cx) {
  // The new editor takes the focus only if the current one has it. A file opened while the focus
  // is elsewhere leaves the focus there.
  const bool focus = editor && window.contains_focused(editor->read(cx.app()).focus_handle().id(), cx.app());
  open_file_with_focus(std::move(path), std::nullopt, focus, window, cx);
}

void Files::open_change_file(std::filesystem::path path, std::optional<Position> position, Window& window, Cx& cx) {
  window.focus(focus_handle);
  std::optional<Selection> selection;
  // A position alone becomes an empty selection, which is just a cursor at that place.
  if (position)
    selection = Selection{*position, *position};
  open_file_with_focus(std::move(path), selection, true, window, cx);
}

void Files::open_file_with_focus(std::filesystem::path path, std::optional<Selection> selection, bool focus,
                                 Window& window, Cx& cx) {
  // The page's handle holds the focus during the read. finish_open passes it to the editor only if
  // it is still there, so this has to come before the read starts.
  if (focus)
    window.focus(focus_handle);
  expand_all = false;
  selected = path;
  reveal_pending = true;
  // The folders above the file, nearest first, written as listings write
  // them so that a path typed with doubled separators finds its listings.
  for (std::filesystem::path folder = tree_path(path).parent_path(); !folder.empty(); folder = folder.parent_path()) {
    // For "a/b/c.txt" this handles "a/b", then "a", and stops at the empty parent. The walk relies
    // on a relative path, because the parent of a root directory is that root again.
    expanded.insert(folder);
    request_directory(folder);
  }
  pump(cx);
  rebuild();
  scroll_to_selected();

  active_path = path;
  // Counted up even when the file turns out to be open already, so that a read still running for
  // another file is recognised as old. If A starts as 1 and B as 2, A's result arrives with 1 and
  // finish_open drops it.
  ++open_generation;

  for (std::size_t i = 0; i < documents.size(); ++i) {
    if (!same_path(documents[i].path, path))
      continue;
    editor = documents[i].editor;
    if (selection)
      select(*editor, *selection, window, cx.app());
    if (focus)
      focus_editor(window, cx);
    // An overtaken read returns from finish_open before it clears these flags, so they are cleared
    // here.
    loading_file = false;
    loading_for_keys = false;
    document_notice.reset();
    tab_scroll.scroll_to_item(i);
    reveal_document(window, cx);
    cx.notify();
    return;
  }

  loading_file = true;
  loading_for_keys = focus;
  document_notice.reset();
  editor.reset();
  cx.spawn_in(window, [root = root, path = std::move(path), selection, focus, generation = open_generation](
                          WeakEntity<Files> weak, AsyncWindowContext async) mutable -> Task<void> {
       // The background task owns its copies of the root and the path and touches no page state.
       // The result is applied only after the await, through the window's context.
       Task<base::Result<fs::Preview>> read = async.app().background_executor().spawn(
           [root = std::move(root), path = std::move(path)]() -> Task<base::Result<fs::Preview>> {
             co_return fs::preview(root, path);
           });
       base::Result<fs::Preview> result = co_await std::move(read);
       // A closed window or page drops the read.
       static_cast<void>(async.update([&](fendrel::AnyView&, Window& window, App& app) {
         std::optional<Entity<Files>> self = weak.upgrade();
         if (!self)
           return;
         app.update_entity(*self, [&](Files& files, Cx& fcx) {
           files.finish_open(generation, selection, focus, std::move(result), window, fcx);
         });
       }));
     }).detach();
  cx.notify();
}

void Files::finish_open(std::uint64_t generation, std::optional<Selection> selection, bool focus,
                        base::Result<fs::Preview> result, Window& window, Cx& cx) {
  // A newer request, or the removal of the document being read, moved on.
  if (open_generation != generation || !active_path)
    return;
  loading_file = false;
  loading_for_keys = false;
  if (!result) {
    // `active_path` stays set and no document is added, so the notice stands for the file that
    // could not be read.
    document_notice = result.error().message;
  } else {
    fs::Preview& preview = *result;
    // The line ending has to be detected in the raw text, because `saved` below has lost its CR LF
    // pairs.
    const fs::LineEnding ending = fs::LineEnding::detect(preview.text);
    // Every CR LF pair, whatever the first break, as a reload reads it.
    fendrel::SharedString saved(lf_text(preview.text));
    // `disk` keeps the text exactly as it was read, while `saved` is what the editor is given and
    // what later edits are compared with.
    fendrel::SharedString disk(preview.text);
    const std::string_view language = preview.language;
    Entity<EditorState> made = cx.app().new_entity<EditorState>([&](fendrel::Context<EditorState>& ecx) {
      EditorState state = EditorState::make(window, ecx);
      // Wrapping is off before the text goes in, so the lines are measured
      // once, unwrapped.
      state.set_soft_wrap(false, ecx);
      state.set_searchable(true, ecx);
      if (fendrel_base::input::CodeEditorLayout* layout = state.layout_mode().code_editor()) {
        layout->line_numbers = true;
        // New lines take the file's own unit, else its language's.
        std::optional<fs::Indentation> unit = fs::detect_indentation(preview.text);
        if (!unit)
          unit = fs::language_indentation(language);
        if (unit) {
          layout->tab.hard_tabs = unit->tabs;
          if (!unit->tabs)
            layout->tab.tab_size = unit->width;
        }
      }
      state.language(fendrel::SharedString::from_static(language));
      return std::move(state).default_value(saved.view(), ecx.app());
    });
    if (selection)
      select(made, *selection, window, cx.app());
    // The handler keeps its own copy of the path, because `active_path` changes with the tab. A
    // change in a background tab thus marks its own document, and a closed document is simply not
    // found.
    const std::filesystem::path path = *active_path;
    fendrel::Subscription subscription = cx.subscribe<InputEvent>(
        made, [path](Files& files, Entity<EditorState> changed, const InputEvent& event, Cx& fcx) {
          if (event.kind != InputEvent::Kind::Changed)
            return;
          // Compared with the saved text rather than just set to true, so undoing every change
          // makes the document unedited again.
          if (Document* open = files.document(path))
            open->edited = !same_text(changed.read(fcx.app()).text(), open->saved_text.view());
          fcx.notify();
        });
    // `disk` and `saved` are moved out here, so everything that reads them has to come earlier.
    // The subscription is stored with the document it reports on.
    documents.push_back(Document{path, made, std::move(disk), std::move(saved), std::nullopt, std::move(subscription),
                                 language, ending, false, false});
    editor = made;
    // The user may have put the focus elsewhere while the file was read.
    if (focus && window.focused() == std::optional<fendrel::FocusId>(focus_handle.id()))
      window.focus(made.read(cx.app()).focus_handle());
    tab_scroll.scroll_to_item(documents.size() - 1);
    reveal_document(window, cx);
  }
  scroll_to_selected();
  cx.notify();
}

// Gives the whole file when nothing is selected, and otherwise the selected text with its line
// range. Without an editor or an active path, or with offsets that do not fit the text, there is
// nothing to attach.
std::optional<AttachSelection> Files::selection_context(const App& app) const {
  if (!editor)
    return std::nullopt;
  const EditorState& state = editor->read(app);
  const fendrel_base::input::CursorSelection& first = state.selections().primary();
  const std::size_t start = first.start;
  const std::size_t end = first.end;
  if (!active_path)
    return std::nullopt;
  std::string name = fs::lossy(*active_path);
  // Only the displayed name gets forward slashes; `path` below is built from the unchanged
  // `active_path`.
  std::replace(name.begin(), name.end(), '\\', '/');
  engine::protocol::Attachment attachment;
  attachment.name = std::move(name);
  attachment.path = root / *active_path;
  if (end <= start) {
    attachment.kind = engine::protocol::AttachmentKind::File;
    return AttachSelection{std::move(attachment)};
  }
  const fendrel_base::input::Rope& text = state.text();
  // The offsets are bytes, so both must lie inside the text and between characters before the text
  // is cut.
  if (text.len() < end || !text.is_char_boundary(start) || !text.is_char_boundary(end))
    return std::nullopt;
  std::string content = text.text_in(start, end);
  std::string_view kept = content;
  while (!kept.empty() && kept.back() == '\n')
    kept.remove_suffix(1);
  const std::uint64_t first_line = text.line_of_offset(start) + 1;
  const std::uint64_t last_line = first_line + static_cast<std::uint64_t>(std::count(kept.begin(), kept.end(), '\n'));
  attachment.kind = engine::protocol::AttachmentKind::Selection;
  attachment.content = std::move(content);
  attachment.lines = std::pair(first_line, last_line);
  return AttachSelection{std::move(attachment)};
}

}  // namespace desktop::files

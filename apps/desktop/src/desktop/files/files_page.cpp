// The Files page's operations as the window calls them: each records its
// call and keeps only the fields the window reads.
#include <string>
#include <utility>

#include "desktop/files/files.h"
#include "desktop/shell/view_parts.h"
#include "fendrel/window/window.h"

namespace desktop::files {

// Keeps the Files page as plain fields that other calls change and `render` turns into a view.
// Calls made on the page append a line to `log`; those that alter the documents or the palette
// also call `cx.notify()`. `current` is an index into `documents`, so opening and closing have to
// keep it in range. The `focus` handle filled in here takes the keyboard focus when a file is
// opened or the palette is dismissed, and it is tested before each use because it may be unset.
Files Files::make(std::filesystem::path folder, fendrel::Window&, fendrel::Context<Files>& cx) {
  Files page(std::move(folder));
  page.focus.emplace(cx.app().focus_handles());
  return page;
}

// A document still being saved counts as unsaved, because its write has not finished; so does a
// running undo, whatever the documents say.
bool Files::has_unsaved_buffers(const fendrel::App&) const {
  if (undo_running)
    return true;
  for (const OpenDocument& document : documents) {
    if (document.modified || document.saving)
      return true;
  }
  return false;
}

// Narrower than `has_unsaved_buffers`: a document that is merely modified does not make the page
// busy.
bool Files::busy() const {
  if (undo_running)
    return true;
  for (const OpenDocument& document : documents) {
    if (document.saving)
      return true;
  }
  return false;
}

base::Result<void> Files::begin_ai_undo() {
  log.push_back("begin_ai_undo()");
  // A refusal by `grant_undo` gives the same error as an undo already running. The call is logged
  // in either case, but the flag is set only on success.
  if (undo_running || !grant_undo)
    return base::failure(std::string(k_undo_running));
  undo_running = true;
  return {};
}

void Files::open_change_file(std::filesystem::path path, std::optional<std::uint32_t> line, fendrel::Window& window,
                             fendrel::Context<Files>& cx) {
  // Logged first because `path` is moved from below. `line` goes no further than this record.
  log.push_back("open_change_file(" + path.generic_string() + ", " + (line ? std::to_string(*line) : "none") + ")");
  if (focus)
    window.focus(*focus);
  // A file that is already open becomes current again instead of getting a second entry. Paths are
  // compared as written, without asking the disk.
  for (std::size_t i = 0; i < documents.size(); ++i) {
    if (documents[i].path == path) {
      current = i;
      cx.notify();
      return;
    }
  }
  documents.push_back(OpenDocument{std::move(path)});
  current = documents.size() - 1;
  cx.notify();
}

void Files::open_palette(std::uint8_t kind, fendrel::Window&, fendrel::Context<Files>& cx) {
  log.push_back("open_palette(" + std::to_string(kind) + ")");
  palette_open = true;
  palette_kind = kind;
  cx.notify();
}

void Files::dismiss_palette(fendrel::Window& window, fendrel::Context<Files>& cx) {
  // With no palette open nothing is logged and the focus stays where it is.
  if (!palette_open)
    return;
  log.push_back("dismiss_palette()");
  palette_open = false;
  if (focus)
    window.focus(*focus);
  cx.notify();
}

void Files::leave_sidebar(fendrel::Window&, fendrel::Context<Files>&) { log.push_back("leave_sidebar()"); }

void Files::reload(fendrel::Window&, fendrel::Context<Files>&) { log.push_back("reload()"); }

void Files::save_current(fendrel::Context<Files>&) { log.push_back("save_current()"); }

void Files::close_document(std::filesystem::path path, fendrel::Window&, fendrel::Context<Files>& cx) {
  log.push_back("close_document(" + path.generic_string() + ")");
  // Only the first match is removed, and the loop returns at once because the erase shifts the
  // later indexes. A path that is not open leaves just the log line.
  for (std::size_t i = 0; i < documents.size(); ++i) {
    if (documents[i].path != path)
      continue;
    documents.erase(documents.begin() + static_cast<std::ptrdiff_t>(i));
    if (documents.empty())
      current.reset();
    else if (current && *current >= documents.size())
      current = documents.size() - 1;
    cx.notify();
    return;
  }
}

void Files::watch_window(fendrel::Window&, fendrel::Context<Files>&) { log.push_back("watch_window()"); }

void Files::set_sidebar(bool shown, fendrel::Window& window, fendrel::Context<Files>& cx) {
  // Read before the assignment, which would hide the change. An unset flag counts as shown, so the
  // first hide calls `leave_sidebar`, while hiding twice calls it once.
  const bool was_shown = sidebar_shown.value_or(true);
  sidebar_shown = shown;
  if (was_shown && !shown)
    leave_sidebar(window, cx);
}

float Files::sidebar_width() const { return sidebar_shown.value_or(true) ? shell::k_sidebar_width : 0.0f; }

fendrel::Div Files::render(fendrel::Window&, fendrel::Context<Files>& cx) {
  shell::EmptyCanvas canvas;
  canvas.mode = projects::Mode::Files;
  canvas.folder = m_folder;
  fendrel::Div out = fendrel::div();
  if (focus)
    out = auto(std::move(out)).track_focus(*focus);
  shell::view_style::row(out.style());
  shell::view_style::full(out.style());
  if (sidebar_shown.value_or(true))
    out = auto(std::move(out)).child(shell::placeholder_sidebar(projects::Mode::Files, m_folder, cx.app()));
  // The canvas stands in for the list only while nothing is open.
  if (documents.empty())
    return std::move(out).child(shell::empty_canvas(std::move(canvas), cx.app()));
  // The open documents, one line each, until the page's editor arrives.
  fendrel::Div list = fendrel::div();
  shell::view_style::column(list.style());
  shell::view_style::grow(list.style());
  list.style().size.height = fendrel::Length(fendrel::relative(1));
  // Clipped both ways, so names that do not fit are cut off at the list's edge.
  list.style().overflow.x = fendrel::Overflow::Hidden;
  list.style().overflow.y = fendrel::Overflow::Hidden;
  for (const OpenDocument& document : documents)
    list.push_child(fendrel::into_any_element(fendrel::div().child(fendrel::SharedString(document.path.filename().string()))));
  return std::move(out).child(std::move(list));
}

}  // namespace desktop::files

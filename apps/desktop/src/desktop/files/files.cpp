// The Files page's making and release, the answers it gives other parts of
// the program about unsaved work, and the page's place in the window.
#include "desktop/files/files.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "desktop/files/syntax.h"
#include "fendrel/app/keystroke_event.h"
#include "fendrel/window/window.h"

namespace desktop::files {

using fendrel::App;
using fendrel::Entity;
using fendrel::Window;
using fendrel_base::input::InputEvent;

// Both flags and the index list start as real objects, the list empty, so a newly built page has
// no null pointer among them.
Files::Files(std::filesystem::path root, fendrel::FocusHandle focus, fendrel::FocusHandle sidebar,
             Entity<QueryState> query)
    : root(std::move(root)),
      focus_handle(std::move(focus)),
      sidebar_focus(std::move(sidebar)),
      search_input(std::move(query)),
      index_cancel(std::make_shared<std::atomic<bool>>(false)),
      search_cancel(std::make_shared<std::atomic<bool>>(false)),
      index_files(std::make_shared<const std::vector<fs::SearchFile>>()) {}

Files::Files(Files&&) noexcept = default;
Files& Files::operator=(Files&&) noexcept = default;

Files::~Files() {
  // A moved-from page holds no flags.
  if (index_cancel)
    index_cancel->store(true);
  if (search_cancel)
    search_cancel->store(true);
}

Files Files::make(std::filesystem::path root, Window& window, Cx& cx) {
  syntax::init();
  App& app = cx.app();
  Entity<QueryState> query = app.new_entity<QueryState>([&](fendrel::Context<QueryState>& qcx) {
    return QueryState::make(window, qcx).placeholder(fendrel::SharedString("Find a file…"));
  });
  fendrel::FocusHandle focus(app.focus_handles());
  fendrel::FocusHandle sidebar(app.focus_handles());
  // The page is a local returned by value, so neither callback below captures its address: the
  // query's gets the page as an argument, the interceptor goes through a weak handle.
  Files page(std::move(root), std::move(focus), std::move(sidebar), query);
  page.search_subscription = cx.subscribe<InputEvent>(
      query, [](Files& files, Entity<QueryState>, const InputEvent& event, Cx& fcx) {
        if (event.kind == InputEvent::Kind::Changed)
          files.search(fcx);
      });
  // Every keystroke of the application passes here first; only those of
  // the page's own window reach the palette, and none once the page is gone.
  page.keystroke_subscription = app.intercept_keystrokes(
      [weak = cx.weak_entity()](const fendrel::KeystrokeEvent& event, Window& window, App& app) {
        std::optional<Entity<Files>> self = weak.upgrade();
        if (!self)
          return true;
        // The page's window is looked up at each keystroke; while the entity has none, the key is
        // ignored.
        const std::optional<fendrel::AnyWindowHandle> home = app.entity_window(self->entity_id());
        if (!home || home->id != window.handle().id)
          return true;
        app.update_entity(*self, [&](Files& files, Cx& fcx) { files.palette_keys(event.keystroke, window, fcx); });
        return true;
      });
  page.refresh(cx);
  return page;
}

// Compares piece by piece, so the rope is never joined into one string: chunks "ab" and "cd"
// against "abcd" move `at` from 0 to 2 to 4.
bool same_text(const fendrel_base::input::Rope& text, std::string_view bytes) {
  if (text.len() != bytes.size())
    return false;
  std::size_t at = 0;
  fendrel_base::input::Rope::Chunks chunks = text.chunks_from(0);
  while (std::optional<std::string_view> chunk = chunks.next()) {
    // The size test must come first: it keeps `memcmp` inside `bytes`, and since `at` then never
    // passes the end, the subtraction cannot wrap.
    if (chunk->size() > bytes.size() - at || std::memcmp(chunk->data(), bytes.data() + at, chunk->size()) != 0)
      return false;
    at += chunk->size();
  }
  return at == bytes.size();
}

// The pointer refers into `documents`, so adding or removing a document can invalidate it; use it
// before the vector changes.
Document* Files::document(const std::filesystem::path& path) {
  for (Document& open : documents) {
    if (same_path(open.path, path))
      return &open;
  }
  return nullptr;
}

// The cast is sound because the other overload only reads the page.
const Document* Files::document(const std::filesystem::path& path) const {
  return const_cast<Files*>(this)->document(path);
}

bool Files::has_unsaved_buffers(const App& app) const {
  if (ai_undo_path)
    return true;
  for (const Document& open : documents) {
    if (open.edited || open.saving)
      return true;
  }
  // The flags of all documents are tested first because they are cheap. This pass compares whole
  // texts and catches an editor whose text differs while `edited` is still false.
  for (const Document& open : documents) {
    if (!same_text(open.editor.read(app).text(), open.saved_text.view()))
      return true;
  }
  return false;
}

// Edited text alone does not count here: a document with `edited` set and `saving` clear makes
// `has_unsaved_buffers` true but leaves this false.
bool Files::busy() const {
  return ai_undo_path.has_value() ||
         std::any_of(documents.begin(), documents.end(), [](const Document& open) { return open.saving; });
}

base::Result<void> Files::begin_ai_undo(const std::filesystem::path& path, Cx& cx) {
  if (ai_undo_path)
    return base::failure(std::string(k_undo_running));
  // A path with no open document passes straight through and is reserved.
  for (const Document& open : documents) {
    if (!same_path(open.path, path))
      continue;
    if (open.edited || open.saving || !same_text(open.editor.read(cx.app()).text(), open.saved_text.view()))
      return base::failure(std::string(k_undo_unsaved));
  }
  // From here until the path is cleared, `busy` and `has_unsaved_buffers` both answer true,
  // whichever file it names.
  ai_undo_path = path;
  cx.notify();
  return {};
}

void Files::set_sidebar(bool shown, Window& window, Cx& cx) {
  const bool was_shown = sidebar_shown;
  sidebar_shown = shown;
  // Only the change from shown to hidden moves the focus; passing false again on later frames does
  // nothing.
  if (was_shown && !shown)
    leave_sidebar(window, cx);
}

}  // namespace desktop::files

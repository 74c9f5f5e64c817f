// The input state's command keys (state.h): the clipboard (cut, copy and a
// paste that also takes a late answer from the clipboard), undo and redo,
// Escape, find and replace, select all, the character palette and the
// activation of the token under the cursor.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fendrel/app/async_context.h"
#include "fendrel/executor/task.h"
#include "fendrel/platform/platform.h"
#include "fendrel/util/log.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_base/input/base/element/token_chips.h"
#include "fendrel_base/input/base/state.h"

namespace fendrel_base::input {

using fendrel::App;
using fendrel::Window;

namespace {

// The text `copy` and `cut` put on the clipboard: the non-empty selections
// in text order, one line feed between two; none when nothing is selected
// or the input hides its text.
template <class M>
std::optional<std::string> cmd_clipboard_text(const InputBaseState<M>& state) {
  if (state.masked())
    return std::nullopt;
  std::vector<std::string> texts = selected_texts(state.selections(), state.text());
  // A caret adds nothing, not even an empty line; a selection's text is
  // never empty.
  std::erase_if(texts, [](const std::string& text) { return text.empty(); });
  if (texts.empty())
    return std::nullopt;
  if (texts.size() == 1)
    return std::move(texts.front());
  std::size_t size = texts.size() - 1;
  for (const std::string& text : texts)
    size += text.size();
  std::string joined;
  joined.reserve(size);
  for (const std::string& text : texts) {
    if (&text != &texts.front())
      joined += '\n';
    joined += text;
  }
  return joined;
}

// The late half of a paste: waits for the clipboard, then inserts its item
// only into an input that is still focused, editable and exactly as it was
// when the paste was asked for. Anything else drops the item quietly; a
// gone input or window ends the task with nothing done.
template <class M>
fendrel::Task<void> cmd_paste_when_read(fendrel::WeakEntity<InputBaseState<M>> weak,
                                        fendrel::AsyncWindowContext async,
                                        fendrel::Task<fendrel::ClipboardReadResult> read,
                                        std::uint64_t edit_version, Selections selections) {
  fendrel::ClipboardReadResult result = co_await std::move(read);
  if (!result) {
    fendrel::log_warn("input", "failed to read the clipboard for paste: {}", result.error().message());
    co_return;
  }
  if (!*result)
    co_return;
  const fendrel::ClipboardItem item = std::move(**result);
  auto applied = async.update([&](fendrel::AnyView&, Window& window, App& app) {
    std::optional<fendrel::Entity<InputBaseState<M>>> input = weak.upgrade();
    if (!input)
      return;
    app.update_entity(*input, [&](InputBaseState<M>& state, fendrel::Context<InputBaseState<M>>& cx) {
      if (state.disabled() || state.readonly() || window.focused() != state.focus_handle().id() ||
          state.edit_version() != edit_version || state.selections() != selections)
        return;
      state.insert_clipboard(item, window, cx);
    });
  });
  static_cast<void>(applied);
}

}  // namespace

// ---------------------------------------------------------------------------
// The clipboard

template <class M>
void InputBaseState<M>::copy(Window&, Cx& cx) {
  if (std::optional<std::string> text = cmd_clipboard_text(*this))
    cx.app().platform()->write_to_clipboard(fendrel::ClipboardItem::new_string(std::move(*text)));
}

template <class M>
void InputBaseState<M>::cut(Window& window, Cx& cx) {
  std::optional<std::string> text = cmd_clipboard_text(*this);
  if (!text)
    return;
  cx.app().platform()->write_to_clipboard(fendrel::ClipboardItem::new_string(std::move(*text)));
  // A step of its own, never joined to the typing around it. A disabled or
  // read-only input keeps its text: the replacement refuses.
  m_history.set_kind_hint(EditKind::Other);
  replace_text_in_range_silent(std::nullopt, "", window, cx);
}

template <class M>
void InputBaseState<M>::paste(Window& window, Cx& cx) {
  if (m_disabled || m_readonly)
    return;
  fendrel::Platform& platform = *cx.app().platform();
  if (std::optional<fendrel::ClipboardItem> item = platform.read_from_clipboard()) {
    insert_clipboard(*item, window, cx);
    return;
  }
  // The snapshot is taken now: whatever the user does before the answer
  // comes wins over the paste.
  cx.spawn_in(window, [read = platform.read_from_clipboard_async(), version = m_edit_version,
                       selections = m_selections](fendrel::WeakEntity<Self> weak,
                                                  fendrel::AsyncWindowContext& async) mutable {
      return cmd_paste_when_read<M>(std::move(weak), async, std::move(read), version, std::move(selections));
    }).detach();
}

// ---------------------------------------------------------------------------
// History

template <class M>
void InputBaseState<M>::undo(Window& window, Cx& cx) {
  replay_history(true, window, cx);
}

template <class M>
void InputBaseState<M>::redo(Window& window, Cx& cx) {
  replay_history(false, window, cx);
}

// ---------------------------------------------------------------------------
// Escape

template <class M>
void InputBaseState<M>::escape(Window& window, Cx& cx) {
  if constexpr (is_editor_mode<M>) {
    if (handle_action_for_context_menu(std::make_unique<Escape>(), window, cx))
      return;
    // The menus and their request go; a shown inline completion has its
    // own turn below.
    m_extras.end_completion();
    m_extras.menu_task = fendrel::Task<void>::ready();
    // A suggestion still on its way is not wanted any more either.
    m_extras.inline_completion.task = fendrel::Task<void>::ready();
    cx.notify();
  }
  if (m_selections.size() > 1) {
    m_selections = Selections({m_selections.primary()});
    m_history.set_merge_blocked(true);
    cx.notify();
    return;
  }
  if constexpr (is_editor_mode<M>) {
    if (m_extras.inline_completion.is_shown()) {
      m_extras.inline_completion.clear();
      cx.notify();
      return;
    }
  }
  if (touch_selection()) {
    hide_touch_selection();
    cx.notify();
    return;
  }
  // A composition ends, keeping its text, and Escape goes on.
  if (m_marked_range)
    unmark_text(window, cx);
  if (m_clear_on_escape) {
    clean(window, cx);
    return;
  }
  cx.app().set_propagate_event(true);
}

// ---------------------------------------------------------------------------
// Find, select all, the palette

template <class M>
void InputBaseState<M>::on_action_search(Window&, Cx& cx) {
  if (!open_search(SearchRequest::Find, cx))
    cx.app().set_propagate_event(true);
}

template <class M>
void InputBaseState<M>::on_action_replace(Window&, Cx& cx) {
  if (!open_search(SearchRequest::Replace, cx))
    cx.app().set_propagate_event(true);
}

template <class M>
void InputBaseState<M>::on_action_select_all(Window&, Cx& cx) {
  m_history.set_merge_blocked(true);
  CursorSelection first = m_selections.primary();
  const fendrel::ByteRange all = normalize_token_range(0, m_text.len());
  first.start = all.start;
  first.end = all.end;
  m_selections = Selections({first});
  cx.notify();
}

template <class M>
void InputBaseState<M>::show_character_palette(Window& window, Cx&) {
  window.platform_window().show_character_palette();
}

// ---------------------------------------------------------------------------
// The token under the cursor

template <class M>
void InputBaseState<M>::activate_token_at_cursor(Window& window, Cx& cx) {
  // The bounds come from the last paint, which must have been in this window.
  if (!m_token_store || !m_last_layout || !m_last_bounds || window.handle() != m_window_handle)
    return;
  const CursorSelection& first = m_selections.primary();
  const std::span<const InlineTokenSpan> spans = m_token_store->spans();
  const auto span = std::ranges::find_if(
      spans, [&](const InlineTokenSpan& s) { return s.range.start == first.start && s.range.end == first.end; });
  if (span == spans.end())
    return;
  const std::optional<fendrel::Bounds<fendrel::Pixels>> bounds = token_bounds(*this, span->range);
  if (!bounds)
    return;
  std::optional<TokenActivation> activation = token_activation(span->range.start, *bounds, TokenActionTrigger{});
  if (!activation)
    return;
  // After this update, so that the handler may read and change the input.
  window.defer(cx.app(), [activation = std::move(*activation)](Window& w, App& app) {
    (*activation.callback)(activation.event, w, app);
  });
}

#define FENDREL_BASE_COMMANDS_MEMBERS(M)                                                      \
  template void InputBaseState<M>::copy(Window&, InputBaseState<M>::Cx&);                     \
  template void InputBaseState<M>::cut(Window&, InputBaseState<M>::Cx&);                      \
  template void InputBaseState<M>::paste(Window&, InputBaseState<M>::Cx&);                    \
  template void InputBaseState<M>::undo(Window&, InputBaseState<M>::Cx&);                     \
  template void InputBaseState<M>::redo(Window&, InputBaseState<M>::Cx&);                     \
  template void InputBaseState<M>::escape(Window&, InputBaseState<M>::Cx&);                   \
  template void InputBaseState<M>::on_action_search(Window&, InputBaseState<M>::Cx&);         \
  template void InputBaseState<M>::on_action_replace(Window&, InputBaseState<M>::Cx&);        \
  template void InputBaseState<M>::on_action_select_all(Window&, InputBaseState<M>::Cx&);     \
  template void InputBaseState<M>::show_character_palette(Window&, InputBaseState<M>::Cx&);   \
  template void InputBaseState<M>::activate_token_at_cursor(Window&, InputBaseState<M>::Cx&);

FENDREL_BASE_COMMANDS_MEMBERS(InputMode)
FENDREL_BASE_COMMANDS_MEMBERS(TextareaMode)
FENDREL_BASE_COMMANDS_MEMBERS(EditorMode)

#undef FENDREL_BASE_COMMANDS_MEMBERS

}  // namespace fendrel_base::input

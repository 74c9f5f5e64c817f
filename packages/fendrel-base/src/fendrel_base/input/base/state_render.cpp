// The input as a view: the container that takes the keys of the "Input"
// context, the listeners that turn the input's actions into its handlers,
// and the per-window and per-language upkeep done before each frame.
#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>
#include <utility>

#include "fendrel/elements/div.h"
#include "fendrel/keymap/key_context.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/actions/actions.h"
#include "fendrel_base/input/actions.h"
#include "fendrel_base/input/base/element/editor_scrollbar.h"
#include "fendrel_base/input/base/element/text_element.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/theme/theme.h"

namespace fendrel_base::input {

using fendrel::App;
using fendrel::Div;
using fendrel::Window;

namespace {

// A listener over the input, held weakly as `Window::listener_for` holds
// it, written out because elements keep their listeners const: a dropped
// input answers nothing and the event goes no further.
template <class E, class S, class F>
auto sr_weak(const fendrel::Entity<S>& input, F f) {
  return [weak = input.downgrade(), f = std::move(f)](const E& event, Window& window, App& app) {
    if (std::optional<fendrel::Entity<S>> self = weak.upgrade())
      app.update_entity(*self, [&](S& state, fendrel::Context<S>& cx) { f(state, event, window, cx); });
  };
}

template <class A, class S, class F>
Div sr_listen(Div div, const fendrel::Entity<S>& input, F f) {
  return std::move(div).template on_action<A>(sr_weak<A>(input, std::move(f)));
}

}  // namespace

// A row calls its handler inside an update of the input.
#define SR_ROW(Kind, expr)                                                                          \
  div = sr_listen<Kind>(std::move(div), input,                                                      \
                        [](Self& s, [[maybe_unused]] const Kind& a, [[maybe_unused]] Window& w,     \
                           [[maybe_unused]] Cx& cx) { expr; })
template <class M>
Div InputBaseState<M>::render(Window& window, Cx& cx) {
  // 1. Drawn in another window: the activation, focus and blur of this one.
  if (window.handle() != m_window_handle)
    subscribe_window(window, cx);

  // 2. The editor colours follow the theme on every frame.
  m_editor_style = m_editor_style_base.resolved(theme::Theme::global(cx.app()));

  // 3.
  const fendrel::Entity<Self> input = cx.entity();

  // 4. The code editor's language refresh, once for however many whole-text
  // replacements came before this frame.
  if constexpr (is_editor_mode<M>) {
    if (m_needs_full_refresh || m_language_refresh_pending) {
      update_highlighter({{0, 0}, m_text, m_text, {}, false}, window, cx);
      if (CodeEditorLayout* editor = m_layout_mode.code_editor(); editor && editor->folding) {
        std::shared_ptr<HighlighterCell> cell = editor->highlighter;
        std::vector<FoldRange> candidates;
        bool filled = false;
        {
          auto slot = cell->borrow();
          if (*slot) {
            filled = true;
            candidates = (*slot)->fold_ranges(m_text);
          }
        }
        if (filled) {
          m_display_map.fold_map().set_candidates(std::move(candidates));
          m_display_map.refresh_folds();
        }
      }
      refresh_language_features(window, cx);
      m_needs_full_refresh = false;
      m_language_refresh_pending = false;
    }
  }

  // 5.
  Div div = fendrel::div()
                .id(fendrel::ElementId("input-state"))
                .key_context(fendrel::KeyContext::parse("Input"))
                .track_focus(m_focus_handle);

  // 6. Editing, only while the input may be edited.
  const bool editable = !m_disabled && !m_readonly;
  if (editable) {
    SR_ROW(Backspace, s.backspace(w, cx));
    SR_ROW(Delete, s.delete_forward(w, cx));
    SR_ROW(DeleteToBeginningOfLine, s.delete_to_beginning_of_line(w, cx));
    SR_ROW(DeleteToEndOfLine, s.delete_to_end_of_line(w, cx));
    SR_ROW(DeleteToPreviousWordStart, s.delete_previous_word(w, cx));
    SR_ROW(DeleteToNextWordEnd, s.delete_next_word(w, cx));
    SR_ROW(Enter, s.enter(a, w, cx));
    SR_ROW(Escape, s.escape(w, cx));
    SR_ROW(Paste, s.paste(w, cx));
    SR_ROW(Cut, s.cut(w, cx));
    SR_ROW(Undo, s.undo(w, cx));
    SR_ROW(Redo, s.redo(w, cx));
    if constexpr (!std::is_same_v<M, InputMode>) {
      SR_ROW(IndentInline, s.indent_inline(w, cx));
      SR_ROW(OutdentInline, s.outdent_inline(w, cx));
      SR_ROW(Indent, s.indent_block(w, cx));
      SR_ROW(Outdent, s.outdent_block(w, cx));
    }
  }

  // 7. Moving, selecting and the commands, whatever the flags.
  SR_ROW(MoveLeft, s.left(w, cx));
  SR_ROW(MoveRight, s.right(w, cx));
  SR_ROW(actions::SelectLeft, s.select_left(cx));
  SR_ROW(actions::SelectRight, s.select_right(cx));
  if constexpr (!std::is_same_v<M, InputMode>) {
    SR_ROW(MoveUp, s.up(w, cx));
    SR_ROW(MoveDown, s.down(w, cx));
    SR_ROW(actions::SelectUp, s.select_up(cx));
    SR_ROW(actions::SelectDown, s.select_down(cx));
    SR_ROW(MovePageUp, s.page_up(w, cx));
    SR_ROW(MovePageDown, s.page_down(w, cx));
    SR_ROW(AddCursorAbove, s.add_cursor_above(w, cx));
    SR_ROW(AddCursorBelow, s.add_cursor_below(w, cx));
  }
  SR_ROW(SelectAll, s.on_action_select_all(w, cx));
  SR_ROW(SelectToStartOfLine, s.select_to_start_of_line(cx));
  SR_ROW(SelectToEndOfLine, s.select_to_end_of_line(cx));
  SR_ROW(SelectToPreviousWordStart, s.select_to_previous_word(cx));
  SR_ROW(SelectToNextWordEnd, s.select_to_next_word(cx));
  SR_ROW(MoveHome, s.home(w, cx));
  SR_ROW(MoveEnd, s.end(w, cx));
  SR_ROW(MoveToStart, s.move_to_start(w, cx));
  SR_ROW(MoveToEnd, s.move_to_end(w, cx));
  SR_ROW(MoveToPreviousWord, s.move_to_previous_word(w, cx));
  SR_ROW(MoveToNextWord, s.move_to_next_word(w, cx));
  SR_ROW(SelectToStart, s.select_to_start(cx));
  SR_ROW(SelectToEnd, s.select_to_end(cx));
  SR_ROW(ShowCharacterPalette, s.show_character_palette(w, cx));
  SR_ROW(ActivateToken, s.activate_token_at_cursor(w, cx));
  SR_ROW(Copy, s.copy(w, cx));
  SR_ROW(Search, s.on_action_search(w, cx));
  SR_ROW(Replace, s.on_action_replace(w, cx));

  // 8. The pointer, whatever the flags: the handlers decide.
  const auto down = [](Self& s, const fendrel::MouseDownEvent& e, Window& w, Cx& c) { s.on_mouse_down(e, w, c); };
  const auto up = [](Self& s, const fendrel::MouseUpEvent& e, Window& w, Cx& c) { s.on_mouse_up(e, w, c); };
  div = std::move(div)
            .on_mouse_down(fendrel::MouseButton::Left, sr_weak<fendrel::MouseDownEvent>(input, down))
            .on_mouse_down(fendrel::MouseButton::Right, sr_weak<fendrel::MouseDownEvent>(input, down))
            .on_mouse_up(fendrel::MouseButton::Left, sr_weak<fendrel::MouseUpEvent>(input, up))
            .on_mouse_up(fendrel::MouseButton::Right, sr_weak<fendrel::MouseUpEvent>(input, up))
            .on_mouse_move(sr_weak<fendrel::MouseMoveEvent>(
                input, [](Self& s, const fendrel::MouseMoveEvent& e, Window& w, Cx& c) { s.on_mouse_move(e, w, c); }))
            .on_scroll_wheel(sr_weak<fendrel::ScrollWheelEvent>(
                input,
                [](Self& s, const fendrel::ScrollWheelEvent& e, Window& w, Cx& c) { s.on_scroll_wheel(e, w, c); }));

  // 9. The cursor shape follows alt at once, without a pointer move. Alt is
  // the only modifier the input draws from, so the other keys' changes (the
  // control of every shortcut) do not redraw it: each would cost a frame
  // of the whole text before the shortcut's own key is dispatched.
  if constexpr (!std::is_same_v<M, InputMode>) {
    if (!m_disabled) {
      m_drawn_alt = window.modifiers().alt;
      div = auto(std::move(div)).on_modifiers_changed(sr_weak<fendrel::ModifiersChangedEvent>(
          input, [](Self& s, const fendrel::ModifiersChangedEvent& e, Window&, Cx& c) {
            if (e.modifiers.alt != s.m_drawn_alt)
              c.notify();
          }));
    }
  }

  // 10. The base style.
  div = auto(std::move(div)).flex_grow(1.0f).flex_shrink(1.0f);
  div.style().flex_basis = fendrel::Length(fendrel::DefiniteLength::from_fraction(0));
  if constexpr (std::is_same_v<M, InputMode>) {
    // The row clips its text, so it is never lower than its one line: at
    // least the height inside its frame, taller where the frame's padding
    // leaves less than the line box (which would cut the descenders). A
    // frame that centres its items centres the taller row on itself; the
    // row takes no alignment of its own, which in a column would shrink it
    // to its text's width.
    div.style().min_size.height = fendrel::Length(fendrel::DefiniteLength::from_fraction(1));
  } else {
    div.style().size.height = fendrel::Length(fendrel::DefiniteLength::from_fraction(1));
  }
  div.style().overflow.x = fendrel::Overflow::Hidden;
  if (!m_disabled) {
    fendrel::CursorStyle cursor = fendrel::CursorStyle::IBeam;
    if constexpr (!std::is_same_v<M, InputMode>) {
      if (window.modifiers().alt)
        cursor = fendrel::CursorStyle::Crosshair;
    }
    div = auto(std::move(div)).mouse_cursor(cursor);
  }
  if constexpr (std::is_same_v<M, InputMode>) {
    div = auto(std::move(div)).display(fendrel::Display::Flex).align_items(fendrel::AlignItems::Center);
  } else {
    div.style().padding.top = fendrel::DefiniteLength(m_editor_paddings.top);
    div.style().padding.right = fendrel::DefiniteLength(m_editor_paddings.right);
    div.style().padding.bottom = fendrel::DefiniteLength(m_editor_paddings.bottom);
    div.style().padding.left = fendrel::DefiniteLength(m_editor_paddings.left);
  }

  // 11.
  div = auto(std::move(div)).child(TextElement<M>(input, m_placeholder));
  if constexpr (!std::is_same_v<M, InputMode>)
    div = auto(std::move(div)).child(EditorScrollbar<M>(input));

  // 12.
  if constexpr (is_editor_mode<M>)
    div = register_actions(std::move(div), input, window);
  return div;
}

#undef SR_ROW

#define FENDREL_BASE_STATE_RENDER(M) template Div InputBaseState<M>::render(Window&, InputBaseState<M>::Cx&);

FENDREL_BASE_STATE_RENDER(InputMode)
FENDREL_BASE_STATE_RENDER(TextareaMode)
FENDREL_BASE_STATE_RENDER(EditorMode)

#undef FENDREL_BASE_STATE_RENDER

}  // namespace fendrel_base::input

// The input state's Enter and indentation commands (state.h): line breaks
// per mode, with the code editor's indentation and its split between a
// bracket pair, the submission that hands Enter on, and Tab, Shift-Tab and
// the block indents over `apply_indent`.
#include <string>
#include <utility>
#include <vector>

#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/input/editor/indent.h"

namespace fendrel_base::input {

using fendrel::Window;

namespace {

// Accepts the code editor's shown inline completion; whether one was shown.
bool ent_accept_inline_completion(InputBaseState<EditorMode>& input, Window& window,
                                  fendrel::Context<InputBaseState<EditorMode>>& cx) {
  return input.accept_inline_completion(window, cx);
}

// One indent key: the caret holds solid after it, and the key goes on to
// the elements around an input that takes no indentation.
template <class M>
void ent_indent(InputBaseState<M>& input, bool outdent, bool block, Window& window,
                fendrel::Context<InputBaseState<M>>& cx) {
  if (input.apply_indent(outdent, block, window, cx))
    input.pause_blink_cursor(cx.app());
  else
    cx.app().set_propagate_event(true);
}

}  // namespace

template <class M>
void InputBaseState<M>::enter(const Enter& action, Window& window, Cx& cx) {
  const InputEvent pressed = InputEvent::enter_pressed(action.secondary, action.shift);
  // A submission, or an input that may not change: the text stays, the key
  // goes on to the elements around the input, and the next edit starts an
  // undo step of its own.
  const auto hand_on = [&] {
    m_history.set_merge_blocked(true);
    cx.app().set_propagate_event(true);
    cx.emit(pressed);
  };
  if constexpr (std::is_same_v<M, InputMode>) {
    hand_on();
    return;
  } else {
    if constexpr (is_editor_mode<M>) {
      // An open menu confirms its selected item with Enter.
      if (handle_action_for_context_menu(action.boxed_clone(), window, cx))
        return;
      // Enter breaks the line; it never takes the ghost text in.
      if (m_extras.inline_completion.is_shown()) {
        m_extras.inline_completion.clear();
        cx.notify();
      }
    }
    if ((!action.shift && m_enter_submits) || m_disabled || m_readonly) {
      hand_on();
      return;
    }

    if (m_selections.size() > 1) {
      // One replacement for every cursor, so that one undo removes all the
      // line breaks; `replace_text_in_ranges` puts the edits in order.
      m_selections.merge_overlapping();
      // Reserved in full: the edits view these texts.
      std::vector<std::string> texts;
      texts.reserve(m_selections.size());
      std::vector<Replacement> edits;
      edits.reserve(m_selections.size());
      for (const CursorSelection& selection : m_selections) {
        // A text area's new lines start bare.
        if constexpr (is_editor_mode<M>)
          texts.push_back("\n" + indent_of_next_line_at(selection.head()));
        else
          texts.emplace_back("\n");
        edits.push_back({{selection.start, selection.end}, texts.back()});
      }
      replace_text_in_ranges(std::move(edits), window, cx);
    } else if constexpr (is_editor_mode<M>) {
      const std::size_t caret = primary_cursor();
      const CodeEditorLayout* editor = m_layout_mode.code_editor();
      const bool split = m_selections.primary().is_empty() && editor && editor->auto_indent &&
                         is_between_brackets(caret) &&
                         m_layout_mode.syntax_context_at(m_text, caret) == SyntaxContext::Code;
      if (split) {
        // The closer goes down to a line of its own at the opener's
        // indentation, and the caret waits one level deeper between them.
        const std::vector<CursorSelection> before = m_selections.list();
        // The indentation of the line `indent_of_next_line_at` reads: the
        // caret's display row when the text wraps.
        const std::size_t line_start = start_of_line_at(caret, m_cursor_affinity);
        const std::string base = m_text.text_in(line_start, white_run_end(m_text, line_start));
        const std::string inner = base + indent_unit(editor->tab);
        replace_text_in_range_silent(std::nullopt, "\n" + inner + "\n" + base, window, cx);
        set_cursor_to(caret + inner.size() + 1);
        update_preferred_column();
        m_history.record_selections(before, m_selections.list());
      } else {
        replace_text_in_range_silent(std::nullopt, "\n" + indent_of_next_line_at(caret), window, cx);
      }
    } else {
      replace_text_in_range_silent(std::nullopt, "\n", window, cx);
    }
    pause_blink_cursor(cx.app());
    cx.emit(pressed);
  }
}

template <class M>
void InputBaseState<M>::indent_inline(Window& window, Cx& cx) {
  if constexpr (is_editor_mode<M>) {
    if (ent_accept_inline_completion(*this, window, cx))
      return;
  }
  ent_indent(*this, false, false, window, cx);
}

template <class M>
void InputBaseState<M>::outdent_inline(Window& window, Cx& cx) {
  ent_indent(*this, true, false, window, cx);
}

template <class M>
void InputBaseState<M>::indent_block(Window& window, Cx& cx) {
  ent_indent(*this, false, true, window, cx);
}

template <class M>
void InputBaseState<M>::outdent_block(Window& window, Cx& cx) {
  ent_indent(*this, true, true, window, cx);
}

#define FENDREL_BASE_ENTER_MEMBERS(M)                                                          \
  template void InputBaseState<M>::enter(const Enter&, Window&, InputBaseState<M>::Cx&);      \
  template void InputBaseState<M>::indent_inline(Window&, InputBaseState<M>::Cx&);            \
  template void InputBaseState<M>::outdent_inline(Window&, InputBaseState<M>::Cx&);           \
  template void InputBaseState<M>::indent_block(Window&, InputBaseState<M>::Cx&);             \
  template void InputBaseState<M>::outdent_block(Window&, InputBaseState<M>::Cx&);

FENDREL_BASE_ENTER_MEMBERS(InputMode)
FENDREL_BASE_ENTER_MEMBERS(TextareaMode)
FENDREL_BASE_ENTER_MEMBERS(EditorMode)

#undef FENDREL_BASE_ENTER_MEMBERS

}  // namespace fendrel_base::input

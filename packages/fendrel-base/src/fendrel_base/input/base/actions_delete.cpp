// The input's deletion commands (state.h): Backspace and Delete, the word
// and line deletions, and the bracket pair that Backspace takes whole.
// Every one of them picks one stretch per cursor and hands all of them to
// the text-input replacement in one undo transaction, so that the edit
// pipeline moves tokens, folds, pairs and decorations with the text as it
// does for typing.
#include <algorithm>
#include <utility>
#include <vector>

#include "fendrel/window/window.h"
#include "fendrel_base/input/base/rope_ext.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/input/base/state_helpers.h"

namespace fendrel_base::input {

using fendrel::Window;

namespace {

// The primary caret's side at a soft-wrap point, for the caret that is the
// primary one; every other caret takes the lower row's start.
template <class M>
bool del_affinity_at(const InputBaseState<M>& input, std::size_t head) {
  return head == input.cursor() && input.cursor_affinity();
}

}  // namespace

template <class M>
void InputBaseState<M>::delete_to_targets(DeletionTarget target, EditKind caret_kind, Window& window, Cx& cx) {
  if (m_disabled || m_readonly)
    return;
  const std::vector<CursorSelection> before = m_selections.list();
  std::vector<CursorSelection> ranges;
  ranges.reserve(before.size());
  bool selected = false;
  bool removes = false;
  for (const CursorSelection& selection : before) {
    CursorSelection range = selection;
    if (selection.is_empty()) {
      const std::size_t head = selection.head();
      const std::size_t to = std::min(target(*this, head), m_text.len());
      range.start = std::min(head, to);
      range.end = std::max(head, to);
    } else {
      selected = true;
    }
    removes = removes || range.start < range.end;
    ranges.push_back(range);
  }
  // Nothing to remove (Delete at the end of the text): no step, no change
  // event and no redraw; the key still counts as handled.
  if (!removes) {
    pause_blink_cursor(cx.app());
    return;
  }

  const EditKind kind = selected ? EditKind::Other : caret_kind;
  m_history.begin_transaction(kind);
  m_history.record_selections(before, before);
  m_selections = Selections(std::move(ranges));
  m_history.set_kind_hint(kind);
  // Backspace and Delete count as typing, so that the code editor's typing
  // aids see them; the other deletions are the program's own edits.
  const bool programmatic = std::exchange(m_programmatic_input, caret_kind == EditKind::Other);
  replace_text_in_range(std::nullopt, "", window, cx);
  m_programmatic_input = programmatic;
  m_history.record_selections(before, m_selections.list());
  m_history.commit_transaction();
  pause_blink_cursor(cx.app());
}

template <class M>
void InputBaseState<M>::backspace(Window& window, Cx& cx) {
  if (m_selections.size() == 1 && m_selections.primary().is_empty()) {
    const std::size_t caret = primary_cursor();
    // Nothing before a lone caret: the key belongs to the elements around.
    if (caret == 0) {
      cx.app().set_propagate_event(true);
      return;
    }
    const CodeEditorLayout* editor = m_layout_mode.code_editor();
    if (editor && editor->auto_close && !m_disabled && !m_readonly) {
      if (const std::optional<fendrel::ByteRange> pair = pair_deletion_range(caret)) {
        // One plain replacement: a step of its own, and no completion
        // request for the emptied brackets.
        const bool programmatic = std::exchange(m_programmatic_input, true);
        replace_text_in_range(range_to_utf16(*pair), "", window, cx);
        m_programmatic_input = programmatic;
        return;
      }
    }
  }
  delete_to_targets(
      [](const Self& s, std::size_t head) {
        return state_detail::out_of_fold_leftwards(s.text(), s.display_map(), s.previous_char_boundary(head));
      },
      EditKind::DeleteBackward, window, cx);
}

template <class M>
void InputBaseState<M>::delete_forward(Window& window, Cx& cx) {
  delete_to_targets([](const Self& s, std::size_t head) { return s.next_boundary(head); }, EditKind::DeleteForward,
                    window, cx);
}

template <class M>
void InputBaseState<M>::delete_previous_word(Window& window, Cx& cx) {
  delete_to_targets([](const Self& s, std::size_t head) { return s.previous_start_of_word_at(head); },
                    EditKind::Other, window, cx);
}

template <class M>
void InputBaseState<M>::delete_next_word(Window& window, Cx& cx) {
  delete_to_targets([](const Self& s, std::size_t head) { return s.next_end_of_word_at(head); }, EditKind::Other,
                    window, cx);
}

template <class M>
void InputBaseState<M>::delete_to_beginning_of_line(Window& window, Cx& cx) {
  delete_to_targets(
      [](const Self& s, std::size_t head) -> std::size_t {
        if constexpr (std::is_same_v<M, InputMode>) {
          return 0;
        } else {
          const std::size_t start = s.start_of_line_at(head, del_affinity_at(s, head));
          // At the line's start the line break before it goes (a CR LF
          // pair whole), joining the line to the one above.
          return start != head ? start : s.previous_char_boundary(head);
        }
      },
      EditKind::Other, window, cx);
}

template <class M>
void InputBaseState<M>::delete_to_end_of_line(Window& window, Cx& cx) {
  delete_to_targets(
      [](const Self& s, std::size_t head) -> std::size_t {
        if constexpr (std::is_same_v<M, InputMode>) {
          return s.text().len();
        } else {
          // The line's end stands before a CR LF pair, never inside it.
          const std::size_t end = s.cursor_boundary(s.end_of_line_at(head, del_affinity_at(s, head)), fendrel::Bias::Left);
          return end != head ? end : s.next_char_boundary(head);
        }
      },
      EditKind::Other, window, cx);
}

// The members of this file, for each mode.
#define FENDREL_BASE_DELETE_MEMBERS(M)                                                                            \
  template void InputBaseState<M>::delete_to_targets(InputBaseState<M>::DeletionTarget, EditKind, Window&,        \
                                                     InputBaseState<M>::Cx&);                                     \
  template void InputBaseState<M>::backspace(Window&, InputBaseState<M>::Cx&);                                    \
  template void InputBaseState<M>::delete_forward(Window&, InputBaseState<M>::Cx&);                               \
  template void InputBaseState<M>::delete_previous_word(Window&, InputBaseState<M>::Cx&);                         \
  template void InputBaseState<M>::delete_next_word(Window&, InputBaseState<M>::Cx&);                             \
  template void InputBaseState<M>::delete_to_beginning_of_line(Window&, InputBaseState<M>::Cx&);                  \
  template void InputBaseState<M>::delete_to_end_of_line(Window&, InputBaseState<M>::Cx&);

FENDREL_BASE_DELETE_MEMBERS(InputMode)
FENDREL_BASE_DELETE_MEMBERS(TextareaMode)
FENDREL_BASE_DELETE_MEMBERS(EditorMode)

#undef FENDREL_BASE_DELETE_MEMBERS

}  // namespace fendrel_base::input

// How text enters an input (state.h): typed and committed text with the
// code editor's typing aids, input-method compositions, pastes, the
// program's setters, and the single-line input's clean-up, validation and
// mask.
//
// Index:
//   Validation and clean-up
//   Typed text
//   The single-line edit
//   Composition
//   Pastes
//   Program edits
//   Indentation and pairs
//   Builders
#include <algorithm>
#include <utility>

#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_base/input/base/state_helpers.h"
#include "fendrel_base/input/editor/indent.h"

namespace fendrel_base::input {

using fendrel::App;
using fendrel::ByteRange;
using fendrel::Utf16Range;
using fendrel::Window;
using state_detail::caret_at;
using state_detail::has_real_mask;
using state_detail::repaired_utf8;

namespace {

// A lone carriage return counts as well as a newline, so text with CRLF endings and text with bare
// CR endings both test true.
bool contains_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// The length of the UTF-8 sequence that `lead` begins (valid text).
std::size_t utf8_length(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// A UTF-16 index into `text` (a short composition) as a byte offset: past
// the end gives the length, inside a character its start.
std::size_t utf16_to_byte(std::string_view text, std::size_t index) {
  // The walk counts UTF-16 units and bytes side by side and stops at the character that would pass
  // the index. In text made of one ASCII letter, a four-byte character and another letter, index 2
  // falls inside the four-byte character: units is 1, its width is 2, and 3 > 2 returns byte 1.
  // Index 3 returns byte 5.
  std::size_t units = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = utf8_length(lead);
    // A four-byte sequence lies above U+FFFF and takes a surrogate pair in UTF-16; every shorter
    // sequence takes one unit.
    const std::size_t width = length == 4 ? 2 : 1;
    if (units + width > index)
      return at;
    units += width;
    at += length;
  }
  return text.size();
}

}  // namespace

// ---------------------------------------------------------------------------
// Validation and clean-up

template <class M>
bool InputBaseState<M>::is_valid_input(std::string_view value, App& app) const {
  // An empty value passes before any rule is asked, so neither the callback, the mask nor the
  // pattern can stop a user from clearing the field.
  if (value.empty())
    return true;
  // The callback is optional, and the first rule that refuses ends the test, so the mask and the
  // pattern are not asked about a value the callback has turned down.
  if (m_validate && !m_validate(value, app))
    return false;
  if (!m_mask_pattern.is_valid(value))
    return false;
  return !m_pattern || m_pattern->is_match(value);
}

// A pattern that fails to compile returns its error before the assignment, so the earlier pattern
// stays in force. The text already held is not checked against the new pattern here.
template <class M>
base::Result<void> InputBaseState<M>::set_pattern(std::string_view pattern) {
  m_pattern = TRY(TextPattern::compile(pattern, "input pattern"));
  return {};
}

// The result views either the caller's text or storage, so storage must stay alive and unchanged
// for as long as the result is used. Text that needs no clean-up comes back without a copy.
template <class M>
std::string_view InputBaseState<M>::normalize_input(std::string_view text, std::string& storage) const {
  if (m_mask_pattern.is_number()) {
    storage = normalize_number_input(std::string(text));
    text = storage;
  }
  if (!contains_line_break(text))
    return text;
  // The joined text is built apart from storage, because after the number step text may itself be
  // a view of storage. Breaks are removed and not replaced by spaces: "ab\r\ncd" becomes "abcd".
  std::string joined;
  joined.reserve(text.size());
  for (char c : text) {
    if (c != '\n' && c != '\r')
      joined.push_back(c);
  }
  storage = std::move(joined);
  return storage;
}

// An offset past the end is asked about as the end of the text, so a caller need not clamp it
// first.
template <class M>
bool InputBaseState<M>::is_escaped_at(std::size_t offset) const {
  return input::is_escaped_at(m_text, std::min(offset, m_text.len()));
}

// The mask's placeholder is handed out only when the mask is a pattern. Both the text area and the
// code editor count as multi-line; code_editor tells them apart.
template <class M>
InputPresentation InputBaseState<M>::presentation() const {
  return InputPresentation{
      .mask_placeholder = m_mask_pattern.as_pattern() ? m_mask_pattern.placeholder() : std::nullopt,
      .focus_handle = m_focus_handle,
      .placeholder = m_placeholder,
      .disabled = m_disabled,
      .readonly = m_readonly,
      .loading = m_loading,
      .masked = m_masked,
      .multi_line = !std::is_same_v<M, InputMode>,
      .code_editor = is_editor_mode<M>,
      .text_align = m_text_align,
  };
}

// ---------------------------------------------------------------------------
// Typed text

template <class M>
ByteRange InputBaseState<M>::target_range(std::optional<Utf16Range> utf16_range) const {
  // An explicit range wins, then the marked composition, then the primary selection. The token
  // adjustment at the end applies to all three, so callers must edit the range returned here and
  // not the one they passed in.
  ByteRange range;
  if (utf16_range)
    range = input::range_from_utf16(m_text, *utf16_range);
  else if (m_marked_range)
    // There and back puts both ends on characters of the current text.
    range = input::range_from_utf16(m_text, input::range_to_utf16(m_text, *m_marked_range));
  else
    range = {m_selections.primary().start, m_selections.primary().end};
  return normalize_token_range(range.start, range.end);
}

// The new caret starts as a copy of the primary selection, which keeps its id, and all other
// cursors are dropped. The offset refers to the current text, so call this after an edit and not
// before.
template <class M>
void InputBaseState<M>::collapse_to(std::size_t offset) {
  const std::size_t at = normalize_token_range(offset, offset).start;
  CursorSelection caret = m_selections.primary();
  // Clamping comes last, so even an offset left over from a longer text ends within this one.
  caret.start = caret.end = std::min(at, m_text.len());
  caret.reversed = false;
  m_selections = Selections({caret});
}

// Typed and committed text comes through here, and so do the program's edits by way of
// replace_text_in_range_silent. The single-line mode goes to replace_in_line; the other modes try
// stepping over a closer, then an edit at every cursor, then auto_close, and last a plain
// replacement.
template <class M>
void InputBaseState<M>::replace_text_in_range(std::optional<Utf16Range> utf16_range, std::string_view text,
                                              Window& window, Cx& cx) {
  // The hint belongs to this call even when it is refused.
  const std::optional<EditKind> hint = m_history.take_kind_hint();
  if (m_disabled || m_readonly)
    return;
  // This string backs the text view when a repair was needed, so it has to live until the end of
  // the call.
  std::string repaired;
  text = repaired_utf8(text, repaired);
  if constexpr (std::is_same_v<M, InputMode>) {
    replace_in_line(utf16_range, text, hint, window, cx);
  } else {
    // Taken before anything moves: auto_close compares it with the target and records it as the
    // selection to go back to.
    const CursorSelection before = m_selections.primary();
    // Read now because it is needed again after the edit, when the marked range can no longer be
    // relied on to tell.
    const bool composing = m_marked_range.has_value();
    pause_blink_cursor(cx);
    std::string normalized;
    // Undo and redo must put back exactly what was recorded, so a replay skips the clean-up.
    // Unlike normalize_input, this branch keeps line breaks, which are ordinary text in these
    // modes.
    if (!m_replaying_history && m_mask_pattern.is_number()) {
      normalized = normalize_number_input(std::string(text));
      text = normalized;
    }
    const ByteRange target = target_range(utf16_range);

    if constexpr (is_editor_mode<M>) {
      // A closer typed right before the same closer steps over it.
      const bool at_caret = target.start == target.end && target.start == before.head();
      // Only plain typing at one bare caret may step over a closer. A composition, a program edit,
      // a second cursor or a selection must really insert its text.
      if (at_caret && !composing && !m_programmatic_input && m_selections.size() == 1 && before.is_empty()) {
        // Stepping over moves the caret and returns: the text stays as it is, no edit is pushed to
        // the history and no completions are asked for.
        if (std::optional<std::size_t> to = skip_over_target(m_text, m_layout_mode, target.start, text)) {
          collapse_to(*to);
          update_preferred_column();
          cx.notify();
          return;
        }
      }
    }

    // An explicit range or a composition names a single place, so only input without either is
    // repeated at every cursor.
    if (!utf16_range && !composing && m_selections.size() > 1) {
      // Overlapping selections would give overlapping edits, in which the same text is replaced
      // twice.
      m_selections.merge_overlapping();
      std::vector<Replacement> edits;
      edits.reserve(m_selections.size());
      bool selected = false;
      for (const CursorSelection& selection : m_selections) {
        edits.push_back({{selection.start, selection.end}, text});
        selected = selected || !selection.is_empty();
      }
      // The list of selections need not be in document order, so the edits are sorted by where
      // they start before they are handed over as one batch.
      std::ranges::stable_sort(edits, {}, [](const Replacement& e) { return e.range.start; });
      // A hint decides if there is one. Otherwise the edit counts as typing only when the text is
      // non-empty, has no line break and every selection is a bare caret: "a" typed at three
      // carets is Typing, but with a word selected at one of them it is Other.
      const EditKind kind =
          hint.value_or(text.empty() || contains_line_break(text) || selected ? EditKind::Other : EditKind::Typing);
      // The transaction holds the edits at all cursors together as one undo step. The kind is set
      // as a hint again because the hint of this call was already taken at the top.
      m_history.begin_transaction(kind);
      m_history.set_kind_hint(kind);
      replace_text_in_ranges(std::move(edits), window, cx);
      m_history.commit_transaction();
    } else {
      // Editing an explicit range gives up all cursors but the primary one.
      if (utf16_range)
        m_selections = Selections({m_selections.primary()});
      // The hint was taken from the history at the start, so it is put back for the edit that
      // follows.
      if (hint)
        m_history.set_kind_hint(hint);
      // When auto_close returns true it has already inserted the typed text along with its closer;
      // a second replacement would insert the text twice.
      if (!auto_close(target, text, before, window, cx))
        replace_text_in_ranges({{target, text}}, window, cx);
    }
    // The commit ends the composition's undo step.
    if (composing)
      m_history.commit_transaction();
    // Typing at one cursor or at several asks for completions alike.
    if constexpr (is_editor_mode<M>) {
      // The target is in offsets of the text before the edit, and the text is what was typed,
      // without any closer added by auto_close.
      if (!m_programmatic_input)
        handle_completion_trigger(target, text, window, cx);
    }
  }
}

// Inserts an opener and its closer together and leaves the caret between them. When it returns
// false it has changed nothing, which lets the caller go on with the plain replacement.
template <class M>
bool InputBaseState<M>::auto_close(ByteRange target, std::string_view typed, const CursorSelection& before,
                                   Window& window, Cx& cx) {
  const CodeEditorLayout* editor = m_layout_mode.code_editor();
  // The target must be the primary caret itself: an explicit range somewhere else is an edit, not
  // typing, and gets no closer.
  if (!editor || !editor->auto_close || m_marked_range || m_programmatic_input || m_selections.size() != 1 ||
      !before.is_empty() || target.start != target.end || target.start != before.head())
    return false;
  // Exactly one character may open a pair. "(" has length 1 and size 1 and goes on, while "()" has
  // size 2 against a first character of length 1 and is declined. The empty test must come first,
  // since typed[0] is read next.
  if (typed.empty() || utf8_length(static_cast<unsigned char>(typed[0])) != typed.size())
    return false;
  // A text area asks no syntax: every place counts as code.
  std::optional<AutoCloseTarget> pair = auto_close_target(
      m_text, m_layout_mode, target.start, typed, is_editor_mode<M> ? PairContext::Layout : PairContext::AlwaysCode);
  if (!pair)
    return false;

  // Opener and closer go in as a single replacement, so the text never holds the one without the
  // other.
  std::string inserted(typed);
  inserted += pair->close;
  replace_text_in_ranges({{target, inserted}}, window, cx);
  // With "(" typed at 10 and ")" as its closer, bytes 10 to 12 are inserted, the caret is 11 and
  // the closer is tracked as 11 to 12. The opener's range begins at open_start, which may differ
  // from where this character was typed.
  const std::size_t caret = target.start + typed.size();
  m_layout_mode.track_auto_closed_pair({pair->open_start, caret}, {caret, caret + pair->close.size()});
  // The pair is tracked only after the replacement, so the history has to be told of the new set
  // separately.
  m_history.record_auto_closed_pairs_after(m_layout_mode.auto_closed_pairs());
  collapse_to(caret);
  update_preferred_column();
  // This must follow collapse_to, because it stores the current selection as the one after the
  // edit: the caret between the pair.
  m_history.record_selections({before}, m_selections.list());
  return true;
}

// ---------------------------------------------------------------------------
// The single-line edit

template <class M>
void InputBaseState<M>::replace_in_line(std::optional<Utf16Range> utf16_range, std::string_view text,
                                        std::optional<EditKind> hint, Window& window, Cx& cx) {
  // The selection and the composing flag are both read before the edit, which resets the marked
  // range and moves the caret further down.
  const CursorSelection before = m_selections.primary();
  const bool composing = m_marked_range.has_value();
  pause_blink_cursor(cx);
  // The text may view this string from here to the last use of inserted, so it must not be
  // narrowed to the block below.
  std::string normalized;
  if (!m_replaying_history)
    text = normalize_input(text, normalized);
  const ByteRange range = target_range(utf16_range);

  // The old text serves several uses: to go back if the value is refused, and to describe the edit
  // to the history, the folds and the highlighter.
  const Rope old = m_text;
  input::replace(m_text, range, text);
  std::size_t caret = std::min(range.start + text.size(), m_text.len());

  // A value the input refuses is dropped unless the old one was refused
  // too: an input that holds an invalid value can still be mended.
  if (!m_replaying_history && !m_inserting_token && m_text.len() > 0) {
    // The edit is made first because the rules judge the whole value, not the typed part. With a
    // callback that takes only digits, "x" typed into "12" is refused, but "3" typed into "1x2" is
    // kept, since the old value failed too. The mask is applied only after this test.
    if (!is_valid_input(m_text.to_string(), cx) && (old.len() == 0 || is_valid_input(old.to_string(), cx))) {
      m_text = old;
      return;
    }
  }

  bool rewritten = false;
  std::string masked;
  // Text that is being replayed was recorded after masking, so it is not masked again.
  if (!m_replaying_history && has_real_mask(m_mask_pattern)) {
    const std::string unmasked = m_text.to_string();
    masked = std::string(m_mask_pattern.mask(unmasked).view());
    if (masked != unmasked) {
      m_text = Rope(masked);
      // The caret moves by the typed length plus whatever the mask added. If "3" typed at 2 turns
      // "123" into "123-", the shift is 1 + 4 - 3 = 2 and the caret goes to 4. The sum is signed
      // because a mask that drops characters can take it below zero, in which case the caret stays
      // at range.start.
      const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(text.size() + masked.size()) -
                                   static_cast<std::ptrdiff_t>(unmasked.size());
      caret = std::min(range.start + static_cast<std::size_t>(std::max<std::ptrdiff_t>(shift, 0)), masked.size());
      rewritten = true;
    }
  }

  // A rewritten value is one step from the whole old value to the new one.
  const ByteRange changed = rewritten ? ByteRange{0, old.len()} : range;
  // From here on, changed and inserted describe the edit that really took place. The history, the
  // folds, the display map and the highlighter all get this same pair, with changed in offsets of
  // the old text.
  const std::string_view inserted = rewritten ? std::string_view(masked) : text;
  // After a rewrite the inserted text is the whole value, so its end need not be where the caret
  // belongs; the caret is therefore passed along explicitly.
  if (rewritten)
    (void)push_history(old, changed, inserted, EditKind::Other, before, caret_at(caret, before.id));
  else
    (void)push_history(old, changed, inserted, hint, before, std::nullopt);
  m_display_map.adjust_folds_for_edit(old, changed, inserted);
  m_display_map.on_text_changed(m_text, changed, Rope(inserted), cx.app());
  update_highlighter({changed, old, m_text, inserted, true}, window, cx);
  if (DiagnosticSet* diagnostics = m_layout_mode.diagnostics())
    diagnostics->reset(m_text);

  // The text is final by now, which matters because collapse_to clamps against it.
  collapse_to(caret);
  m_marked_range.reset();
  // This edit was the commit of a composition: the selections are recorded first, then the step
  // that replace_and_mark_text_in_range opened is closed.
  if (composing) {
    m_history.record_selections({before}, {m_selections.primary()});
    m_history.commit_transaction();
  }
  update_preferred_column();
  // Matches found in the old text have offsets that no longer fit, so an active search runs again.
  if (m_search.active())
    SearchMatcher::update(m_search, m_text);
  hide_touch_selection();
  // set_value turns this event off while it loads a value. The redraw request below is made either
  // way.
  if (m_emit_changes)
    cx.emit(InputEvent::changed());
  cx.notify();
}

// ---------------------------------------------------------------------------
// Composition

template <class M>
void InputBaseState<M>::replace_and_mark_text_in_range(std::optional<Utf16Range> utf16_range, std::string_view text,
                                                       std::optional<Utf16Range> selected, Window& window, Cx& cx) {
  // Taken before the refusal below, so that a hint meant for this call cannot pass to a later
  // edit.
  const std::optional<EditKind> hint = m_history.take_kind_hint();
  if (m_disabled || m_readonly)
    return;
  std::string repaired;
  text = repaired_utf8(text, repaired);
  const CursorSelection before = m_selections.primary();
  // The whole composition, up to its commit, is one undo step.
  const bool starting = !m_marked_range;
  // Only the first update opens the transaction, and later ones fall into it. It is closed by a
  // commit through replace_text_in_range, by unmark_text, or by an update with empty text.
  if (starting) {
    m_history.set_merge_blocked(true);
    m_history.begin_transaction(EditKind::Other);
  }
  // A composition happens at one place, so all other cursors are dropped.
  m_selections = Selections({m_selections.primary()});
  reset_language_features();

  std::string normalized;
  if (!m_replaying_history) {
    // The text gets the same clean-up as typed text, and gets it before any length is measured,
    // since the marked range and the offsets below are counted on the cleaned text.
    if constexpr (std::is_same_v<M, InputMode>) {
      text = normalize_input(text, normalized);
    } else if (m_mask_pattern.is_number()) {
      normalized = normalize_number_input(std::string(text));
      text = normalized;
    }
  }
  // Without an explicit range, a later update targets the marked range, so each update replaces
  // the composed text of the one before it.
  const ByteRange target = target_range(utf16_range);

  // A copy from before the adjustment, recorded with the edit so that the history knows the pairs
  // on both sides of it.
  const AutoClosedPairs pairs_before = m_layout_mode.auto_closed_pairs();
  const Rope old = m_text;
  // Pairs move by the change in length: three bytes in place of two shift by +1, and a shorter
  // text gives a negative shift, hence the signed casts.
  if (AutoClosedPairs* pairs = m_layout_mode.mutable_auto_closed_pairs())
    pairs->adjust(target, static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(target.end - target.start));
  input::replace(m_text, target, text);

  // The same rule as in replace_in_line: an invalid value is turned down only if the old one was
  // empty or valid.
  if constexpr (std::is_same_v<M, InputMode>) {
    if (!m_replaying_history && !m_inserting_token && m_text.len() > 0 && !is_valid_input(m_text.to_string(), cx) &&
        (old.len() == 0 || is_valid_input(old.to_string(), cx))) {
      m_text = old;
      // A first update that is refused has set no marked range, so unmark_text would return early
      // and never close the step opened above.
      if (starting)
        m_history.commit_transaction();
      return;
    }
  }

  // Decorations are moved with the range in the old text and the length of the new one.
  if constexpr (is_editor_mode<M>) {
    m_extras.text_decorations.adjust_for_edit(target, text.size());
    m_extras.range_decorations.adjust_for_edit(target, text.size());
  }
  if (DiagnosticSet* diagnostics = m_layout_mode.diagnostics())
    diagnostics->reset(m_text);
  m_display_map.adjust_folds_for_edit(old, target, text);
  m_display_map.on_text_changed(m_text, target, Rope(text), cx.app());
  update_highlighter({target, old, m_text, text, true}, window, cx);
  // A composition edits the text as typing does: the blocks around it follow.
  merge_fold_candidates_for_edit(target.start, text.size());
  refresh_language_features(window, cx);

  // Empty text means the composition was withdrawn. The replacement above has already deleted what
  // was marked, so only a caret at its start remains.
  if (text.empty()) {
    collapse_to(target.start);
    m_marked_range.reset();
  } else {
    m_marked_range = ByteRange{target.start, target.start + text.size()};
    // With no selection given, the caret goes to the end of the composed text. A given one counts
    // UTF-16 units from the start of that text, not of the document: for two three-byte characters
    // at byte 10, a selection of 1 to 1 becomes byte 3 and the caret lands at 13.
    std::size_t from = text.size();
    std::size_t to = text.size();
    if (selected) {
      from = utf16_to_byte(text, selected->start);
      to = utf16_to_byte(text, selected->end);
    }
    const ByteRange inner = normalize_token_range(target.start + from, target.start + to);
    CursorSelection& primary = m_selections.primary();
    primary.start = inner.start;
    primary.end = inner.end;
  }
  // The row count is read after the display map has taken in the new text, so it reflects the
  // edit.
  if constexpr (!std::is_same_v<M, InputMode>)
    m_layout_mode.set_rows(m_display_map.display_row_count());

  // Selections and pairs are added to the step just pushed, so they are recorded only when
  // push_history reports that there is one.
  if (push_history(old, target, text, hint, before, m_selections.primary())) {
    m_history.record_selections({before}, {m_selections.primary()});
    m_history.record_auto_closed_pairs(pairs_before, m_layout_mode.auto_closed_pairs());
  }
  // Closing comes after the push, so that the deletion of the composed text still belongs to the
  // composition's own step.
  if (text.empty())
    m_history.commit_transaction();
  cx.notify();
}

// The composed text stays as it stands; only the mark is lifted and the undo step closed.
template <class M>
void InputBaseState<M>::unmark_text(Window&, Cx& cx) {
  // Without a composition there is no step of its own to close.
  if (!m_marked_range)
    return;
  m_marked_range.reset();
  m_history.commit_transaction();
  cx.notify();
}

// ---------------------------------------------------------------------------
// Pastes

template <class M>
void InputBaseState<M>::paste(const fendrel::ClipboardItem& item, Window& window, Cx& cx) {
  // The text goes in as if it had been typed, with the typing aids on and no kind hint, which sets
  // this apart from insert_clipboard. An item without text does nothing.
  if (std::optional<std::string> text = item.text())
    replace_text_in_range(std::nullopt, *text, window, cx);
}

// Inserts clipboard text as a step of its own kind, without typing aids. In the multi-line modes,
// a text with as many lines as there are cursors is dealt out one line to each.
template <class M>
void InputBaseState<M>::insert_clipboard(const fendrel::ClipboardItem& item, Window& window, Cx& cx) {
  std::optional<std::string> text = item.text();
  if (!text || text->empty())
    return;
  std::string repaired;
  const std::string_view pasted = repaired_utf8(*text, repaired);
  m_history.set_kind_hint(EditKind::Other);
  if constexpr (std::is_same_v<M, InputMode>) {
    // Only newlines are dropped here; carriage returns go when replace_in_line runs
    // normalize_input.
    std::string joined;
    joined.reserve(pasted.size());
    for (char c : pasted) {
      if (c != '\n')
        joined.push_back(c);
    }
    m_programmatic_input = true;
    replace_text_in_range(std::nullopt, joined, window, cx);
    m_programmatic_input = false;
  } else {
    // Merging may lower the number of cursors, and that number decides below whether the lines are
    // dealt out, so it has to come first.
    if (m_selections.size() > 1)
      m_selections.merge_overlapping();
    // The pieces are views into the pasted text. The rest after the last newline is always added,
    // even when empty, so "a\nb\n" gives three pieces and not two.
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0;;) {
      const std::size_t line_end = pasted.find('\n', at);
      if (line_end == std::string_view::npos) {
        pieces.push_back(pasted.substr(at));
        break;
      }
      pieces.push_back(pasted.substr(at, line_end - at));
      at = line_end + 1;
    }
    // With three carets, "x\ny\nz" puts one letter at each. If the counts differ, the whole text
    // goes to every cursor through replace_text_in_range.
    if (m_selections.size() >= 2 && pieces.size() == m_selections.size()) {
      std::vector<CursorSelection> ordered = m_selections.list();
      // Sorting gives the first line to the topmost cursor, whatever the order of the cursors in
      // the list.
      std::ranges::stable_sort(ordered, {}, &CursorSelection::start);
      std::vector<Replacement> edits;
      edits.reserve(ordered.size());
      for (std::size_t i = 0; i < ordered.size(); ++i)
        edits.push_back({{ordered[i].start, ordered[i].end}, pieces[i]});
      replace_text_in_ranges(std::move(edits), window, cx);
    } else {
      // The flag keeps a pasted bracket from stepping over a closer, gaining one of its own or
      // asking for completions. It must be cleared again before the next typed character.
      m_programmatic_input = true;
      replace_text_in_range(std::nullopt, pasted, window, cx);
      m_programmatic_input = false;
    }
  }
  scroll_to_with_padding(primary_cursor(), ScrollRule::Either, false, cx);
}

// ---------------------------------------------------------------------------
// Program edits

template <class M>
void InputBaseState<M>::replace_text_in_range_silent(std::optional<Utf16Range> utf16_range, std::string_view text,
                                                     Window& window, Cx& cx) {
  // The flag turns off the typing aids and the completions, not the change event: that one depends
  // on m_emit_changes, so a single-line input still sends it.
  m_programmatic_input = true;
  replace_text_in_range(utf16_range, text, window, cx);
  m_programmatic_input = false;
}

// All the setters below run inside with_edits_allowed, because replace_text_in_range returns early
// for a disabled or read-only input.
template <class M>
void InputBaseState<M>::replace_text(std::string_view text, Window& window, Cx& cx) {
  with_edits_allowed([&] {
    // The hint is set right before the edit because the next call into replace_text_in_range takes
    // it away.
    m_history.set_kind_hint(EditKind::Other);
    replace_text_in_range_silent(Utf16Range{0, m_text.utf16_len()}, text, window, cx);
    // The whole text is new, so nothing the highlighter holds for the old one can be carried over.
    if (CodeEditorLayout* editor = m_layout_mode.code_editor())
      editor->highlighter->borrow_mut()->reset();
    cx.notify();
  });
}

// The text goes in at the primary cursor as an empty range, so a selection there is not
// overwritten. Compare replace, which passes no range and so overwrites the composition or the
// selections.
template <class M>
void InputBaseState<M>::insert(std::string_view text, Window& window, Cx& cx) {
  with_edits_allowed([&] {
    m_history.set_kind_hint(EditKind::Other);
    const std::size_t at = primary_cursor();
    replace_text_in_range_silent(input::range_to_utf16(m_text, {at, at}), text, window, cx);
    collapse_to(m_selections.primary().end);
  });
}

template <class M>
void InputBaseState<M>::replace(std::string_view text, Window& window, Cx& cx) {
  with_edits_allowed([&] {
    m_history.set_kind_hint(EditKind::Other);
    replace_text_in_range_silent(std::nullopt, text, window, cx);
    // Only the primary selection is collapsed to its end; other cursors are left where the edit
    // put them.
    CursorSelection& primary = m_selections.primary();
    primary.start = primary.end = normalize_token_range(primary.end, primary.end).start;
    primary.reversed = false;
  });
}

template <class M>
void InputBaseState<M>::set_value(const InputContent& content, Window& window, Cx& cx) {
  std::string repaired;
  const std::string_view value = repaired_utf8(content.text.view(), repaired);
  // The tokens belong to the old text and are dropped before it is replaced; those of the new
  // content are installed after.
  m_token_store.reset();
  // Any open step, such as that of a composition, is closed before recording is suspended.
  // Recording and change events are both off during the load and come back on below, so an early
  // return must not be added in between.
  m_history.close_transactions();
  m_history.set_suspended(true);
  m_emit_changes = false;
  replace_text(value, window, cx);
  // A text that had to be repaired, or that the input changed on the way
  // in, no longer matches the spans: install_tokens drops them.
  if constexpr (!is_editor_mode<M>)
    install_tokens(content, cx);
  m_history.set_suspended(false);
  m_emit_changes = true;

  // A single line puts the caret after the value, ready for more typing; the other modes start at
  // the top.
  collapse_to(std::is_same_v<M, InputMode> ? m_text.len() : 0);
  if constexpr (is_editor_mode<M>) {
    m_needs_full_refresh = true;
    reset_language_features();
  }
  m_scroll_handle.set_offset({});
  if constexpr (std::is_same_v<M, InputMode>)
    m_pending_scroll_offset = fendrel::Point<fendrel::Pixels>{};
  // Cleared last, so that undo cannot lead back to a text from before the new value.
  m_history.clear();
  cx.notify();
}

// Unlike set_value, this neither suspends nor clears the history, so emptying the input is an edit
// like any other there.
template <class M>
void InputBaseState<M>::clean(Window& window, Cx& cx) {
  with_edits_allowed([&] {
    m_history.set_kind_hint(EditKind::Other);
    replace_text_in_range_silent(Utf16Range{0, m_text.utf16_len()}, "", window, cx);
    reset_highlighter(cx);
  });
  CursorSelection& primary = m_selections.primary();
  primary.start = primary.end = 0;
  scroll_to_with_padding(0, ScrollRule::Either, false, cx);
}

// Places the caret and scrolls as set_value does, but keeps the history and leaves change events
// on.
template <class M>
void InputBaseState<M>::replace_all(std::string text, Window& window, Cx& cx) {
  with_edits_allowed([&] {
    m_history.set_kind_hint(EditKind::Other);
    replace_text_in_range_silent(Utf16Range{0, m_text.utf16_len()}, text, window, cx);
    reset_highlighter(cx);
  });
  if constexpr (std::is_same_v<M, InputMode>) {
    collapse_to(m_text.len());
  } else {
    collapse_to(0);
  }
  if constexpr (is_editor_mode<M>) {
    m_language_refresh_pending = true;
    reset_language_features();
  }
  m_scroll_handle.set_offset({});
  if constexpr (std::is_same_v<M, InputMode>)
    m_pending_scroll_offset = fendrel::Point<fendrel::Pixels>{};
  cx.notify();
}

// ---------------------------------------------------------------------------
// Indentation and pairs

template <class M>
bool InputBaseState<M>::apply_indent(bool outdent, bool block, Window& window, Cx& cx) {
  // A single line takes no indentation: Tab moves the focus there.
  if constexpr (std::is_same_v<M, InputMode>)
    return false;
  // False tells the caller that nothing was handled here. A layout without a tab size takes no
  // indentation at all.
  const std::optional<TabSize> tab = m_layout_mode.tab_size();
  if (m_disabled || m_readonly || !tab)
    return false;
  // The selections are saved before the edits shift them, to be recorded as the state to return
  // to.
  const std::vector<CursorSelection> before = m_selections.list();
  IndentPlan plan = plan_indent(m_text, m_selections, indent_unit(*tab), outdent, block);
  // Nothing to change still returns true: the request was handled, it just had no effect.
  if (plan.edits.empty())
    return true;
  std::vector<Replacement> edits;
  edits.reserve(plan.edits.size());
  for (const auto& [range, text] : plan.edits)
    edits.push_back({range, text});
  // One transaction ties the edits on all lines and the selections after them into a single undo
  // step.
  m_history.begin_transaction(EditKind::Other);
  replace_text_in_ranges(std::move(edits), window, cx);
  // The planned selections are meant for the text after the edits, so they may be set only now.
  m_selections = Selections(std::move(plan.selections));
  m_history.record_selections(before, m_selections.list());
  m_history.commit_transaction();
  scroll_to_with_padding(primary_cursor(), ScrollRule::Either, false, cx);
  cx.notify();
  return true;
}

template <class M>
std::string InputBaseState<M>::indent_of_next_line_at(std::size_t offset) const {
  offset = std::min(offset, m_text.len());
  // The line the caret stands on as drawn: with soft wrap, its display row.
  const bool affinity = offset == primary_cursor() && m_cursor_affinity;
  return input::indent_of_next_line_at(m_text, m_layout_mode, offset, start_of_line_at(offset, affinity),
                                       end_of_line_at(offset, affinity));
}

// A layout without a language configuration has no brackets to compare, so the answer is then
// false.
template <class M>
bool InputBaseState<M>::is_between_brackets(std::size_t offset) const {
  const std::shared_ptr<const LanguageConfig> config = m_layout_mode.language_config();
  return config && input::is_between_brackets(m_text, *config, std::min(offset, m_text.len()));
}

// The pair context is chosen as in auto_close, so both judge a place by the same rule: the editor
// by its layout, the other modes as code throughout.
template <class M>
std::optional<ByteRange> InputBaseState<M>::pair_deletion_range(std::size_t caret) const {
  return input::pair_deletion_range(m_text, m_layout_mode, std::min(caret, m_text.len()),
                                    is_editor_mode<M> ? PairContext::Layout : PairContext::AlwaysCode);
}

// ---------------------------------------------------------------------------
// Builders

template <class M>
InputBaseState<M> InputBaseState<M>::default_value(std::string_view text, App& app) && {
  // The text is stored directly and not through the edit path: no undo step, no change event, no
  // validation and no mask pattern. Repair and number clean-up are the only changes made to it.
  std::string storage;
  text = repaired_utf8(text, storage);
  std::string value(text);
  if (m_mask_pattern.is_number())
    value = normalize_number_input(std::move(value));
  // The old text is kept for its length alone, so that the display map can be told that all of it
  // was replaced.
  const Rope old = std::exchange(m_text, Rope(value));
  // The display map measures the new lines now, so that the first paint
  // wraps the text it shows.
  m_display_map.on_text_changed(m_text, {0, old.len()}, m_text, app);
  // The selection may come from a longer text, so its end is cut to the new length.
  collapse_to(std::min(m_selections.primary().end, m_text.len()));
  if (DiagnosticSet* diagnostics = m_layout_mode.diagnostics())
    diagnostics->reset(m_text);
  if constexpr (is_editor_mode<M>)
    m_needs_full_refresh = true;
  // The builder is called on an rvalue and moves the whole state out, so the object it was called
  // on must not be used afterwards.
  return std::move(*this);
}

template <class M>
InputBaseState<M> InputBaseState<M>::placeholder(fendrel::SharedString text) && {
  m_placeholder = std::move(text);
  return std::move(*this);
}

// The members of this file, for each mode.
#define FENDREL_BASE_TEXT_ENTRY_MEMBERS(M)                                                                      \
  template bool InputBaseState<M>::is_valid_input(std::string_view, App&) const;                                \
  template base::Result<void> InputBaseState<M>::set_pattern(std::string_view);                                 \
  template std::string_view InputBaseState<M>::normalize_input(std::string_view, std::string&) const;           \
  template bool InputBaseState<M>::is_escaped_at(std::size_t) const;                                            \
  template InputPresentation InputBaseState<M>::presentation() const;                                           \
  template ByteRange InputBaseState<M>::target_range(std::optional<Utf16Range>) const;                          \
  template void InputBaseState<M>::collapse_to(std::size_t);                                                    \
  template void InputBaseState<M>::replace_text_in_range(std::optional<Utf16Range>, std::string_view, Window&,  \
                                                          InputBaseState<M>::Cx&);                              \
  template bool InputBaseState<M>::auto_close(ByteRange, std::string_view, const CursorSelection&, Window&,     \
                                              InputBaseState<M>::Cx&);                                          \
  template void InputBaseState<M>::replace_in_line(std::optional<Utf16Range>, std::string_view,                 \
                                                   std::optional<EditKind>, Window&, InputBaseState<M>::Cx&);   \
  template void InputBaseState<M>::replace_and_mark_text_in_range(                                              \
      std::optional<Utf16Range>, std::string_view, std::optional<Utf16Range>, Window&, InputBaseState<M>::Cx&); \
  template void InputBaseState<M>::unmark_text(Window&, InputBaseState<M>::Cx&);                                \
  template void InputBaseState<M>::paste(const fendrel::ClipboardItem&, Window&, InputBaseState<M>::Cx&);       \
  template void InputBaseState<M>::insert_clipboard(const fendrel::ClipboardItem&, Window&,                     \
                                                    InputBaseState<M>::Cx&);                                    \
  template void InputBaseState<M>::replace_text_in_range_silent(std::optional<Utf16Range>, std::string_view,    \
                                                                Window&, InputBaseState<M>::Cx&);               \
  template void InputBaseState<M>::replace_text(std::string_view, Window&, InputBaseState<M>::Cx&);             \
  template void InputBaseState<M>::insert(std::string_view, Window&, InputBaseState<M>::Cx&);                   \
  template void InputBaseState<M>::replace(std::string_view, Window&, InputBaseState<M>::Cx&);                  \
  template void InputBaseState<M>::set_value(const InputContent&, Window&, InputBaseState<M>::Cx&);             \
  template void InputBaseState<M>::clean(Window&, InputBaseState<M>::Cx&);                                      \
  template void InputBaseState<M>::replace_all(std::string, Window&, InputBaseState<M>::Cx&);                   \
  template bool InputBaseState<M>::apply_indent(bool, bool, Window&, InputBaseState<M>::Cx&);                   \
  template std::string InputBaseState<M>::indent_of_next_line_at(std::size_t) const;                            \
  template bool InputBaseState<M>::is_between_brackets(std::size_t) const;                                      \
  template std::optional<ByteRange> InputBaseState<M>::pair_deletion_range(std::size_t) const;                  \
  template InputBaseState<M> InputBaseState<M>::default_value(std::string_view, App&) &&;                       \
  template InputBaseState<M> InputBaseState<M>::placeholder(fendrel::SharedString) &&;

// The templates are defined in this source file, so other sources can link only to the
// instantiations made here. A new member has to be added to the macro, and a new mode needs its
// own line, or their use elsewhere fails at link time.
FENDREL_BASE_TEXT_ENTRY_MEMBERS(InputMode)
FENDREL_BASE_TEXT_ENTRY_MEMBERS(TextareaMode)
FENDREL_BASE_TEXT_ENTRY_MEMBERS(EditorMode)

#undef FENDREL_BASE_TEXT_ENTRY_MEMBERS

}  // namespace fendrel_base::input

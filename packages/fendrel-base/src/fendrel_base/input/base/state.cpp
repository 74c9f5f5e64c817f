// The input state: construction, the edit pipeline, the history step and
// its replay, and the token operations (state.h).
#include "fendrel_base/input/base/state.h"

#include <algorithm>
#include <utility>

#include "base/json/writer.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/text.h"
#include "fendrel/util/log.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/rope_ext.h"
#include "fendrel_base/input/base/state_helpers.h"

namespace fendrel_base::input {

using fendrel::App;
using fendrel::ByteRange;
using fendrel::Window;

using state_detail::caret_at;
using state_detail::clipped;
using state_detail::has_real_mask;

using state_detail::update_blink;

// ---------------------------------------------------------------------------
// Construction

template <class M>
InputBaseState<M>::InputBaseState(Window& window, Cx& cx)
    : m_focus_handle(fendrel::FocusHandle(cx.app().focus_handles()).tab_stop(true)),
      m_display_map(fendrel::text_run_for(window.text_style(), 0).font, std::nullopt, window.rem_size()),
      m_blink_cursor(cx.app().template new_entity<BlinkCursor>([](fendrel::Context<BlinkCursor>&) { return BlinkCursor(); })),
      m_window_handle(window.handle()) {
  // Every keystroke while this input holds the focus keeps its caret solid.
  m_subscriptions.push_back(cx.app().intercept_keystrokes(
      [weak = m_blink_cursor.downgrade(), id = m_focus_handle.id()](const fendrel::KeystrokeEvent&, Window& w, App& app) {
        // The interceptor also runs for keystrokes meant for other inputs, so the focus id filters
        // them. It holds the blink cursor weakly and does not keep it alive.
        if (w.focused() == id) {
          if (std::optional<fendrel::Entity<BlinkCursor>> blink = weak.upgrade())
            update_blink(app, *blink, &BlinkCursor::pause);
        }
        return true;
      }));
  // The caret's phase lives in its own entity, so its changes must be passed on for the input to
  // repaint.
  m_subscriptions.push_back(
      cx.observe(m_blink_cursor, [](Self&, fendrel::Entity<BlinkCursor>, Cx& input_cx) { input_cx.notify(); }));

  subscribe_window(window, cx);

  // An editor has its code editor layout from the start, so language() finds one to write the name
  // into.
  if constexpr (is_editor_mode<M>)
    m_layout_mode = LayoutMode::code_editor(EditorLanguage::make(fendrel::SharedString(), cx.app()));
}

// The window's activation and the input's focus and blur in `window`; the
// new three replace (and so cancel) the ones made for another window.
template <class M>
void InputBaseState<M>::subscribe_window(Window& window, Cx& cx) {
  m_window_handle = window.handle();
  std::vector<fendrel::Subscription> made;
  made.push_back(cx.observe_window_activation(window, [](Self& self, Window& w, Cx& input_cx) {
    // A window may hold several inputs that all observe its activation; only the focused one
    // starts its caret.
    if (w.is_window_active() && w.focused() == self.m_focus_handle.id())
      update_blink(input_cx.app(), self.m_blink_cursor, &BlinkCursor::start);
  }));
  made.push_back(
      cx.on_focus(m_focus_handle, window, [](Self& self, Window& w, Cx& input_cx) { self.on_focus(w, input_cx); }));
  made.push_back(
      cx.on_blur(m_focus_handle, window, [](Self& self, Window& w, Cx& input_cx) { self.on_blur(w, input_cx); }));
  // The new subscriptions are complete before the assignment drops the old ones.
  m_window_subscriptions = std::move(made);
  ++m_window_subscription_count;
}

template <class M>
InputBaseState<M> InputBaseState<M>::make(Window& window, Cx& cx) {
  return InputBaseState(window, cx);
}

// Moving is possible because no callback made in construction captures `this`: they hold an id or
// a weak handle, or receive the state as an argument.
template <class M>
InputBaseState<M>::InputBaseState(InputBaseState&&) noexcept = default;
template <class M>
InputBaseState<M>& InputBaseState<M>::operator=(InputBaseState&&) noexcept = default;

// The members go in declaration order reversed by default; the state's
// owned parts must go in the order the record lists them, extras first.
template <class M>
InputBaseState<M>::~InputBaseState() {
  m_extras = {};
  m_token_layout_cache.reset();
  m_token_store.reset();
  m_subscriptions.clear();
  m_window_subscriptions.clear();
}

// Changing the language empties the highlighter's slot but keeps the shared cell. The next
// update_highlighter finds the slot empty and has one made for the new name.
template <class M>
InputBaseState<M>& InputBaseState<M>::language(fendrel::SharedString name)
  requires is_editor_mode<M>
{
  if (CodeEditorLayout* editor = m_layout_mode.code_editor()) {
    editor->language->set_name(std::move(name));
    editor->highlighter->borrow_mut()->reset();
  }
  return *this;
}

template <class M>
void InputBaseState<M>::focus(Window& window, App& app) {
  window.focus(m_focus_handle);
  update_blink(app, m_blink_cursor, &BlinkCursor::start);
}

template <class M>
void InputBaseState<M>::pause_blink_cursor(App& app) {
  update_blink(app, m_blink_cursor, &BlinkCursor::pause);
}

// ---------------------------------------------------------------------------
// Settings

template <class M>
void InputBaseState<M>::set_disabled(bool on, Cx& cx) {
  // An unchanged value returns early and so causes no repaint.
  if (m_disabled == on)
    return;
  m_disabled = on;
  if constexpr (is_editor_mode<M>) {
    if (on)
      m_extras.close_menus();
  }
  cx.notify();
}

// Switching read-only off again does not bring replace mode back; a later open_search with a
// Replace request can.
template <class M>
void InputBaseState<M>::set_readonly(bool on, Cx& cx) {
  if (m_readonly == on)
    return;
  m_readonly = on;
  // A read-only text cannot take replacements.
  if (on)
    m_search.set_replace_mode(false);
  if constexpr (is_editor_mode<M>) {
    if (on)
      m_extras.close_menus();
  }
  cx.notify();
}

// ---------------------------------------------------------------------------
// Highlighter

template <class M>
void InputBaseState<M>::reset_highlighter(Cx& cx) {
  // Empties the slot only. With nothing in it, even an update_highlighter call that is not forced
  // goes on to make a highlighter.
  if (CodeEditorLayout* editor = m_layout_mode.code_editor())
    editor->highlighter->borrow_mut()->reset();
  cx.notify();
}

template <class M>
void InputBaseState<M>::apply_highlighter_fold_candidates(std::vector<FoldRange> candidates, Cx& cx)
  requires is_editor_mode<M>
{
  // Candidates that arrive while folding is off are dropped, though the input still repaints.
  if (m_layout_mode.folding()) {
    m_display_map.fold_map().set_candidates(std::move(candidates));
    // Rebuilds at once while folds remain, otherwise marks the next fold
    // for a rebuild.
    m_display_map.refresh_folds();
  }
  cx.notify();
}

// ---------------------------------------------------------------------------
// Language features

// The listeners hold the input weakly, as `Window::listener_for` does; they
// are written out because the element keeps its listeners const.
template <class M>
fendrel::Div InputBaseState<M>::register_actions(fendrel::Div element, const fendrel::Entity<Self>& input,
                                                 Window& window) {
  (void)window;
  if constexpr (is_editor_mode<M>) {
    return std::move(element)
        .template on_action<ToggleCodeActions>(
            [weak = input.downgrade()](const ToggleCodeActions& action, Window& w, App& app) {
              // An action that arrives after the input is gone finds nothing to upgrade and does
              // nothing.
              if (std::optional<fendrel::Entity<Self>> self = weak.upgrade())
                app.update_entity(*self, [&](Self& s, Cx& cx) { s.on_action_toggle_code_actions(action, w, cx); });
            })
        .template on_action<GoToDefinition>(
            [weak = input.downgrade()](const GoToDefinition& action, Window& w, App& app) {
              if (std::optional<fendrel::Entity<Self>> self = weak.upgrade())
                app.update_entity(*self, [&](Self& s, Cx& cx) { s.on_action_go_to_definition(action, w, cx); });
            });
  } else {
    (void)input;
    return element;
  }
}

template <class M>
void InputBaseState<M>::reset_language_features() {
  if constexpr (is_editor_mode<M>)
    m_extras.lsp.reset();
}

template <class M>
void InputBaseState<M>::refresh_language_features(Window& window, Cx& cx) {
  if constexpr (is_editor_mode<M>) {
    // The qualifier is needed: inside the class the plain name finds this member and hides the
    // free function that does the work.
    input::refresh_language_features(*this, window, cx);
  } else {
    (void)window;
    (void)cx;
  }
}

template <class M>
void InputBaseState<M>::on_action_go_to_definition(const GoToDefinition&, Window& window, Cx& cx)
  requires is_editor_mode<M>
{
  input::on_action_go_to_definition(*this, window, cx);
}

// ---------------------------------------------------------------------------
// The pipeline

template <class M>
void InputBaseState<M>::update_highlighter(const HighlighterUpdate& update, Window& window, Cx& cx) {
  if constexpr (is_editor_mode<M>) {
    CodeEditorLayout* editor = m_layout_mode.code_editor();
    if (!editor)
      return;
    // Without force this only fills an empty slot; a highlighter that is already there is left
    // alone. The edit pipeline forces the update, because its text has changed.
    if (!update.force && *editor->highlighter->borrow())
      return;
    // Makes a highlighter if the slot is empty. When none can be had, the update ends here.
    if (!ensure_highlighter(*editor->highlighter, editor->highlighter_factory.get(), editor->language->name()))
      return;
    const InputEdit edit = highlighter_edit(update);
    // The cell stays borrowed for the call: a highlighter never reaches back
    // into the input from inside it.
    std::shared_ptr<HighlighterCell> cell = editor->highlighter;
    // The copied pointer keeps the cell alive through the call, even if the layout lets go of it.
    // The borrow is declared after it and so is released first.
    auto slot = cell->borrow_mut();
    if (*slot)
      (*slot)->update(edit, update.after, editor->folding, window, cx);
  } else {
    (void)update;
    (void)window;
    (void)cx;
  }
}

// `start` and `inserted` describe a span of the text as it is now, after the edit. The highlighter
// must already have taken the edit, because its blocks are read here.
template <class M>
void InputBaseState<M>::merge_fold_candidates_for_edit(std::size_t start, std::size_t inserted) {
  if constexpr (is_editor_mode<M>) {
    CodeEditorLayout* editor = m_layout_mode.code_editor();
    if (!editor || !editor->folding)
      return;
    // The edit may have made or broken a block's first or last line: the
    // highlighter's blocks around the new text replace the candidates that
    // start on its lines.
    const std::size_t from = std::min(start, m_text.len());
    const std::size_t to = std::min(from + inserted, m_text.len());
    std::shared_ptr<HighlighterCell> cell = editor->highlighter;
    auto slot = cell->borrow_mut();
    if (!*slot)
      return;
    std::vector<FoldRange> fresh = (*slot)->fold_ranges_for_edit(from, to, m_text);
    // The last line the new text is on: text that ends with a line break
    // ends on the line of that break, not on the untouched line after it,
    // whose block the fresh ranges do not reach.
    const std::size_t last = to > from ? to - 1 : from;
    // Two bytes inserted at 10, the second a line break, give from 10 and to 12. `last` is then
    // 11, the break itself, and not 12 on the following line. After a pure deletion both lines are
    // the one at `from`.
    m_display_map.fold_map().merge_candidates_for_edit(m_text.line_of_offset(from), m_text.line_of_offset(last),
                                                       std::move(fresh));
  } else {
    (void)start;
    (void)inserted;
  }
}

// Applies a batch whose ranges all refer to the text before the first edit. Each edit updates the
// text, tokens, history, folds and wrapping in turn; the highlighter, search and cursors follow
// once the whole batch is known.
template <class M>
void InputBaseState<M>::replace_text_in_ranges(std::vector<Replacement> edits, Window& window, Cx& cx) {
  // Also the point where a disabled or read-only input refuses an edit: no text changes and no
  // event goes out. replace_token lifts both flags to get past it.
  if (edits.empty() || m_disabled || m_readonly)
    return;
  if constexpr (is_editor_mode<M>) {
    // Both menus close and their request goes; a typed change may open
    // the completion menu again afterwards, continuing the same word.
    m_extras.hide_menus();
    m_extras.menu_task = fendrel::Task<void>::ready();
    m_extras.inline_completion.clear();
    cx.notify();
  }

  for (Replacement& edit : edits) {
    // Clipping gives the token lookup offsets that lie in the text. With a token at 4..9, an edit
    // of 6..12 then widens to 4..12, and an insertion at 6 moves to 9.
    edit.range = clipped(m_text, edit.range);
    edit.range = normalize_token_range(edit.range.start, edit.range.end);
  }
  // From the end of the text towards its start, so that no replacement
  // moves a range still to be applied.
  std::ranges::stable_sort(edits, std::greater<>{}, [](const Replacement& e) { return e.range.start; });
  // Widening over tokens can make separate edits meet. With a token at 4..9, edits 2..5 and 7..12
  // become 2..9 and 4..12, which join as 2..12 with the text of the one that starts later. Of
  // edits with equal ranges the first is kept. The result is still ordered from the end, as the
  // loop below needs.
  if (m_token_store && !m_token_store->empty()) {
    std::vector<Replacement> merged;
    for (const Replacement& edit : edits) {
      if (!merged.empty()) {
        Replacement& kept = merged.back();
        if (kept.range == edit.range)
          continue;
        if (kept.range.start < edit.range.end) {
          kept.range = {std::min(kept.range.start, edit.range.start), std::max(kept.range.end, edit.range.end)};
          continue;
        }
      }
      merged.push_back(edit);
    }
    edits = std::move(merged);
  }

  // Taken once for the whole batch, so its edits are all recorded under the same kind.
  const std::optional<EditKind> kind = m_history.take_kind_hint();
  const CursorSelection first = m_selections.primary();
  std::vector<CursorSelection> earlier = m_selections.list();
  // Undoing a deletion brings back a caret rather than a selection. A selection of 4..5 is
  // remembered as a caret at 5 when deleting backward and at 4 when deleting forward.
  if (kind == EditKind::DeleteBackward || kind == EditKind::DeleteForward) {
    for (CursorSelection& selection : earlier) {
      const std::size_t at = kind == EditKind::DeleteBackward ? selection.end : selection.start;
      selection = caret_at(at, selection.id);
    }
  }
  // Several edits form one transaction, so a single undo takes them all back. Nothing between here
  // and the commit returns early, which would leave the transaction open.
  const bool several = edits.size() >= 2;
  if (several)
    m_history.begin_transaction(EditKind::Other);
  // Copied before the loop shifts the pairs, so that history can store them as they were beside
  // the new ones.
  const AutoClosedPairs pairs_before = m_layout_mode.auto_closed_pairs();

  bool recorded = false;
  // The batch's points cost a line lookup each: gathered only for a
  // highlighter that is there or can be made.
  bool batch_wanted = false;
  if constexpr (is_editor_mode<M>) {
    if (CodeEditorLayout* editor = m_layout_mode.code_editor())
      batch_wanted = several && (*editor->highlighter->borrow() ||
                                 (editor->highlighter_factory && *editor->highlighter_factory));
  }
  std::vector<HighlighterEdit> batch;
  // The text before a lone edit, from which find follows that edit alone.
  Rope single_before;
  for (const Replacement& edit : edits) {
    // History, folds and the highlighter all need the text as it was just before this edit, which
    // input::replace overwrites.
    const Rope before = m_text;
    if (!several)
      single_before = before;
    const ByteRange range = edit.range;
    // The length change is signed: "abc" over 4..6 gives +1, and deleting 4..6 gives -2. Unsigned
    // sizes would wrap on the deletion.
    if (AutoClosedPairs* pairs = m_layout_mode.mutable_auto_closed_pairs())
      pairs->adjust(range, static_cast<std::ptrdiff_t>(edit.text.size()) -
                               static_cast<std::ptrdiff_t>(range.end - range.start));
    input::replace(m_text, range, edit.text);
    if constexpr (is_editor_mode<M>) {
      // Decorations hold offsets into the text, so they must follow each edit.
      m_extras.text_decorations.adjust_for_edit(range, edit.text.size());
      m_extras.range_decorations.adjust_for_edit(range, edit.text.size());
    }
    // The call stands on the left of the || on purpose. On the right it would be skipped once one
    // edit was recorded, and the later ones would be missing from history and from the token
    // store.
    recorded = push_history(before, range, edit.text, kind, first, std::nullopt) || recorded;
    // Folds are adjusted with the old text at hand, before the display map moves on to the new
    // one.
    m_display_map.adjust_folds_for_edit(before, range, edit.text);
    m_display_map.on_text_changed(m_text, range, Rope(edit.text), cx.app());
    // A lone edit reaches the highlighter at once, and the fold candidates are then read from it.
    // Edits of a batch are only collected, each with the text it applied to.
    if (!several) {
      update_highlighter({range, before, m_text, edit.text, true}, window, cx);
      merge_fold_candidates_for_edit(range.start, edit.text.size());
    } else if (batch_wanted) {
      batch.push_back({highlighter_edit({range, before, m_text, edit.text, true}), before});
    }
  }
  if (several) {
    if constexpr (is_editor_mode<M>) {
      if (CodeEditorLayout* editor = m_layout_mode.code_editor()) {
        std::shared_ptr<HighlighterCell> cell = editor->highlighter;
        // The whole batch goes over in one call with the final text. Its entries are in the order
        // applied, from the end of the text to its start.
        if (ensure_highlighter(*cell, editor->highlighter_factory.get(), editor->language->name())) {
          auto slot = cell->borrow_mut();
          if (*slot)
            (*slot)->update_batch(batch, m_text, editor->folding, window, cx);
        }
      }
      // Every edited span's blocks, read from the updated highlighter: an
      // edit at several cursors may make or break a block's first line as
      // a lone one does. Each span in the new text lies after the length
      // changes of the edits before it.
      std::vector<const Replacement*> spans;
      for (const Replacement& edit : edits)
        spans.push_back(&edit);
      std::ranges::stable_sort(spans, {}, [](const Replacement* e) { return e->range.start; });
      // Replacing 2..3 by three bytes adds 2, so an edit that was at 10 starts at 12 in the final
      // text. The loop that applied the edits went backwards and had no need of this.
      std::ptrdiff_t shift = 0;
      for (const Replacement* edit : spans) {
        const std::ptrdiff_t start = static_cast<std::ptrdiff_t>(edit->range.start) + shift;
        merge_fold_candidates_for_edit(static_cast<std::size_t>(std::max<std::ptrdiff_t>(start, 0)),
                                       edit->text.size());
        shift += static_cast<std::ptrdiff_t>(edit->text.size()) -
                 static_cast<std::ptrdiff_t>(edit->range.end - edit->range.start);
      }
    }
    m_history.commit_transaction();
  }
  if (DiagnosticSet* diagnostics = m_layout_mode.diagnostics())
    diagnostics->reset(m_text);
  refresh_language_features(window, cx);

  // Matches are kept current only while find is active; open_search catches up on edits made in
  // between. A batch has no single previous text to follow, so the matcher is given just the new
  // one.
  if (m_search.active()) {
    if (several)
      SearchMatcher::update(m_search, m_text);
    else
      SearchMatcher::update(m_search, m_text, single_before, {edits.front().range, edits.front().text.size()});
  }

  // The new cursors: one caret after each applied replacement; a selection
  // that was exactly a replaced range keeps its id.
  std::vector<const Replacement*> ascending;
  for (const Replacement& edit : edits)
    ascending.push_back(&edit);
  std::ranges::stable_sort(ascending, {}, [](const Replacement* e) { return e->range.start; });
  std::vector<std::size_t> carets;
  std::ptrdiff_t sum = 0;
  // Each caret goes after its own text, moved by the edits before it. Three bytes over 2..3 put a
  // caret at 5 and shift the rest by 2, so one byte inserted at 10 leaves its caret at 13.
  for (const Replacement* edit : ascending) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(edit->range.start) + sum +
                              static_cast<std::ptrdiff_t>(edit->text.size());
    carets.push_back(std::min(static_cast<std::size_t>(std::max<std::ptrdiff_t>(at, 0)), m_text.len()));
    sum += static_cast<std::ptrdiff_t>(edit->text.size()) -
           static_cast<std::ptrdiff_t>(edit->range.end - edit->range.start);
  }
  // Marks the replacements whose caret has gone to an existing selection, so that two selections
  // never claim the same one.
  std::vector<bool> taken(ascending.size(), false);
  std::vector<CursorSelection> next;
  for (const CursorSelection& selection : m_selections) {
    for (std::size_t i = 0; i < ascending.size(); ++i) {
      // Compared with the clipped and widened ranges: a selection whose edit grew over a token
      // does not match, and its replacement gets a caret with a new id below. A selection that
      // matches no replacement is dropped.
      if (!taken[i] && ascending[i]->range == ByteRange{selection.start, selection.end}) {
        taken[i] = true;
        CursorSelection kept = selection;
        kept.start = kept.end = carets[i];
        kept.reversed = false;
        // The column was measured before the text changed.
        kept.preferred_column.reset();
        next.push_back(kept);
        break;
      }
    }
  }
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    if (!taken[i])
      next.push_back(caret_at(carets[i], static_cast<std::size_t>(m_next_selection_id++)));
  }
  m_selections = Selections(std::move(next));
  m_selections.merge_overlapping();

  // Left out when nothing was recorded, as during a replay, since there is no new entry for these
  // states to belong to. push_history notes just one cursor for a lone edit; this gives the full
  // lists, after merging.
  if (recorded) {
    m_history.record_auto_closed_pairs(pairs_before, m_layout_mode.auto_closed_pairs());
    m_history.record_selections(earlier, m_selections.list());
  }
  m_marked_range.reset();
  // Needs the new selections in place.
  update_preferred_column();
  // The handles belonged to text that is gone.
  hide_touch_selection();
  // The wrapped row count is read only after the display map has taken in the edits.
  m_layout_mode.set_rows(m_display_map.wrapper().line_tree().summary().wrap_rows);
  // replay_history switches this off while it restores tokens and sends a single event itself at
  // the end.
  if (m_emit_changes)
    cx.emit(InputEvent::changed());
  cx.notify();
}

template <class M>
fendrel::Utf16Range InputBaseState<M>::range_to_utf16(ByteRange range) const {
  return input::range_to_utf16(m_text, range);
}

template <class M>
ByteRange InputBaseState<M>::range_from_utf16(fendrel::Utf16Range range) const {
  return input::range_from_utf16(m_text, range);
}

// ---------------------------------------------------------------------------
// History

template <class M>
bool InputBaseState<M>::push_history(const Rope& before, ByteRange range, std::string_view inserted,
                                     std::optional<EditKind> kind, CursorSelection before_selection,
                                     std::optional<CursorSelection> after_selection) {
  // Counts each edit that arrives here, a replayed one included, even though that adds nothing to
  // history.
  ++m_edit_version;
  std::unique_ptr<TokenDelta> delta;
  // Comes before the suspended check, because token spans must follow the text even when the edit
  // is not recorded. A replay that involves tokens is the exception: replay_history puts the spans
  // back itself.
  if (!m_replaying_history) {
    // The exchange hands the token that replace_token left to this one edit, so no later edit can
    // pick it up.
    std::optional<InlineToken> pending = std::exchange(m_pending_token, std::nullopt);
    if (pending && !m_token_store)
      m_token_store = std::make_unique<InlineTokenStore>();
    if (m_token_store) {
      std::vector<InlineTokenSpan> placed;
      // The span is relative to the inserted text, not to the whole text, and the token takes up
      // all of it.
      if (pending)
        placed.push_back({*pending, {0, inserted.size()}});
      delta = m_token_store->replace(range, inserted.size(), placed);
    }
  }
  if (m_history.suspended())
    return false;

  // Clipped against the old text, since the state's own text has already changed and the removed
  // part can be read only from `before`.
  const ByteRange clip = clipped(before, range);
  std::string old_text = before.text_in(clip.start, clip.end);
  // Without a hint, only an insertion free of line breaks that replaces nothing counts as typing.
  // "a" inserted at 5 does; a line break there, or "a" over 5..6, is Other.
  if (!kind) {
    const bool plain = clip.start == clip.end && !inserted.empty() && old_text.empty() &&
                       inserted.find_first_of("\r\n") == std::string_view::npos;
    kind = plain ? EditKind::Typing : EditKind::Other;
  } else if (*kind == EditKind::DeleteBackward || *kind == EditKind::DeleteForward) {
    before_selection =
        caret_at(*kind == EditKind::DeleteBackward ? clip.end : clip.start, before_selection.id);
  }
  // Unless told otherwise, the caret ends after the new text: three bytes put in at 5 leave it at
  // 8.
  const CursorSelection after = after_selection.value_or(caret_at(clip.start + inserted.size(), 0));
  Change change(clip, std::move(old_text), {clip.start, clip.start + inserted.size()}, std::string(inserted));
  if (delta)
    change.token_delta = std::shared_ptr<const TokenDelta>(std::move(delta));
  // Read before recording. Inside an open transaction the selections are left to
  // replace_text_in_ranges, which records them for the whole batch.
  const std::size_t depth = m_history.depth();
  const bool recorded = m_history.record_transaction(std::move(change), *kind);
  if (recorded && depth == 0)
    m_history.record_selections({before_selection}, {after});
  return recorded;
}

// Runs the recorded changes through the ordinary input path with history suspended, then restores
// what that path cannot know: token spans, the exact selections and the auto-closed pairs.
template <class M>
void InputBaseState<M>::replay_history(bool undo, Window& window, Cx& cx) {
  if (m_disabled || m_readonly)
    return;
  std::optional<Replay> replay = undo ? m_history.undo() : m_history.redo();
  if (!replay)
    return;
  // When tokens take part, change events are held back until the end, so no listener is told of
  // text whose tokens are not yet in place. Otherwise each replayed change sends its own event.
  const bool tokens = m_token_store ||
                      std::ranges::any_of(replay->changes, [](const Change& c) { return c.token_delta != nullptr; });
  const bool emit = m_emit_changes;
  if (tokens)
    m_emit_changes = false;
  // Stops normalize_token_range from widening the recorded ranges and push_history from touching
  // the token store.
  m_replaying_history = tokens;
  m_history.set_suspended(true);

  for (const Change& change : replay->changes) {
    // Typing "ab" at 3 is stored as old range 3..3 and new range 3..5. Undo puts the empty old
    // text over 3..5, and redo puts "ab" over 3..3.
    const ByteRange range = undo ? change.new_range : change.old_range;
    const std::string& text = undo ? change.old_text : change.new_text;
    m_programmatic_input = true;
    replace_text_in_range(input::range_to_utf16(m_text, range), text, window, cx);
    m_programmatic_input = false;
    // The edit above left the token store alone, so it is brought into step here. Undo puts back
    // the tokens the change removed and redo those it inserted. A change with neither must still
    // shift the spans after it.
    const std::vector<InlineTokenSpan>* spans = nullptr;
    if (change.token_delta)
      spans = undo ? &change.token_delta->removed : &change.token_delta->inserted;
    if (spans && !spans->empty()) {
      if (!m_token_store)
        m_token_store = std::make_unique<InlineTokenStore>();
      (void)m_token_store->replace(range, text.size(), *spans);
    } else if (m_token_store) {
      (void)m_token_store->replace(range, text.size(), {});
    }
  }
  // The edits left carets of their own, which the recorded selections replace. Offsets are held
  // within the text, and an empty list leaves the carets as they are.
  if (replay->selections) {
    std::vector<CursorSelection> restored = *replay->selections;
    for (CursorSelection& selection : restored) {
      selection.start = std::min(selection.start, m_text.len());
      selection.end = std::min(selection.end, m_text.len());
    }
    if (!restored.empty()) {
      m_selections = Selections(std::move(restored));
      m_selections.merge_overlapping();
    }
  }
  // The pipeline shifted the current pairs during the replay; the recorded ones replace them, or
  // none when the step has no record.
  if (AutoClosedPairs* pairs = m_layout_mode.mutable_auto_closed_pairs())
    *pairs = replay->auto_closed_pairs.value_or(AutoClosedPairs());
  if (tokens)
    m_marked_range.reset();
  // The flags go back to normal before the event goes out, so whatever reacts to it meets a state
  // that records history and widens over tokens again.
  m_history.set_suspended(false);
  m_replaying_history = false;
  m_emit_changes = emit;
  if (tokens && m_emit_changes)
    cx.emit(InputEvent::changed());
  cx.notify();
}

// ---------------------------------------------------------------------------
// Tokens

template <class M>
ByteRange InputBaseState<M>::normalize_token_range(std::size_t start, std::size_t end) const {
  // Recorded ranges are exact and must be applied as they stand, while the store may still
  // describe the tokens from before the step.
  if (m_replaying_history)
    return {start, end};
  if (!m_token_store)
    return start < end ? ByteRange{start, end} : ByteRange{start, start};
  const std::span<const InlineTokenSpan> spans = m_token_store->spans();
  // A caret strictly inside a token moves to its end: with a token at 4..9, a caret at 6 becomes
  // 9, while 4 and 9 stay. Spans are ordered and apart, so only the first one ending after the
  // caret can contain it.
  if (start >= end) {
    const std::size_t i = m_token_store->first_ending_after(start);
    if (i < spans.size() && spans[i].range.start < start)
      return {spans[i].range.end, spans[i].range.end};
    return {start, start};
  }
  // A range grows outward at both ends, so no token is cut. With a token at 4..9, 6..12 becomes
  // 4..12 and 2..6 becomes 2..9.
  if (const std::size_t i = m_token_store->first_ending_after(start); i < spans.size() && spans[i].range.start < start)
    start = spans[i].range.start;
  if (const std::size_t i = m_token_store->first_ending_after(end); i < spans.size() && spans[i].range.start < end)
    end = spans[i].range.end;
  return {start, end};
}

// Checks everything against a trial copy of the text before anything changes, so a refusal leaves
// the input as it was. An empty result means the token is in place.
template <class M>
std::optional<ReplaceTokenError> InputBaseState<M>::replace_token(std::size_t start, std::size_t end,
                                                                  InlineToken token, Window& window, Cx& cx) {
  if (m_marked_range)
    return ReplaceTokenError{TokenRefusal::Composing};
  if (m_masked || m_token_presentation.inert || has_real_mask(m_mask_pattern))
    return ReplaceTokenError{TokenRefusal::Unsupported};
  if (!token.validate())
    return ReplaceTokenError{TokenRefusal::Token, InlineTokenError::InvalidToken};
  const std::string value = m_text.to_string();
  if (const TokenCheck range_check = validate_range(value, {start, end}); !range_check)
    return ReplaceTokenError{TokenRefusal::Token, range_check.error()};
  const ByteRange widened = normalize_token_range(start, end);
  std::string after = value;
  after.replace(widened.start, widened.end - widened.start, token.text().view());
  const std::size_t inserted_end = widened.start + token.text().size();
  // Judged on the resulting text, because neighbours can join across an edge: a combining accent
  // right after the token would merge with its last character.
  if (!is_grapheme_boundary(after, widened.start) || !is_grapheme_boundary(after, inserted_end))
    return ReplaceTokenError{TokenRefusal::Token, InlineTokenError::NotOnGraphemeBoundary};
  if (!is_valid_input(after, cx))
    return ReplaceTokenError{TokenRefusal::Rejected};
  // The same token already covering the same range is a success with nothing to do, so it adds no
  // undo step and sends no event.
  if (m_token_store) {
    for (const InlineTokenSpan& span : m_token_store->spans())
      if (span.range == widened && span.token == token)
        return std::nullopt;
  }

  // Set before the edit, because push_history takes it from here and attaches it to the inserted
  // text.
  m_pending_token = token;
  m_history.set_merge_blocked(true);
  // Without the hint, a token put in at a caret would look like plain typing to push_history.
  m_history.set_kind_hint(EditKind::Other);
  const fendrel::Utf16Range utf16 = input::range_to_utf16(m_text, widened);
  // A token goes in even where the user cannot type.
  const bool disabled = std::exchange(m_disabled, false);
  const bool readonly = std::exchange(m_readonly, false);
  m_inserting_token = true;
  replace_text_in_range(utf16, token.text().view(), window, cx);
  m_inserting_token = false;
  // Both flags get back the values saved above, not a plain false, so a disabled input is disabled
  // again.
  m_disabled = disabled;
  m_readonly = readonly;
  // Still set if the edit did not get as far as push_history; left there, it would attach itself
  // to the next edit's text.
  m_pending_token.reset();
  return std::nullopt;
}

template <class M>
InlineTokenContext InputBaseState<M>::token_context(const InlineTokenSpan& span, fendrel::Pixels line_height,
                                                    fendrel::Pixels max_width) const {
  const CursorSelection& first = m_selections.primary();
  // Touching is not enough: for a token at 4..9, a selection of 9..12 leaves it unselected and
  // 8..12 selects it. Only the primary selection counts.
  const bool selected = first.start < span.range.end && span.range.start < first.end;
  return InlineTokenContext{span.token, span.range, line_height, max_width, selected, m_disabled, m_readonly};
}

template <class M>
std::optional<TokenActivation> InputBaseState<M>::token_activation(std::size_t offset,
                                                                   fendrel::Bounds<fendrel::Pixels> bounds,
                                                                   InlineTokenTrigger trigger) const {
  if (m_disabled || m_masked || m_token_presentation.inert || has_real_mask(m_mask_pattern) || !m_token_store)
    return std::nullopt;
  const std::span<const InlineTokenSpan> spans = m_token_store->spans();
  // The offset must be the token's exact start; one inside the token finds nothing.
  auto span = std::ranges::find_if(spans, [&](const InlineTokenSpan& s) { return s.range.start == offset; });
  if (span == spans.end() || !m_token_presentation.on_click)
    return std::nullopt;
  return TokenActivation{m_token_presentation.on_click,
                         InlineTokenClickEvent{span->token, span->range, bounds, std::move(trigger)}};
}

template <class M>
void InputBaseState<M>::install_tokens(const InputContent& content, Cx& cx) {
  // The old tokens go first, so a refusal further down leaves plain text and not spans that belong
  // to another value.
  m_token_store.reset();
  // The spans are offsets into the given text, so they mean nothing if the input holds a different
  // one.
  if (has_real_mask(m_mask_pattern) || content.text.view() != m_text.to_string() || content.tokens.empty()) {
    cx.notify();
    return;
  }
  // The store trusts its spans to be ordered, apart and on characters of
  // the text; spans that are not would corrupt every later edit.
  const std::string_view text = content.text.view();
  std::size_t previous_end = 0;
  for (const InlineTokenSpan& span : content.tokens) {
    // Tokens may touch but not overlap: after 2..5, a span 5..8 is accepted and 4..8 is not. Empty
    // spans are refused too, and one bad span refuses the whole set.
    const bool bad = span.range.start >= span.range.end || span.range.end > text.size() ||
                     span.range.start < previous_end || !is_grapheme_boundary(text, span.range.start) ||
                     !is_grapheme_boundary(text, span.range.end);
    if (bad) {
      fendrel::log_warn("input", "refused the tokens of a value: the span {}..{} is out of order, overlaps another, "
                                 "passes the end or cuts a character",
                        span.range.start, span.range.end);
      cx.notify();
      return;
    }
    previous_end = span.range.end;
  }
  m_token_store = std::make_unique<InlineTokenStore>(content.tokens);
  cx.notify();
}

template <class M>
void InputBaseState<M>::install_token_presentation(InlineTokenPresentation presentation, Cx& cx) {
  m_token_presentation = std::move(presentation);
  cx.notify();
}

// ---------------------------------------------------------------------------
// Find

template <class M>
bool InputBaseState<M>::open_search(SearchRequest request, Cx& cx) {
  // An input that is not searchable changes nothing and reports false.
  if (!m_searchable)
    return false;
  ++m_search_open_count;
  m_search.set_open(true);
  m_search.set_active(true);
  // A replace request on an input that cannot be edited still opens the panel, for finding only.
  m_search.set_replace_mode(request == SearchRequest::Replace && m_replace_enabled && !m_readonly && !m_disabled);

  // The selection as the platform sees it, in whole characters. A masked
  // input's text would show in the panel, so it seeds nothing.
  std::string query;
  if (!m_masked) {
    const CursorSelection& primary = m_selections.primary();
    const ByteRange selected = range_from_utf16(range_to_utf16({primary.start, primary.end}));
    query = m_text.text_in(selected.start, selected.end);
  }
  // With nothing selected, or in a masked input, the previous query is used again. It then does
  // not count as new, so no anchor is set and the current match is not chosen anew below.
  if (query.empty())
    query = m_search.query();

  const bool new_query = query != m_search.query();
  std::optional<std::size_t> anchor;
  // A new query starts from the top of the view. A masked input's line starts count bullets, so
  // they are converted back to offsets in the text.
  if (new_query && m_last_layout && !m_last_layout->line_starts.empty())
    anchor = m_masked ? laid_out_offset(m_last_layout->line_starts.front()) : m_last_layout->line_starts.front();
  m_search.set_match_anchor(anchor);
  if (new_query)
    m_search.update_query(query, m_search.folding());
  SearchMatcher& matcher = m_search.matcher();
  // Edits made while find was inactive did not reach the matcher, so it must catch up before its
  // matches are read.
  matcher.update(m_text);

  const SearchMatcher::Matches& matches = *matcher.matches();
  if (anchor && !matches.empty()) {
    // Picks the first match not wholly above the view. With the anchor at 100 and matches 20..25,
    // 98..103 and 140..145 that is the second. If they all end above, it is the last; the list is
    // known not to be empty, so size() - 1 cannot wrap.
    const auto first = std::ranges::find_if(matches, [&](const ByteRange& match) { return match.end >= *anchor; });
    matcher.set_current(first == matches.end() ? matches.size() - 1
                                               : static_cast<std::size_t>(first - matches.begin()));
  }
  cx.notify();
  return true;
}

template <class M>
void InputBaseState<M>::update_search_query(std::string_view query, CaseFolding folding, Cx& cx) {
  // Being active is what makes later edits refresh the matches.
  m_search.set_active(true);
  m_search.update_query(query, folding);
  m_search.matcher().update(m_text);
  cx.notify();
}

// The query is not cleared here, so open_search can offer it again when nothing is selected.
template <class M>
void InputBaseState<M>::close_search(Cx& cx) {
  m_search.set_open(false);
  m_search.set_active(false);
  cx.notify();
}

template <class M>
void InputBaseState<M>::set_searchable(bool on, Cx& cx) {
  if (m_searchable == on)
    return;
  m_searchable = on;
  // Switching search off also closes an open panel; switching it on opens nothing.
  if (!on) {
    m_search.set_open(false);
    m_search.set_active(false);
    m_search.set_replace_mode(false);
  }
  cx.notify();
}

template <class M>
void InputBaseState<M>::set_replace_enabled(bool on, Cx& cx) {
  if (m_replace_enabled == on)
    return;
  m_replace_enabled = on;
  // Leaves replace mode but not the search itself, which stays open for finding.
  if (!on)
    m_search.set_replace_mode(false);
  cx.notify();
}

// A class instantiation covers only the members whose definitions are visible here, so those
// defined in other source files need their own. Members constrained to the editor are left out for
// the other two modes.
template class InputBaseState<InputMode>;
template class InputBaseState<TextareaMode>;
template class InputBaseState<EditorMode>;

}  // namespace fendrel_base::input

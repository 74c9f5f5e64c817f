// The state entity behind every text input: single-line inputs, text areas
// and the code editor. It holds the text, the cursors, the undo history, the
// inline tokens, the caret blink, the display map and the layout mode, and
// every change of the text passes its one pipeline, which keeps all of them
// in step and tells listeners once per edit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/app/context.h"
#include "fendrel/entity/entity.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/platform/clipboard.h"
#include "fendrel/platform/font.h"
#include "fendrel/platform/input_event.h"
#include "fendrel/platform/platform_input_handler.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/window/focus.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/geometry/edges.h"
#include "fendrel/geometry/point.h"
#include "fendrel/geometry/size.h"
#include "base/result.h"
#include "fendrel/style/text_style.h"
#include "fendrel_base/auto_scroll/auto_scroll.h"
#include "fendrel_base/input/base/blink_cursor.h"
#include "fendrel_base/input/base/cursor.h"
#include "fendrel_base/input/base/inline_token.h"
#include "fendrel_base/input/base/inline_token_layout.h"
#include "fendrel_base/input/base/last_layout.h"
#include "fendrel_base/input/base/layout_mode.h"
#include "fendrel_base/input/base/mask_pattern.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/base/selection.h"
#include "fendrel_base/input/base/undo_manager.h"
#include "fendrel_base/input/editor/decorations.h"
#include "fendrel_base/input/editor/diagnostics.h"
#include "fendrel_base/input/editor/display_map/display_map.h"
#include "fendrel_base/native_menu.h"
#include "fendrel_base/input/editor/language.h"
#include "fendrel_base/input/editor/search.h"
#include "fendrel_base/input/editor/editor_extras.h"
#include "fendrel_base/text/touch_selection.h"

namespace fendrel {
class Div;
class Window;
}  // namespace fendrel

namespace fendrel_base::input {

// The three kinds of input. Empty markers that select the behaviour of the
// one generic state.
struct InputMode {};
struct TextareaMode {};
struct EditorMode {};

// What an input tells its subscribers. Plain value.
struct InputEvent {
  enum class Kind : std::uint8_t { Changed, EnterPressed, Focused, Blurred };

  Kind kind = Kind::Changed;
  // EnterPressed only: the "secondary-enter" and "shift-enter" bindings.
  bool secondary = false;
  bool shift = false;

  static InputEvent changed() { return {Kind::Changed}; }
  static InputEvent enter_pressed(bool secondary, bool shift) { return {Kind::EnterPressed, secondary, shift}; }
  static InputEvent focused() { return {Kind::Focused}; }
  static InputEvent blurred() { return {Kind::Blurred}; }

  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

// Why a token was not placed: the token and range checks, then the input's
// own refusals. Plain value.
enum class TokenRefusal : std::uint8_t {
  Composing,    // an input-method composition is under way
  Unsupported,  // a masked or number input, or the presentation is inert
  Token,        // the token or its range failed its check (see `error`)
  Rejected,     // the value after the change fails the input's validation
};
struct ReplaceTokenError {
  TokenRefusal refusal = TokenRefusal::Token;
  // For `Token`: which check failed.
  InlineTokenError error = InlineTokenError::InvalidToken;

  friend bool operator==(const ReplaceTokenError&, const ReplaceTokenError&) = default;
};

// One replacement of the pipeline: a byte range of the current text and the
// text to put there.
struct Replacement {
  fendrel::ByteRange range;
  std::string_view text;
};

// Which way a numeric input steps.
enum class StepAction : std::uint8_t { Increment, Decrement };

// How a numeric input steps: the caller's step function (given the current
// value, the direction and the application, it answers the new value), or
// when there is none the plain step by `step`.
struct NumberStep {
  using Step = std::function<double(double value, StepAction action, fendrel::App& app)>;
  std::shared_ptr<const Step> step_fn;
  double step = 1.0;
};

// The activation of a token: whom to call and with what.
struct TokenActivation {
  std::shared_ptr<const InlineTokenPresentation::OnClick> callback;
  InlineTokenClickEvent event;
};

// A left press on a chip that may become a click on its token: the chip's
// start offset, the text version then and where the pointer went down
// (window coordinates). An edit or a pointer that wanders more than a few
// pixels before the release cancels it. Plain value.
struct PendingTokenPress {
  std::size_t start = 0;
  std::uint64_t text_version = 0;
  fendrel::Point<fendrel::Pixels> position;

  friend bool operator==(const PendingTokenPress&, const PendingTokenPress&) = default;
};

// What the element needs to draw the frame around an input's text. Plain
// value owned by the caller.
struct InputPresentation {
  // The placeholder of a pattern mask; none without one or for numbers.
  std::optional<std::string> mask_placeholder;
  fendrel::FocusHandle focus_handle;
  fendrel::SharedString placeholder;
  bool disabled = false;
  bool readonly = false;
  bool loading = false;
  bool masked = false;
  bool multi_line = false;
  bool code_editor = false;
  fendrel::TextAlign text_align = fendrel::TextAlign::Left;
};

// What a pointer position resolves to: the offset, whether the caret
// belongs to the end of the upper of two wrapped rows there, and how many
// whole columns the point lies past the end of its row (column selection).
// Plain value.
struct MousePosition {
  std::size_t offset = 0;
  bool affinity = false;
  std::size_t columns_past_end = 0;

  friend bool operator==(const MousePosition&, const MousePosition&) = default;
};

// Which way `scroll_to_with_padding` may move the view vertically.
enum class ScrollRule : std::uint8_t {
  TowardsStart = 0,  // the offset may only grow: the view moves up
  TowardsEnd = 1,    // the offset may only shrink or stay: the view moves down
  Either = 2,
};

// One request made of `scroll_to_with_padding`, kept so that the rules of
// its callers (which way, with or without the code editor's margin) can be
// told apart. Plain value.
struct ScrollRequest {
  std::size_t offset = 0;
  ScrollRule rule = ScrollRule::Either;
  bool context_margin = false;

  friend bool operator==(const ScrollRequest&, const ScrollRequest&) = default;
};

// What an input tells its context menu handler about itself, so that the
// menu offers only what the input can do. Plain value.
struct InputContextMenuCapabilities {
  bool disabled = false;
  bool readonly = false;
  bool code_editor = false;
  // The primary selection is not empty.
  bool has_selection = false;
  bool masked = false;
  // Code editors with a definition provider.
  bool definition_available = false;
  // Code editors with at least one code action provider.
  bool code_actions_available = false;

  friend bool operator==(const InputContextMenuCapabilities&, const InputContextMenuCapabilities&) = default;
};

// Fills and shows an input's context menu: called with an empty menu, the
// input's capabilities and where the right button went down (window
// coordinates).
using InputContextMenuHandler =
    std::function<void(native_menu::NativeMenu, InputContextMenuCapabilities, fendrel::Point<fendrel::Pixels>,
                       fendrel::Window&, fendrel::App&)>;

// Whether mode `M` carries the code editor's extras.
template <class M>
inline constexpr bool is_editor_mode = std::is_same_v<M, EditorMode>;

// The extra state of mode `M`: the code editor's, or nothing.
template <class M>
using ModeExtras = std::conditional_t<is_editor_mode<M>, EditorExtras, NoExtras>;

// Threading: main-thread-only; an entity, touched inside its updates. The
// selection list is never empty. Nothing here reports an error for bad
// input: ranges are clipped to the text and to character boundaries, and
// disabled or read-only inputs ignore edits.
template <class M>
class InputBaseState {
 public:
  using Self = InputBaseState<M>;
  using Cx = fendrel::Context<Self>;

  // A new input of the window: empty text, one caret at 0, a tab-stop focus
  // handle, a stopped caret blink and the plain layout (the code editor's
  // for `EditorMode`).
  static Self make(fendrel::Window& window, Cx& cx);

  InputBaseState(InputBaseState&&) noexcept;
  InputBaseState& operator=(InputBaseState&&) noexcept;
  ~InputBaseState();

  // ---------------------------------------------------------------------
  // Construction helpers

  // Builders, for an input being made: the value (no history, no event;
  // number inputs take it normalised) and the single-line placeholder.
  // Takes the app: the display map measures the new lines at once.
  Self default_value(std::string_view text, fendrel::App& app) &&;
  Self placeholder(fendrel::SharedString text) &&;

  // The code editor's language by name; drops a highlighter built for the
  // old one. Other layouts are left as they are.
  Self& language(fendrel::SharedString name)
    requires is_editor_mode<M>;
  // Focuses the input in its window and restarts the caret blink.
  void focus(fendrel::Window& window, fendrel::App& app);
  // Holds the caret solid for a moment (edits and caret moves).
  void pause_blink_cursor(fendrel::App& app);

  // ---------------------------------------------------------------------
  // Editing

  // Applies the replacements as one edit (see the pipeline in the .cpp).
  void replace_text_in_ranges(std::vector<Replacement> replacements, fendrel::Window& window, Cx& cx);
  // The input-method entry point for typed and committed text: replaces
  // `utf16_range`, else the composition, else every selection, with `text`.
  // The code editor steps over closers and closes pairs while
  // `programmatic_input` is clear; single-line inputs drop line breaks,
  // validate and mask. Text that is not UTF-8 is repaired with U+FFFD.
  void replace_text_in_range(std::optional<fendrel::Utf16Range> utf16_range, std::string_view text,
                             fendrel::Window& window, Cx& cx);
  // The composition entry point: places or updates the marked text and the
  // caret inside it (`selected`, counted in the new text). The composition
  // is one undo step, committed by `replace_text_in_range` or
  // `unmark_text`; an empty text cancels it. Emits nothing.
  void replace_and_mark_text_in_range(std::optional<fendrel::Utf16Range> utf16_range, std::string_view text,
                                      std::optional<fendrel::Utf16Range> selected, fendrel::Window& window, Cx& cx);
  // Ends the composition, keeping its text.
  void unmark_text(fendrel::Window& window, Cx& cx);
  // The platform's paste: the item's text, typed. Nothing without text.
  void paste(const fendrel::ClipboardItem& item, fendrel::Window& window, Cx& cx);
  // The paste command: one line per cursor when the counts match, the
  // whole text at every cursor otherwise (single-line inputs join lines).
  void insert_clipboard(const fendrel::ClipboardItem& item, fendrel::Window& window, Cx& cx);

  // The replacement without typing aids, as the program makes it; refused
  // while disabled or read-only like typing.
  void replace_text_in_range_silent(std::optional<fendrel::Utf16Range> utf16_range, std::string_view text,
                                    fendrel::Window& window, Cx& cx);
  // Program setters. These lift `disabled` and `readonly` for their edit.
  // `replace_text`: the whole text, one undo step; `insert`: at the caret;
  // `replace`: the composition or every selection.
  void replace_text(std::string_view text, fendrel::Window& window, Cx& cx);
  void insert(std::string_view text, fendrel::Window& window, Cx& cx);
  void replace(std::string_view text, fendrel::Window& window, Cx& cx);
  // The whole value with no undo step and no event; the history is cleared.
  // The content's tokens are taken over (`install_tokens`) when the text
  // went in unchanged; a plain string is content without tokens.
  void set_value(const InputContent& content, fendrel::Window& window, Cx& cx);
  void set_value(std::string_view value, fendrel::Window& window, Cx& cx) {
    set_value(InputContent{fendrel::SharedString(value), {}}, window, cx);
  }
  void set_value(const std::string& value, fendrel::Window& window, Cx& cx) {
    set_value(std::string_view(value), window, cx);
  }
  void set_value(const fendrel::SharedString& value, fendrel::Window& window, Cx& cx) {
    set_value(InputContent{value, {}}, window, cx);
  }
  // Empties the input (one undo step, one event), even a read-only one.
  void clean(fendrel::Window& window, Cx& cx);
  // The whole value replaced as one undo step with an event, even in a
  // read-only input; the caret goes to the start (to the end in
  // single-line inputs).
  void replace_all(std::string text, fendrel::Window& window, Cx& cx);
  // Runs `f()` with `disabled` and `readonly` lifted, for edits the program
  // makes where the user may not.
  template <class F>
  void with_edits_allowed(F&& f) {
    const bool disabled = std::exchange(m_disabled, false);
    const bool readonly = std::exchange(m_readonly, false);
    std::forward<F>(f)();
    m_disabled = disabled;
    m_readonly = readonly;
  }

  // ---------------------------------------------------------------------
  // Boundaries: where a cursor may stand and how far one step reaches

  // A place for a cursor: never inside a character, a token or a CR LF pair.
  std::size_t cursor_boundary(std::size_t offset, fendrel::Bias bias) const {
    return input::cursor_boundary(m_text, m_token_store.get(), offset, bias);
  }
  // One step right (left) from `offset`: a character, a CR LF pair or a
  // token.
  std::size_t next_char_boundary(std::size_t offset) const {
    return cursor_boundary(offset + 1, fendrel::Bias::Right);
  }
  std::size_t previous_char_boundary(std::size_t offset) const {
    return offset == 0 ? 0 : cursor_boundary(offset - 1, fendrel::Bias::Left);
  }
  // Word motions (Unicode word segmentation); a masked text is one word.
  std::size_t next_end_of_word_at(std::size_t offset) const {
    return input::next_end_of_word_at(m_text, m_token_store.get(), m_masked, offset);
  }
  std::size_t previous_start_of_word_at(std::size_t offset) const {
    return input::previous_start_of_word_at(m_text, m_token_store.get(), m_masked, offset);
  }
  // The line around `offset`: the wrapped row in a soft-wrapping code
  // editor (the affinity tells which row a wrap point belongs to), the
  // buffer line elsewhere.
  std::size_t start_of_line_at(std::size_t offset, bool affinity) const {
    return input::start_of_line_at(m_text, wrapped_rows(), offset, affinity);
  }
  std::size_t end_of_line_at(std::size_t offset, bool affinity) const {
    return input::end_of_line_at(m_text, wrapped_rows(), offset, affinity);
  }
  // Where the last paint drew `offset`; none off the visible lines.
  std::optional<LaidOutPosition> line_and_position_for_offset(std::size_t offset) const {
    return input::line_and_position_for_offset(m_last_layout, laid_out_index(offset));
  }
  // The last paint's index of text offset `offset`, and back: a masked
  // input paints bullets, whose bytes are not the text's.
  std::size_t laid_out_index(std::size_t offset) const { return input::laid_out_index(m_text, m_masked, offset); }
  std::size_t laid_out_offset(std::size_t index) const { return input::laid_out_offset(m_text, m_masked, index); }
  std::size_t next_boundary(std::size_t offset) const {
    return input::next_boundary(m_text, m_token_store.get(), m_display_map, offset);
  }
  // The double-clicked word (the whole text when masked) becomes the
  // selection; the next edit starts an undo step of its own.
  void select_word(std::size_t offset, Cx& cx);
  const std::optional<CursorSelection>& selection_origin() const { return m_selection_origin; }

  // ---------------------------------------------------------------------
  // Cursor movement: every cursor moved without extending a selection

  // The per-cursor rule of a move: given the input, one selection and,
  // for the primary selection only, the caret side to end with, the moved
  // selection (same id).
  using CursorMove = std::function<CursorSelection(const Self& input, const CursorSelection& selection,
                                                   bool& affinity)>;
  // Replaces every selection by `move`'s answer and merges those that meet;
  // the next edit starts an undo step of its own, the primary cursor is
  // scrolled into view by `rule` (with the code editor's context rows when
  // `context_margin` is set), the caret holds solid, the code editor's
  // menus close, and the input redraws.
  void move_all_cursors(const CursorMove& move, ScrollRule rule, bool context_margin, fendrel::Window& window,
                        Cx& cx);
  // One step left (right); a selection collapses to its start (end). A lone
  // caret already at the start (end) of the text changes nothing: the
  // answer is false and the action goes on to the enclosing elements.
  bool left(fendrel::Window& window, Cx& cx);
  bool right(fendrel::Window& window, Cx& cx);
  // To the start (end) of the line: the wrapped row first in a
  // soft-wrapping code editor, the whole text in a single-line input. End
  // leaves the caret at the end of the upper row at a wrap point.
  void home(fendrel::Window& window, Cx& cx);
  void end(fendrel::Window& window, Cx& cx);
  void move_to_next_word(fendrel::Window& window, Cx& cx);
  void move_to_previous_word(fendrel::Window& window, Cx& cx);
  // Every cursor up (negative) or down by `rows` visible rows, keeping its
  // preferred column; `collapse` starts a selection's move from its start
  // going up and its end going down, else from its head. The first and
  // last rows hold the cursor on them.
  void move_vertical(std::int64_t rows, bool collapse, fendrel::Window& window, Cx& cx);
  // The rows one page moves: the input's height in whole rows; none before
  // the first paint, when a page move does nothing.
  std::optional<std::int64_t> page_rows() const;
  void move_page(bool down, fendrel::Window& window, Cx& cx);
  // Where a vertical move of `rows` from `offset` lands, and the caret side
  // there: false, true, or none when the target row had no place for the
  // column (the answer is then the row's start). Changes nothing; before
  // the first paint the offset and affinity come back unchanged.
  std::pair<std::size_t, std::optional<bool>> vertical_target(std::size_t offset,
                                                              std::optional<PreferredColumn> preferred,
                                                              bool affinity, std::int64_t rows) const;
  // One caret, the primary, at `offset` (clipped to a cursor place, out of
  // a token to its end), drawn on the side `affinity` gives.
  void move_to_with_affinity(std::size_t offset, bool affinity, fendrel::Window& window, Cx& cx);
  // What `move_to_with_affinity` does, for callers that hold no window: it
  // needs none.
  void move_to_with_affinity(std::size_t offset, bool affinity, Cx& cx);
  // The primary selection's preferred column measured at the cursor in the
  // last frame; none when no frame laid its line out.
  void update_preferred_column();
  // The primary selection as a caret at `offset` (out of a token to its
  // end), after an edit; nothing else changes.
  void set_cursor_to(std::size_t offset);
  // Whether the primary caret at a wrap point ends the upper row.
  bool cursor_affinity() const { return m_cursor_affinity; }
  // The cursor: the end of the composition, else the primary's head.
  std::size_t cursor() const { return primary_cursor(); }

  // ---------------------------------------------------------------------
  // Geometry: pointers, scrolling and bounds, answered from the last paint

  // The offset under a window point; before the first paint offset 0.
  // Single-line inputs look at x only.
  MousePosition resolve_mouse_position(fendrel::Point<fendrel::Pixels> point) const;
  // Asks the next paint to scroll `offset` into view with a margin of rows
  // around it (more in a tall code editor when `context_margin` is set).
  // Nothing before the first paint.
  void scroll_to_with_padding(std::size_t offset, ScrollRule rule, bool context_margin, Cx& cx);
  // The last request made of `scroll_to_with_padding`, painted or not.
  const std::optional<ScrollRequest>& last_scroll_request() const { return m_last_scroll_request; }
  // A scroll offset kept within the content.
  fendrel::Point<fendrel::Pixels> clamp_scroll_offset(fendrel::Point<fendrel::Pixels> offset) const;
  // Stores a clamped scroll offset (the current one re-clamped when none is
  // given), redrawing only when it changed; single-line inputs scroll along
  // x only.
  void update_scroll_offset(std::optional<fendrel::Point<fendrel::Pixels>> offset, Cx& cx);
  // Where the element laid the input out; a new width re-wraps the text.
  void set_input_bounds(fendrel::Bounds<fendrel::Pixels> bounds, Cx& cx);
  void set_content_size(fendrel::Size<fendrel::Pixels> size) { m_content_size = size; }
  // The code editor's rows of context kept around a scrolled-to caret; none
  // uses three rows in views of 24 rows or more, else one.
  void set_scroll_context_rows(std::optional<std::size_t> rows) { m_scroll_context_rows = rows; }
  const std::optional<std::size_t>& scroll_context_rows() const { return m_scroll_context_rows; }
  // Adds a caret at `offset` unless a cursor already covers it; the next
  // edit starts an undo step of its own.
  void add_cursor_at(std::size_t offset, Cx& cx);

  // ---------------------------------------------------------------------
  // Selection extension and added cursors

  // Where one selection's head goes: an offset and whether it belongs to
  // the end of the upper of two wrapped rows there.
  struct SelectionTarget {
    std::size_t offset = 0;
    bool affinity = false;
  };
  using SelectionTargetFn = std::function<SelectionTarget(const Self&, const CursorSelection&)>;
  // Moves the head of every selection to its target (found from the
  // selection as it stood before) and keeps its anchor: a head that meets
  // its anchor leaves a caret, one that passes it turns the selection
  // round, and no end stops inside a token or a CR LF pair. The primary
  // target's affinity becomes the cursor's. With `keep_preferred_column`
  // each selection keeps its horizontal place (measured at the old head
  // when it had none); otherwise the place of the new head is taken.
  // Touching selections then merge, the cursor is scrolled into view and
  // the next edit starts an undo step of its own.
  void select_all_cursors_to_with_affinity(const SelectionTargetFn& target, bool keep_preferred_column, Cx& cx);
  void select_all_cursors_to(const std::function<std::size_t(const Self&, const CursorSelection&)>& target,
                             Cx& cx);
  // The selection actions. None is handed on at the edges of the text;
  // up and down select to the start (end) from the first (last) row.
  void select_left(Cx& cx);
  void select_right(Cx& cx);
  void select_up(Cx& cx);
  void select_down(Cx& cx);
  void select_to_next_word(Cx& cx);
  void select_to_previous_word(Cx& cx);
  void select_to_start_of_line(Cx& cx);
  void select_to_end_of_line(Cx& cx);
  void select_to_start(Cx& cx);
  void select_to_end(Cx& cx);
  // The pointer's extension: the primary head alone goes to `offset`,
  // never shrinking below a double-clicked word; other cursors stay and
  // nothing merges, scrolls or pauses the blink.
  void select_to_with_affinity(std::size_t offset, bool affinity, Cx& cx);
  // `range` (widened to whole tokens and characters; a reversed or empty
  // one gives a caret at its start) becomes the only selection, scrolled
  // to its start.
  void set_selected_range(fendrel::ByteRange range, Cx& cx);
  // A caret one line above (`direction` -1) or below (+1) each cursor,
  // keeping that cursor's horizontal place; none where there is no line or
  // a cursor already stands. The new carets are not themselves visited.
  void add_cursor_vertical(int direction, Cx& cx);
  // One selection per visible row between the anchor and the head (each an
  // offset and the columns it lies past its row's end), over the columns
  // between them, the top row first; rows hidden by folds get none.
  void build_columnar_selection(std::size_t anchor, std::size_t anchor_extra, std::size_t head,
                                std::size_t head_extra, Cx& cx);

  // ---------------------------------------------------------------------
  // Indentation and pairs (text areas and the code editor)

  // Indents (outdents) by one level at the cursors: each caret's place, or
  // every line a selection touches when `block` is set or any selection is
  // non-empty; one undo step restores text and selections. False when the
  // input takes no indentation (disabled, read-only, an auto-growing
  // layout), so that the key goes on to the next handler.
  bool apply_indent(bool outdent, bool block, fendrel::Window& window, Cx& cx);
  // The indentation a line break at `offset` gives the new line.
  std::string indent_of_next_line_at(std::size_t offset) const;
  // Enter's test: `offset` stands right between an opening and a closing
  // bracket of the language.
  bool is_between_brackets(std::size_t offset) const;
  // The pair one backspace at `caret` deletes whole; none for a plain
  // backspace.
  std::optional<fendrel::ByteRange> pair_deletion_range(std::size_t caret) const;

  // ---------------------------------------------------------------------
  // The platform's text-input queries

  // The primary selection in UTF-16 code units; disabled inputs answer too.
  fendrel::UTF16Selection selected_text_range() const;
  std::optional<fendrel::Utf16Range> marked_text_range() const;
  // The text of the range, clamped (reported in `adjusted`); empty for a
  // reversed range and for a masked input, whose text stays hidden.
  std::string text_for_range(fendrel::Utf16Range range, fendrel::Utf16Range& adjusted) const;
  // Where the range is drawn, one row high, in window coordinates; none
  // before the first paint.
  std::optional<fendrel::Bounds<fendrel::Pixels>> bounds_for_range(fendrel::Utf16Range range,
                                                                   fendrel::Bounds<fendrel::Pixels> element_bounds) const;
  // The UTF-16 offset of the character under a window point; none outside
  // the painted bounds, off every row, or before the first paint.
  std::optional<std::size_t> character_index_for_point(fendrel::Point<fendrel::Pixels> point) const;
  // What the text element keeps of each paint.
  void set_last_layout(LastLayout layout, fendrel::Bounds<fendrel::Pixels> bounds) {
    m_last_layout = std::move(layout);
    m_last_bounds = bounds;
  }
  const std::optional<fendrel::Bounds<fendrel::Pixels>>& last_bounds() const { return m_last_bounds; }
  // The scroll offset the next paint applies, if one was asked for.
  const std::optional<fendrel::Point<fendrel::Pixels>>& pending_scroll_offset() const {
    return m_pending_scroll_offset;
  }

  // ---------------------------------------------------------------------
  // What the text element keeps between frames

  // The first selection as the last paint revealed it: prepaint scrolls the
  // caret into view again only once the selection differs from it.
  const std::optional<CursorSelection>& revealed_selection() const { return m_revealed_selection; }
  // The widest line's width with the key it was measured for, and the
  // record the scrollbar reads. Cells: prepaint refreshes them through a
  // read of the state.
  std::optional<std::pair<LongestLineKey, fendrel::Pixels>>& longest_line_cell() const { return m_longest_line; }
  std::optional<ScrollbarLayout>& scrollbar_layout_cell() const { return m_scrollbar_layout; }
  // The chips' measured widths: none until the first frame that shows
  // tokens measures them; only the text element's measuring writes it.
  const TokenLayoutCache* token_layout_cache() const { return m_token_layout_cache.get(); }
  std::unique_ptr<TokenLayoutCache>& token_layout_cache_slot() { return m_token_layout_cache; }
  // The press a chip recorded for its click; the chip's listeners set,
  // clear and take it.
  const std::optional<PendingTokenPress>& pending_token_press() const { return m_pending_token_press; }
  std::optional<PendingTokenPress>& pending_token_press() { return m_pending_token_press; }
  // The caret as the last paint placed it: the end of the composition,
  // else the primary selection's head.
  std::size_t last_cursor_offset() const { return m_last_cursor_offset; }
  // One paint's results, stored in one update: the frame's layout and
  // bounds, the caret, the revealed selection, the content size and the
  // scroll offset (clamped; notifies when it moved); a pending scroll
  // offset is dropped. Notifies when the frame's geometry changed.
  void apply_paint(LastLayout layout, fendrel::Bounds<fendrel::Pixels> text_bounds,
                   fendrel::Bounds<fendrel::Pixels> element_bounds, fendrel::Size<fendrel::Pixels> content_size,
                   fendrel::Point<fendrel::Pixels> scroll_offset, CursorSelection revealed, Cx& cx);
  // Soft wrap (text areas and the code editor), visible whitespace and the
  // hanging indent of continuation rows; each redraws.
  void set_soft_wrap(bool on, Cx& cx);
  bool show_whitespace() const { return m_show_whitespace; }
  void set_show_whitespace(bool on, Cx& cx);
  bool wrapping_indent() const { return m_wrapping_indent; }
  void set_wrapping_indent(bool on, Cx& cx);
  // The code editor's room below the last line, in rows; none leaves half
  // the view (at least three rows).
  const std::optional<std::size_t>& bottom_rows() const { return m_bottom_rows; }
  void set_bottom_rows(std::optional<std::size_t> rows, Cx& cx);

  // Undo (`undo` set) or redo one history entry.
  void replay_history(bool undo, fendrel::Window& window, Cx& cx);

  // The range widened so that it cuts no token, or a caret moved out of one.
  fendrel::ByteRange normalize_token_range(std::size_t start, std::size_t end) const;
  // Replaces [start, end) by the token's text and registers the token
  // there; changes nothing when it refuses.
  std::optional<ReplaceTokenError> replace_token(std::size_t start, std::size_t end, InlineToken token,
                                                 fendrel::Window& window, Cx& cx);
  InlineTokenContext token_context(const InlineTokenSpan& span, fendrel::Pixels line_height,
                                   fendrel::Pixels max_width) const;
  std::optional<TokenActivation> token_activation(std::size_t offset, fendrel::Bounds<fendrel::Pixels> bounds,
                                                  InlineTokenTrigger trigger) const;
  // Takes the content's spans as the token store when its text is the
  // input's text; spans that are unordered, overlap, pass the end or cut a
  // character install nothing (one warning is logged). Always drops the
  // old store first.
  void install_tokens(const InputContent& content, Cx& cx);
  void install_token_presentation(InlineTokenPresentation presentation, Cx& cx);
  // The same without a redraw, for a host that installs it while it renders.
  void store_token_presentation(InlineTokenPresentation presentation) {
    m_token_presentation = std::move(presentation);
  }

  // ---------------------------------------------------------------------
  // Settings

  InputPresentation presentation() const;
  // Whether an odd number of backslashes stands right before `offset`.
  bool is_escaped_at(std::size_t offset) const;

  // Turning either on closes the code editor's menus, cancels their
  // request and clears its inline completion; every change redraws.
  void set_disabled(bool on, Cx& cx);
  void set_readonly(bool on, Cx& cx);

  // ---------------------------------------------------------------------
  // Highlighter

  // Tells the code editor's highlighter about an edit, making it first when
  // it is missing. Without `force` a highlighter that exists is left alone.
  // Other layouts do nothing.
  void update_highlighter(const HighlighterUpdate& update, fendrel::Window& window, Cx& cx);
  // A lone edit that put `inserted` bytes at `start`: the code editor's fold
  // candidates on its lines become the highlighter's for them, while folding
  // is on. Other layouts do nothing.
  void merge_fold_candidates_for_edit(std::size_t start, std::size_t inserted);
  // Drops the code editor's highlighter, so that the next use builds a new
  // one that parses the text afresh; redraws in every mode.
  void reset_highlighter(Cx& cx);
  // Takes the highlighter's fold candidates into the fold map while folding
  // is on (folds that lost their candidate open), drops them otherwise;
  // redraws either way.
  void apply_highlighter_fold_candidates(std::vector<FoldRange> candidates, Cx& cx)
    requires is_editor_mode<M>;

  // ---------------------------------------------------------------------
  // The view: the input as it takes part in a window

  // The container "input-state" in the key context "Input", tracking the
  // input's focus, with one listener per action the mode and the disabled
  // and read-only flags allow, the pointer listeners and the text element
  // (and, in text areas and code editors, the scrollbar) as children. Before
  // building it: renews the window subscriptions when drawn in another
  // window, resolves the editor colours against the theme, and runs a
  // pending language refresh.
  fendrel::Div render(fendrel::Window& window, Cx& cx);
  // "input::Undo" and "input::Redo": consumed even when there is nothing
  // to replay.
  void undo(fendrel::Window& window, Cx& cx);
  void redo(fendrel::Window& window, Cx& cx);
  // "input::Copy": the non-empty selections' texts, in text order, one
  // line apart, to the clipboard; nothing from a masked input.
  void copy(fendrel::Window& window, Cx& cx);
  // "input::SelectAll": the first cursor over the whole text, no scroll.
  void on_action_select_all(fendrel::Window& window, Cx& cx);
  // "input::ShowCharacterPalette": the window's system palette, where the
  // desktop has one.
  void show_character_palette(fendrel::Window& window, Cx& cx);
  // "input::Search" and "input::Replace": passed on when the input is not
  // searchable.
  void on_action_search(fendrel::Window& window, Cx& cx);
  void on_action_replace(fendrel::Window& window, Cx& cx);

  // ---------------------------------------------------------------------
  // Moving and selecting (the input's key commands)

  // Every cursor one visible row up (down); a selection collapses from its
  // start (end). The code editor first offers the key to an open
  // completion or code-action menu, and a menu that takes it keeps the
  // cursors where they are. Single-line inputs have no rows: the key goes
  // on to the enclosing elements.
  void up(fendrel::Window& window, Cx& cx);
  void down(fendrel::Window& window, Cx& cx);
  // Every cursor up (down) by the rows the input shows, from its head; a
  // selection collapses there. Nothing before the first paint. Single-line
  // inputs hand the key on.
  void page_up(fendrel::Window& window, Cx& cx);
  void page_down(fendrel::Window& window, Cx& cx);
  // One caret, the primary, at the start (end) of the text.
  void move_to_start(fendrel::Window& window, Cx& cx);
  void move_to_end(fendrel::Window& window, Cx& cx);
  // A caret one row above (below) every cursor, aiming at its horizontal
  // place (see `add_cursor_vertical`). Single-line inputs hand the key on.
  void add_cursor_above(fendrel::Window& window, Cx& cx);
  void add_cursor_below(fendrel::Window& window, Cx& cx);
  // Gives an open completion or code-action menu the first chance at
  // `action`: true when the menu took it, and the caller then leaves the
  // cursors alone.
  bool handle_action_for_context_menu(fendrel::BoxedAction action, fendrel::Window& window, Cx& cx);

  // ---------------------------------------------------------------------
  // Deleting (the input's key commands)
  //
  // Each deletes every non-empty selection as it stands and, from every
  // caret, the stretch its rule reaches; all cursors' deletions are one
  // undo step and every cursor ends as a caret where its stretch began.
  // Disabled and read-only inputs change nothing, and a deletion that
  // would remove nothing (Delete at the end) records no step and emits no
  // change; it still takes the key and holds the caret solid.

  // One step back (forward): a character, a CR LF pair, a whole token, or
  // the lines a collapsed fold hides when the step lands inside them. A run
  // of either at plain carets is one undo step; with a selection the step
  // is its own. A lone caret at the start of the text hands Backspace on.
  // Between the two halves of a bracket pair of the code editor's language
  // Backspace deletes both (not for an escaped opener, nor in a place the
  // pair is shut out of, unless the editor closed that pair itself).
  void backspace(fendrel::Window& window, Cx& cx);
  void delete_forward(fendrel::Window& window, Cx& cx);
  // Back to the previous word start (forward to the next word end); a
  // masked input deletes all of the text before (after) the caret.
  void delete_previous_word(fendrel::Window& window, Cx& cx);
  void delete_next_word(fendrel::Window& window, Cx& cx);
  // Back to the start (forward to the end) of the line: the wrapped row
  // first in a soft-wrapping code editor, the buffer line in a text area,
  // the whole text in a single-line input. At that edge already, the one
  // step over the line break (the character) beyond it.
  void delete_to_beginning_of_line(fendrel::Window& window, Cx& cx);
  void delete_to_end_of_line(fendrel::Window& window, Cx& cx);
  // Where a deletion from a caret at `head` reaches (either side of it).
  using DeletionTarget = std::size_t (*)(const Self& input, std::size_t head);
  // The deletion the six share: the step is of `caret_kind` when every
  // selection is a caret, else of kind Other. The word and line deletions
  // (kind Other) delete as the program would, without the typing aids.
  void delete_to_targets(DeletionTarget target, EditKind caret_kind, fendrel::Window& window, Cx& cx);

  // ---------------------------------------------------------------------
  // Line breaks and indentation (the input's key commands)

  // "input::Enter". Every Enter the input answers or hands on tells the
  // subscribers `InputEvent::enter_pressed` with the action's flags, after
  // any edit; only an open code-editor menu that takes the key hides it.
  // A single-line input never changes its text and hands the key on, as
  // text areas and code editors do for Enter without shift while
  // `enter_submits` is on. Otherwise a text area breaks every selection
  // with a bare line feed; a code editor gives the new line the
  // indentation `indent_of_next_line_at` answers, and a lone caret between
  // a bracket pair of the language opens an indented middle line. All
  // line breaks of one Enter are one undo step. A disabled or read-only
  // input changes nothing and hands the key on.
  void enter(const Enter& action, fendrel::Window& window, Cx& cx);
  // Tab, Shift-Tab, "input::Indent" and "input::Outdent" through
  // `apply_indent`: inline at carets, or on whole lines with a selection
  // (always for the last two). Tab first accepts a code editor's shown
  // inline completion. The key goes on where the input takes no
  // indentation (single-line inputs, auto-growing layouts, disabled or
  // read-only inputs).
  void indent_inline(fendrel::Window& window, Cx& cx);
  void outdent_inline(fendrel::Window& window, Cx& cx);
  void indent_block(fendrel::Window& window, Cx& cx);
  void outdent_block(fendrel::Window& window, Cx& cx);
  // Whether Enter without shift submits in a text area or code editor:
  // the key is handed on untouched. Single-line inputs always submit.
  void set_enter_submits(bool on) { m_enter_submits = on; }

  // ---------------------------------------------------------------------
  // Commands: the clipboard, Escape and the token under the cursor
  //
  // The clipboard's text is the non-empty selections' texts in text order,
  // one line apart; a masked input gives nothing (see `copy`).

  // "input::Cut": `copy`, then the selections removed as one undo step of
  // their own. Nothing is written or removed when there is nothing to copy.
  void cut(fendrel::Window& window, Cx& cx);
  // "input::Paste": the clipboard through `insert_clipboard`. When the
  // platform cannot answer at once its late answer is inserted only into
  // an input still focused, editable and unchanged (same edit version and
  // cursors) since the paste was asked for; otherwise it is dropped
  // without a word. A failed read is logged. Disabled and read-only inputs
  // read nothing.
  void paste(fendrel::Window& window, Cx& cx);
  // "input::Escape", the first that applies: an open code-editor menu
  // takes the key (else both menus close and their request is cancelled);
  // several cursors become the first; a shown inline completion goes;
  // shown touch handles go; a composition ends (and Escape goes on down this list); with
  // `clear_on_escape` the text is cleared as one undo step; else the key
  // goes on to the elements around the input.
  void escape(fendrel::Window& window, Cx& cx);
  // "input::ActivateToken": when the first cursor selects exactly one
  // token, that token's activation with its bounds on screen, delivered
  // after the current update. Nothing before the input is laid out.
  void activate_token_at_cursor(fendrel::Window& window, Cx& cx);
  // Whether Escape, with nothing else to dismiss, clears the text.
  void set_clear_on_escape(bool on) { m_clear_on_escape = on; }

  // ---------------------------------------------------------------------
  // Focus and blur

  // The bounds a single-line number input is held to when it loses focus;
  // either may be absent. A minimum above the maximum is kept as given:
  // the minimum is checked first.
  const std::optional<double>& minimum() const { return m_minimum; }
  const std::optional<double>& maximum() const { return m_maximum; }
  void set_minimum(std::optional<double> value) { m_minimum = value; }
  void set_maximum(std::optional<double> value) { m_maximum = value; }
  // Blur's clamp of a single-line number input: a value strictly below the
  // minimum becomes the minimum, else one strictly above the maximum the
  // maximum, written as the shortest plain decimal that reads back the
  // same. The new text replaces the whole value as a typed edit would (one
  // undo step, one change event) when the input's checks accept it;
  // anything that does not parse as a number, a refused value and a
  // disabled or read-only input keep the text. Other modes do nothing.
  void clamp_number_to_bounds(fendrel::Window& window, Cx& cx);

  // ---------------------------------------------------------------------
  // Pointer: presses, drags, releases and the wheel

  // A press over the input. Left: one click places the caret (shift
  // extends, alt adds a cursor or, with shift or control, starts a
  // column), two select the word, three the line. Right: moves the caret
  // out of the selection and keeps the press for the release.
  void on_mouse_down(const fendrel::MouseDownEvent& event, fendrel::Window& window, Cx& cx);
  // A left or right release over the input: ends the pointer selection
  // and its auto-scroll.
  void on_mouse_up(const fendrel::MouseUpEvent& event, fendrel::Window& window, Cx& cx);
  // A right press and release on the frame drawn around the input (its
  // padding, inside its border), handled as ones on the text, so that the
  // whole inside of the frame opens the menu. The text's own listeners run
  // first: a press they took already is not taken twice, and a release
  // finds no press left to take.
  void on_frame_right_down(const fendrel::MouseDownEvent& event, fendrel::Window& window, Cx& cx);
  void on_frame_right_up(const fendrel::MouseUpEvent& event, fendrel::Window& window, Cx& cx);
  // A pointer move over the input; only the code editor's hover looks at it.
  void on_mouse_move(const fendrel::MouseMoveEvent& event, fendrel::Window& window, Cx& cx);
  // Whole wheel lines glide, other deltas (and every delta under reduced
  // motion) scroll at once; an event that cannot move the text is left to
  // the scrollers around the input.
  void on_scroll_wheel(const fendrel::ScrollWheelEvent& event, fendrel::Window& window, Cx& cx);
  // A move with the left button held, anywhere in the window: extends the
  // pointer selection (a column from the column anchor) and, in text areas
  // and code editors, scrolls while the pointer is near or past the top or
  // bottom edge.
  void on_drag_move(fendrel::Point<fendrel::Pixels> position, fendrel::Window& window, Cx& cx);
  // The drags' scrolling at the top and bottom edges: while `y` lies in or
  // past the band inside either edge the text scrolls every tick, faster
  // the further out, and `extend` follows it to the auto-scroll's pointer;
  // elsewhere scrolling stops.
  using DragExtend = void (*)(Self& input, fendrel::Point<fendrel::Pixels> target, Cx& cx);
  void auto_scroll_drag(fendrel::Pixels y, DragExtend extend, Cx& cx);
  // A release of any button anywhere in the window: the drag, its column
  // anchor and its auto-scroll end, wherever the pointer is.
  void end_pointer_selection();
  // One frame of the wheel glide.
  void glide_scroll(fendrel::Window& window, Cx& cx);
  // Where the pointer rests over the text of a code editor: with alt held
  // the hover and the definition link hide, with control the definition
  // link is asked for, else a shown link goes and the hover is asked for;
  // then the hovered diagnostic.
  void on_pointer_hover(std::size_t offset, const fendrel::MouseMoveEvent& event, fendrel::Window& window, Cx& cx);
  // The definition link at `offset` (code editors; nothing elsewhere).
  void handle_hover_definition(std::size_t offset, fendrel::Window& window, Cx& cx);
  // The column selection's start: the offset and the columns past its
  // line's end.
  const std::optional<std::pair<std::size_t, std::size_t>>& column_anchor() const { return m_column_anchor; }
  const fendrel::ScrollGlide& glide() const { return m_glide; }
  // Lets an owner keep right presses from preparing a context menu.
  void set_context_menu_enabled(bool on) { m_context_menu_enabled = on; }
  // The right release over the input: takes the pending right press and,
  // unless the input is disabled or a popover is open, moves the caret to
  // the pressed offset when it lies outside the primary selection and, after
  // the current update, hands the context menu handler an empty menu, the
  // capabilities and the press position.
  void handle_right_click_menu(fendrel::Window& window, Cx& cx);
  // Who fills and shows the context menu; none shows nothing.
  void set_context_menu_handler(std::shared_ptr<const InputContextMenuHandler> handler) {
    m_context_menu_handler = std::move(handler);
  }
  InputContextMenuCapabilities context_menu_capabilities() const;
  // Where the last right press over the input went down (window
  // coordinates) and the offset there, until a right release takes it.
  const std::optional<std::pair<fendrel::Point<fendrel::Pixels>, std::size_t>>& pending_right_click() const {
    return m_pending_right_click;
  }

  // ---------------------------------------------------------------------
  // Touch: the long-press selection, its two handles and its edit menu
  //
  // The touch range is the selection the handles belong to. The overlay
  // that draws the handles and the menu asks `touch_selection` every frame
  // and calls the drag operations back from a handle's touch phases.

  // The text element's long press. The first phase selects the word under
  // the press (a caret where there is none or it is white space; the whole
  // text when masked), after focusing the input, and shows the handles;
  // moves extend the selection, keeping that word; the end shows the menu.
  // A disabled input refuses the first phase (false) and changes nothing;
  // every other call answers true.
  bool on_long_press(const fendrel::LongPressEvent& event, fendrel::Window& window, Cx& cx);
  // Where the handles go: none unless the touch range is exactly the
  // primary selection and a paint was recorded, so that moving the cursor
  // by other means hides the handles while the range stays set.
  std::optional<TouchSelection> touch_selection() const;
  // The primary selection becomes the touch selection, menu shown.
  void keep_touch_selection(Cx& cx);
  // A handle's touch: its end becomes the primary selection's head and the
  // menu hides. Nothing without a shown touch selection.
  void begin_edge_drag(SelectionEdge edge, fendrel::Point<fendrel::Pixels> position, Cx& cx);
  // The finger moved: the dragged end follows it, and in text areas and
  // code editors the text scrolls while the handle is held near or past the
  // top or bottom edge. Nothing without a dragged handle.
  void update_edge_drag(fendrel::Point<fendrel::Pixels> position, Cx& cx);
  // The dragged end moved to the text under `target` (window coordinates).
  // An end dragged past the other swaps them, the handle under the finger
  // becoming the other edge; a move that would collapse the selection is
  // undone.
  void extend_edge_drag_to(fendrel::Point<fendrel::Pixels> target, Cx& cx);
  // The handle was let go: scrolling stops and the menu shows.
  void end_edge_drag(Cx& cx);
  // The menu's select-all: the whole text selected; the handles and the
  // menu stay when a touch selection was set, and stay hidden otherwise.
  void select_all_from_edit_menu(fendrel::Window& window, Cx& cx);
  // Drops the touch selection (range, dragged handle, menu) without
  // redrawing; whether one was set.
  bool hide_touch_selection();
  const std::optional<fendrel::ByteRange>& touch_range() const { return m_touch_range; }
  const std::optional<SelectionEdge>& touch_drag_edge() const { return m_touch_drag_edge; }
  bool touch_menu_visible() const { return m_touch_menu_visible; }
  // The distance from the finger to the dragged handle's caret middle.
  fendrel::Point<fendrel::Pixels> touch_drag_offset() const { return m_touch_drag_offset; }
  // Hides the touch edit menu; whether it was shown.
  bool hide_touch_menu() { return std::exchange(m_touch_menu_visible, false); }
  // The context menu handler installed last; none shows nothing.
  const std::shared_ptr<const InputContextMenuHandler>& context_menu_handler() const { return m_context_menu_handler; }

  // ---------------------------------------------------------------------
  // Language features (the code editor's; other modes have none)

  // The element of the input with the mode's action listeners added: the
  // code editor's "input::ToggleCodeActions" and "input::GoToDefinition";
  // other modes add nothing. The listeners hold the input weakly.
  static fendrel::Div register_actions(fendrel::Div element, const fendrel::Entity<Self>& input,
                                       fendrel::Window& window);
  // Empties the colour and token lists and cancels the four language-server
  // requests. Does not notify.
  void reset_language_features();
  // Asks the installed colour and token sources again, for the current
  // text, after a short delay; a newer call cancels an older one's request.
  void refresh_language_features(fendrel::Window& window, Cx& cx);
  // What the text element paints over the text: the decoration layers and
  // the semantic-token styles of `range`; empty outside the code editor.
  std::vector<std::span<const TextDecoration>> decoration_layers() const { return m_extras.decoration_layers(); }
  std::vector<std::pair<fendrel::ByteRange, fendrel::HighlightStyle>> semantic_token_styles(
      fendrel::ByteRange range, const HighlightStyleResolver& resolver) const {
    return m_extras.semantic_token_styles(m_text, range, resolver);
  }

  // The handlers of the code editor's two actions.
  void on_action_toggle_code_actions(const ToggleCodeActions& action, fendrel::Window& window, Cx& cx)
    requires is_editor_mode<M>;
  void on_action_go_to_definition(const GoToDefinition& action, fendrel::Window& window, Cx& cx)
    requires is_editor_mode<M>;

  // Completion, inline completion and code actions: each returns at once
  // and starts nothing while its source is missing.

  // After a typed change (`replaced`, offsets before the edit, now holds
  // `text`): drops the ghost text and schedules a new request, then asks the
  // completion source whether the change starts or continues a completion
  // and, when it does, requests items for the caret. Nothing while a chosen
  // completion is being inserted, or in a disabled or read-only editor.
  void handle_completion_trigger(fendrel::ByteRange replaced, std::string_view text, fendrel::Window& window, Cx& cx)
    requires is_editor_mode<M>;
  // Writes a chosen completion item into the text, as its edit says or, with
  // none, over start..end (the menu's range; it never starts before the
  // caret's line). Schedules no new completion; focuses the editor.
  void insert_completion(const CompletionItem& item, std::size_t start, std::size_t end, fendrel::Window& window,
                         Cx& cx)
    requires is_editor_mode<M>;
  // Requests a ghost-text suggestion for the caret after the source's pause.
  void schedule_inline_completion(fendrel::Window& window, Cx& cx)
    requires is_editor_mode<M>;
  // Drops the suggestion and cancels its request; redraws.
  void clear_inline_completion(Cx& cx)
    requires is_editor_mode<M>;
  // Inserts the shown suggestion at the caret; false when none is shown.
  bool accept_inline_completion(fendrel::Window& window, Cx& cx)
    requires is_editor_mode<M>;
  // Asks every code-action source, in order, for the first selection's
  // actions, and opens the menu with what they give.
  void handle_code_action_trigger(fendrel::Window& window, Cx& cx)
    requires is_editor_mode<M>;
  // Hands a chosen action back to the source of its id, which carries it
  // out; nothing when no source of that id is registered.
  void perform_code_action(const CodeActionItem& item, fendrel::Window& window, Cx& cx)
    requires is_editor_mode<M>;
  // Whether the right-click menu may offer the two entries.
  bool can_go_to_definition() const;
  bool can_show_code_actions() const;

  // ---------------------------------------------------------------------
  // Find (the input's side of the find panel)

  // The "input::Search" and "input::Replace" actions. False, changing
  // nothing, when the input is not searchable, so that the key goes on to
  // outer handlers. Otherwise counts the request and opens and activates the
  // session, in replace mode only when replace is asked for and enabled and
  // the input is neither disabled nor read-only. A non-empty primary
  // selection becomes the query (never in a masked input, whose text stays
  // hidden); a new query makes current the first match
  // that ends at or after the first visible byte (the last match when all
  // end before it). Then the text is matched again and the input redrawn.
  bool open_search(SearchRequest request, Cx& cx);
  // The panel's query: activates the session, recompiles when the query or
  // its folding changed, matches the current text and redraws.
  void update_search_query(std::string_view query, CaseFolding folding, Cx& cx);
  // The panel hidden: the session stays, but edits stop matching.
  void close_search(Cx& cx);
  // Turning search off closes an open session; turning replace off ends
  // replace mode.
  void set_searchable(bool on, Cx& cx);
  void set_replace_enabled(bool on, Cx& cx);
  // The panel's two replace buttons. Both change nothing and answer false
  // (0) when the input does not permit replacing or is disabled or
  // read-only. Otherwise the matches are first made again when the text
  // changed since they were made, so that no stale range is ever replaced.
  // Replacement text that is not UTF-8 is repaired with U+FFFD; a single-line
  // input drops its line breaks and refuses a value its checks refuse.
  //
  // `replace_current_search_match` replaces the current match as the
  // program edits (no typing aids) and answers whether it did. The index
  // stays, so the next match becomes current, and the view follows forward
  // only; after the last match the first becomes current and the view may
  // move either way.
  //
  // `replace_all_search_matches` replaces every match of the text as it
  // stands, never one the replacements make, as one edit: one undo step and
  // one change event. Tokens, folds, decorations and cursors outside the
  // matches stay where they were (a cursor inside a match ends after its
  // replacement), and the history keeps only the matched and inserted
  // texts. Answers the number of matches replaced.
  bool replace_current_search_match(std::string_view replacement, fendrel::Window& window, Cx& cx);
  std::size_t replace_all_search_matches(std::string_view replacement, fendrel::Window& window, Cx& cx);
  // For the panel, which moves the current match.
  SearchSession& search() { return m_search; }

  // ---------------------------------------------------------------------
  // Reading

  const Rope& text() const { return m_text; }
  const Selections& selections() const { return m_selections; }
  void set_selections(Selections selections) { m_selections = std::move(selections); }
  const UndoManager& history() const { return m_history; }
  UndoManager& history() { return m_history; }
  const InlineTokenStore* token_store() const { return m_token_store.get(); }
  const std::optional<InlineToken>& pending_token() const { return m_pending_token; }
  const InlineTokenPresentation& token_presentation() const { return m_token_presentation; }
  const LayoutMode& layout_mode() const { return m_layout_mode; }
  LayoutMode& layout_mode() { return m_layout_mode; }
  void set_layout_mode(LayoutMode mode) { m_layout_mode = std::move(mode); }
  const DisplayMap& display_map() const { return m_display_map; }
  DisplayMap& display_map() { return m_display_map; }
  const fendrel::FocusHandle& focus_handle() const { return m_focus_handle; }
  const fendrel::Entity<BlinkCursor>& blink_cursor() const { return m_blink_cursor; }
  const std::optional<LastLayout>& last_layout() const { return m_last_layout; }
  const SearchSession& search() const { return m_search; }
  std::uint64_t search_open_count() const { return m_search_open_count; }
  const std::optional<NumberStep>& number_step() const { return m_number_step; }
  const fendrel::ScrollHandle& scroll_handle() const { return m_scroll_handle; }
  const std::optional<fendrel::Font>& font_override() const { return m_font_override; }
  const InputEditorStyle& editor_style() const { return m_editor_style; }
  const InputEditorStyle& editor_style_base() const { return m_editor_style_base; }
  // Stores the style in both copies the input keeps.
  void set_editor_style(InputEditorStyle style) {
    m_editor_style = style;
    m_editor_style_base = std::move(style);
  }
  const std::shared_ptr<const DiagnosticEntry>& hovered_diagnostic() const { return m_hovered_diagnostic; }
  const auto_scroll::AutoScroll& auto_scroll() const { return m_auto_scroll; }
  const fendrel::Bounds<fendrel::Pixels>& input_bounds() const { return m_input_bounds; }
  const fendrel::Size<fendrel::Pixels>& content_size() const { return m_content_size; }
  const fendrel::Edges<fendrel::Pixels>& editor_paddings() const { return m_editor_paddings; }
  // The room around a text area's or code editor's text inside its box
  // (the element hosting the input pads by it); redraws.
  void set_editor_paddings(fendrel::Edges<fendrel::Pixels> paddings, Cx& cx) {
    m_editor_paddings = paddings;
    cx.notify();
  }
  // The same without a redraw, for a host that sets them while it renders.
  void store_editor_paddings(fendrel::Edges<fendrel::Pixels> paddings) { m_editor_paddings = paddings; }
  bool replace_enabled() const { return m_replace_enabled; }
  bool selecting() const { return m_selecting; }
  bool inserting_completion() const { return m_inserting_completion; }
  bool context_menu_enabled() const { return m_context_menu_enabled; }
  fendrel::TextAlign text_align() const { return m_text_align; }
  void set_text_align(fendrel::TextAlign align) { m_text_align = align; }
  // Byte ranges of the text to UTF-16 code units and back, each end alone;
  // an end inside a character counts from that character's start.
  fendrel::Utf16Range range_to_utf16(fendrel::ByteRange range) const;
  fendrel::ByteRange range_from_utf16(fendrel::Utf16Range range) const;
  const ModeExtras<M>& extras() const { return m_extras; }
  ModeExtras<M>& extras() { return m_extras; }
  const MaskPattern& mask_pattern() const { return m_mask_pattern; }
  void set_mask_pattern(MaskPattern pattern) { m_mask_pattern = std::move(pattern); }
  const fendrel::SharedString& placeholder() const { return m_placeholder; }
  void set_placeholder(fendrel::SharedString text) { m_placeholder = std::move(text); }
  const std::optional<fendrel::ByteRange>& marked_range() const { return m_marked_range; }
  void set_marked_range(std::optional<fendrel::ByteRange> range) { m_marked_range = range; }
  fendrel::AnyWindowHandle window_handle() const { return m_window_handle; }
  std::uint64_t window_subscription_count() const { return m_window_subscription_count; }

  std::uint64_t next_selection_id() const { return m_next_selection_id; }
  std::uint64_t edit_version() const { return m_edit_version; }
  bool disabled() const { return m_disabled; }
  bool readonly() const { return m_readonly; }
  bool masked() const { return m_masked; }
  void set_masked(bool on) { m_masked = on; }
  // The loading flag the frame shows a spinner for; redraws on a change.
  bool loading() const { return m_loading; }
  void set_loading(bool on, Cx& cx) {
    if (m_loading == on)
      return;
    m_loading = on;
    cx.notify();
  }
  bool searchable() const { return m_searchable; }
  bool soft_wrap() const { return m_soft_wrap; }
  bool emit_changes() const { return m_emit_changes; }
  void set_emit_changes(bool on) { m_emit_changes = on; }
  bool programmatic_input() const { return m_programmatic_input; }
  bool replaying_history() const { return m_replaying_history; }
  bool inserting_token() const { return m_inserting_token; }
  bool needs_full_refresh() const { return m_needs_full_refresh; }
  bool enter_submits() const { return m_enter_submits; }
  bool clear_on_escape() const { return m_clear_on_escape; }
  // Whether `value` may stand in the input: the empty text always; else the
  // caller's check, then the mask, then the pattern (found anywhere in the
  // value; anchors in the pattern still apply) must all accept it.
  bool is_valid_input(std::string_view value, fendrel::App& app) const;
  using Validate = std::function<bool(std::string_view value, fendrel::App& app)>;
  void set_validate(Validate validate) { m_validate = std::move(validate); }
  // A pattern that does not compile is refused and the old one stays.
  base::Result<void> set_pattern(std::string_view pattern);
  void clear_pattern() { m_pattern.reset(); }
  const std::optional<TextPattern>& pattern() const { return m_pattern; }
  // The single-line clean-up of inserted text: numbers normalised, line
  // breaks removed. Answers `text` itself or a view of `storage`.
  std::string_view normalize_input(std::string_view text, std::string& storage) const;
  bool language_refresh_pending() const { return m_language_refresh_pending; }

 private:
  InputBaseState(fendrel::Window& window, Cx& cx);

  // Records one replaced range and moves the tokens with it; whether the
  // history kept it.
  bool push_history(const Rope& before, fendrel::ByteRange range, std::string_view inserted,
                    std::optional<EditKind> kind, CursorSelection before_selection,
                    std::optional<CursorSelection> after_selection);
  // The code editor's rows when it wraps them; none elsewhere.
  const TextWrapper* wrapped_rows() const {
    return is_editor_mode<M> && m_soft_wrap ? &m_display_map.wrapper() : nullptr;
  }
  // The primary cursor: the end of the composition, else the primary
  // selection's head.
  std::size_t primary_cursor() const {
    return m_marked_range ? m_marked_range->end : m_selections.primary().head();
  }
  // Where typed text goes: the given range, else the composition, else the
  // primary selection, widened over tokens.
  fendrel::ByteRange target_range(std::optional<fendrel::Utf16Range> utf16_range) const;
  // The single-line edit: one range, validated and masked.
  void replace_in_line(std::optional<fendrel::Utf16Range> utf16_range, std::string_view text,
                       std::optional<EditKind> hint, fendrel::Window& window, Cx& cx);
  // The code editor's closing of a typed opener; whether it closed one.
  bool auto_close(fendrel::ByteRange target, std::string_view typed, const CursorSelection& before,
                  fendrel::Window& window, Cx& cx);
  // A caret at `offset`, moved out of a token it would cut, as the only
  // selection.
  void collapse_to(std::size_t offset);
  void on_focus(fendrel::Window& window, Cx& cx);
  void on_blur(fendrel::Window& window, Cx& cx);
  void subscribe_window(fendrel::Window& window, Cx& cx);

  // In release order.
  ModeExtras<M> m_extras;
  fendrel::FocusHandle m_focus_handle;
  LayoutMode m_layout_mode;
  Rope m_text;
  DisplayMap m_display_map;
  UndoManager m_history;
  std::unique_ptr<InlineTokenStore> m_token_store;
  std::optional<InlineToken> m_pending_token;
  InlineTokenPresentation m_token_presentation;
  std::unique_ptr<TokenLayoutCache> m_token_layout_cache;
  std::optional<PendingTokenPress> m_pending_token_press;
  SearchSession m_search;
  fendrel::Entity<BlinkCursor> m_blink_cursor;
  Selections m_selections;
  std::optional<LastLayout> m_last_layout;
  Validate m_validate;
  std::optional<TextPattern> m_pattern;
  std::optional<fendrel::Bounds<fendrel::Pixels>> m_last_bounds;
  std::optional<fendrel::Point<fendrel::Pixels>> m_pending_scroll_offset;
  std::optional<std::size_t> m_scroll_context_rows;
  std::optional<ScrollRequest> m_last_scroll_request;
  // The selection a drag extends from (a double-clicked word stays whole).
  std::optional<CursorSelection> m_selection_origin;
  std::optional<NumberStep> m_number_step = NumberStep{};
  fendrel::ScrollHandle m_scroll_handle;
  std::optional<fendrel::Font> m_font_override;
  InputEditorStyle m_editor_style;
  InputEditorStyle m_editor_style_base;
  MaskPattern m_mask_pattern;
  fendrel::SharedString m_placeholder;
  std::shared_ptr<const DiagnosticEntry> m_hovered_diagnostic;
  std::vector<fendrel::Subscription> m_subscriptions;
  std::vector<fendrel::Subscription> m_window_subscriptions;
  auto_scroll::AutoScroll m_auto_scroll;

  std::uint64_t m_next_selection_id = 1;
  std::uint64_t m_edit_version = 0;
  std::uint64_t m_search_open_count = 0;
  // How many times the window subscriptions were made (once at creation).
  std::uint64_t m_window_subscription_count = 0;
  fendrel::AnyWindowHandle m_window_handle;
  fendrel::Bounds<fendrel::Pixels> m_input_bounds;
  fendrel::Size<fendrel::Pixels> m_content_size;
  fendrel::Edges<fendrel::Pixels> m_editor_paddings;
  std::optional<fendrel::ByteRange> m_marked_range;
  bool m_replaying_history = false;
  bool m_searchable = is_editor_mode<M>;
  bool m_soft_wrap = true;
  bool m_disabled = false;
  bool m_readonly = false;
  bool m_masked = false;
  bool m_emit_changes = true;
  bool m_clear_on_escape = false;
  bool m_programmatic_input = false;
  bool m_inserting_token = false;
  bool m_enter_submits = false;
  bool m_needs_full_refresh = false;
  bool m_language_refresh_pending = false;
  bool m_loading = false;
  bool m_replace_enabled = true;
  bool m_selecting = false;
  bool m_inserting_completion = false;
  bool m_context_menu_enabled = true;
  fendrel::TextAlign m_text_align = fendrel::TextAlign::Left;
  // The primary caret at a wrap point belongs to the upper row.
  bool m_cursor_affinity = false;
  bool m_show_whitespace = false;
  bool m_wrapping_indent = false;
  std::optional<std::size_t> m_bottom_rows;
  std::size_t m_last_cursor_offset = 0;
  std::optional<CursorSelection> m_revealed_selection;
  mutable std::optional<std::pair<LongestLineKey, fendrel::Pixels>> m_longest_line;
  mutable std::optional<ScrollbarLayout> m_scrollbar_layout;
  // The number bounds that blur clamps a single-line number input to.
  std::optional<double> m_minimum;
  std::optional<double> m_maximum;

  // ---------------------------------------------------------------------
  // Pointer: the column selection's start while an alt drag runs, the
  // wheel's glide and the right press the context menu waits on.
  std::optional<std::pair<std::size_t, std::size_t>> m_column_anchor;
  fendrel::ScrollGlide m_glide;
  std::optional<std::pair<fendrel::Point<fendrel::Pixels>, std::size_t>> m_pending_right_click;
  std::shared_ptr<const InputContextMenuHandler> m_context_menu_handler;
  // Whether alt was down when the input was last drawn (the cursor shape).
  bool m_drawn_alt = false;

  // ---------------------------------------------------------------------
  // Touch: the range the handles belong to, the handle being dragged, the
  // distance from the finger to that handle's caret and the edit menu. The
  // drag's last target is the auto-scroll's pointer, as for the mouse.
  std::optional<fendrel::ByteRange> m_touch_range;
  std::optional<SelectionEdge> m_touch_drag_edge;
  fendrel::Point<fendrel::Pixels> m_touch_drag_offset;
  bool m_touch_menu_visible = false;
};

extern template class InputBaseState<InputMode>;
extern template class InputBaseState<TextareaMode>;
extern template class InputBaseState<EditorMode>;

}  // namespace fendrel_base::input

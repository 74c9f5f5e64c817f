// The state behind every rich-text view: the source text (markdown or
// HTML), the content that the view shows, and the pipeline that turns new
// text into content. Small full replacements are read at once on the
// interface thread; appends and large replacements go to the view's own
// background parser, and only the newest result is shown.
//
// Callers give either whole texts (`set_text`, which turns a text that only
// extends the old one into an append) or only what arrived
// (`append_text`), and switch streaming on while a reply arrives, so that
// its unfinished tail is mended before it is shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fendrel/app/context.h"
#include "fendrel/elements/list_state.h"
#include "fendrel/entity/entity.h"
#include "fendrel/executor/channel.h"
#include "fendrel/executor/task.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/text_style.h"
#include "fendrel/window/focus.h"
#include "fendrel_base/auto_scroll/auto_scroll.h"
#include "fendrel_base/text/block_window.h"
#include "fendrel_base/text/document.h"
#include "fendrel_base/text/line_span.h"
#include "fendrel_base/text/pipeline.h"
#include "fendrel_base/text/range_highlight.h"
#include "fendrel_base/text/reveal.h"
#include "fendrel_base/text/selection_adapter.h"
#include "fendrel_base/text/stream_fade.h"

namespace fendrel {
class AnyElement;
class Window;
}  // namespace fendrel

namespace fendrel_base::text::state {

// Full replacements up to this many bytes are read on the interface thread.
inline constexpr std::size_t k_sync_parse_limit = 4096;

// The callbacks a text view hands to the blocks it draws, copied from its
// element every frame; each may be absent (null). Plain value; copies share
// the callbacks.
struct TextViewCallbacks {
  decltype(NodeContext::code_block_actions) code_block_actions;
  decltype(NodeContext::code_highlighter) code_highlighter;
  decltype(NodeContext::table_actions) table_actions;
  decltype(NodeContext::image_source) image_source;
  decltype(NodeContext::on_link_click) on_link_click;
};

// A double or triple click's selection, until the next selection change:
// where it was made, relative to the view's content (window point minus the
// view's origin minus the list's scroll offset), and what it selects. A
// visual-line selection gets the line's bounds, relative in the same way,
// from the element that was clicked. Plain value.
struct MultiClickSelection {
  enum class Mode : std::uint8_t { Word = 0, Paragraph = 1, VisualLine = 2 };

  fendrel::Point<fendrel::Pixels> point;
  Mode mode = Mode::Word;
  std::optional<fendrel::Bounds<fendrel::Pixels>> line_bounds;
};

// The entity behind a rich-text view.
//
// Threading: main-thread-only; the parser task it starts runs on the
// background executor and shares only the channels and immutable content.
class TextViewState {
 public:
  // Starts both tasks and reads `text` (at once when it is at most
  // `k_sync_parse_limit` bytes). Runs inside the entity's creation, whose
  // context it takes.
  TextViewState(bool is_html, std::string_view text, fendrel::Context<TextViewState>& cx);
  // A new view entity over `text`.
  static fendrel::Entity<TextViewState> create(fendrel::App& app, bool is_html, std::string_view text);

  TextViewState(TextViewState&&) noexcept = default;
  TextViewState& operator=(TextViewState&&) noexcept = default;

  // The whole current source. A text that only extends the old one goes as
  // an append of the new bytes (unless a line of the new tail may be a link
  // definition, which can change earlier blocks); anything else is a full
  // replacement. The same text again does nothing.
  void set_text(std::string_view text, fendrel::Context<TextViewState>& cx);
  // The same update as `set_text` of the current text followed by `delta`,
  // without comparing the whole text with the old one.
  void append_text(std::string_view delta, fendrel::Context<TextViewState>& cx);
  // On: the shown tail is mended at once. Off: the whole source is read
  // again without mending.
  void set_streaming(bool streaming, fendrel::Context<TextViewState>& cx);
  // Reads the source again only when the new extensions read differently.
  void set_markdown_extensions(std::shared_ptr<const MarkdownExtensions> extensions,
                               fendrel::Context<TextViewState>& cx);
  // The single entry into the pipeline: stamps the next generation and
  // reads the update here or sends it to the parser.
  void increment_update(std::string text, bool append, fendrel::Context<TextViewState>& cx);
  // Before an append result replaces the content, whose first `kept`
  // blocks stay and which then has `new_count` blocks: the list gets one
  // item per new block, and the items from the first changed block on are
  // measured again.
  void splice_appended_blocks(std::size_t kept, std::size_t new_count);
  // Before a result whose block count differs from the shown one replaces
  // it: splices the list so that the items of the leading blocks that did
  // not change stay, where the render would otherwise start the list afresh
  // and lose the reader's place (a reply's final parse can split its blocks
  // otherwise than the streamed appends did). `kept`: the shown blocks the
  // result keeps ahead of `next`'s blocks.
  void keep_list_through_recount(std::size_t kept, const ParsedDocument& next);
  // The apply task's step for one result.
  void apply_update(ParsedUpdate update, fendrel::Context<TextViewState>& cx);

  // The view's element tree (view_root.cpp): the blocks in a column or, in
  // list mode, in a virtual list; the parse error instead while there is
  // one.
  fendrel::AnyElement render(fendrel::Window& window, fendrel::Context<TextViewState>& cx);

  // The text an element hands over every frame: nothing happens while it is
  // the same shared string as last time and the source still has its
  // length; otherwise it goes to `set_text`.
  void set_element_text(const fendrel::SharedString& text, fendrel::Context<TextViewState>& cx);
  // The select-all action: selects everything in a selectable view, and
  // lets the action go on to outer handlers otherwise.
  void on_action_select_all(fendrel::Context<TextViewState>& cx);

  // Settings that the element copies in every frame.
  const std::shared_ptr<const TextViewStyle>& style() const { return m_style; }
  // A new style; the content epoch moves on.
  void set_style(std::shared_ptr<const TextViewStyle> style);
  const TextViewCallbacks& callbacks() const { return m_callbacks; }
  void set_callbacks(TextViewCallbacks callbacks) { m_callbacks = std::move(callbacks); }
  const std::shared_ptr<const MarkdownExtensions>& markdown_extensions() const { return m_markdown_extensions; }
  std::optional<std::size_t> max_lines() const { return m_max_lines; }
  void set_max_lines(std::optional<std::size_t> lines) { m_max_lines = lines; }
  bool selectable() const { return m_selectable; }
  void set_selectable(bool selectable) { m_selectable = selectable; }
  bool copy_mode() const { return m_copy_mode; }
  void set_copy_mode(bool markdown) { m_copy_mode = markdown; }
  bool list_mode() const { return m_list_mode; }
  void set_list_mode(bool list_mode) { m_list_mode = list_mode; }
  // Set by the element's prepaint when the content does not fit its line
  // limit.
  bool overflowing() const { return m_overflowing; }
  void set_overflowing(bool overflowing) { m_overflowing = overflowing; }
  // The view's root at the last prepaint.
  fendrel::Bounds<fendrel::Pixels> bounds() const { return m_bounds; }
  // The lines laid out this frame (filled under a line limit).
  const SharedLineSpans& line_spans() const { return m_line_spans; }
  bool style_changed() const { return m_style_changed; }

  const std::string& text() const { return m_text; }
  const ParsedContent& content() const { return m_content; }
  const std::optional<fendrel::SharedString>& error() const { return m_error; }
  bool is_html() const { return m_is_html; }
  bool streaming() const { return m_streaming; }
  bool appended() const { return m_appended; }
  std::uint64_t generation() const { return m_generation; }
  // The newest generation whose result the view shows; never goes back.
  std::uint64_t shown_generation() const { return m_shown_generation; }
  std::uint64_t last_replace_generation() const { return m_last_replace_generation; }
  std::uint64_t highlight_generation() const { return m_highlight_generation; }
  std::uint64_t content_epoch() const { return m_content_epoch; }
  const fendrel::ListState& list_state() const { return m_list_state; }
  fendrel::ListState& list_state() { return m_list_state; }
  const fendrel::FocusHandle& focus_handle() const { return m_focus_handle; }
  StreamFadeTracker& stream_fade() { return m_stream_fade; }
  const StreamFadeTracker& stream_fade() const { return m_stream_fade; }

  // The shown version for highlighting: its source, blocks and index (built
  // on first use, afresh for every new version).
  RenderedText rendered_text() const;
  // Highlights ranges of the shown version's flat text (find in a
  // conversation) and notifies. They follow the text through later updates
  // while their leaves keep their start. A range that does not resolve
  // (reversed, past the text, splitting a character) leaves the current
  // highlights as they were and gives its position; ranges over no leaf
  // text clear them.
  std::expected<void, UnresolvedHighlight> set_range_highlights(std::span<const RangeHighlight> highlights,
                                                                fendrel::Context<TextViewState>& cx);
  void clear_range_highlights(fendrel::Context<TextViewState>& cx);
  // Null when nothing is highlighted.
  const std::shared_ptr<const RangeHighlightFrame>& range_highlights() const { return m_range_highlights; }
  // Asks the view to bring `target` into view, replacing any reveal it was
  // working on, and notifies. The render drives the hand-shake through
  // `pending_reveal` and gives up after a second or seven scrolls.
  void reveal(RevealTarget target, fendrel::Context<TextViewState>& cx);
  std::optional<PendingReveal>& pending_reveal() { return m_pending_reveal; }
  const std::optional<PendingReveal>& pending_reveal() const { return m_pending_reveal; }
  // The fade tick's timer fired: the next render asks for the next frame.
  void end_fade_tick(fendrel::Context<TextViewState>& cx);
  bool window_selection() const { return m_window_selection; }
  // Set while the window selection is active in this view: focused here, or
  // a drag selecting over it.
  void set_window_selection(bool covered) { m_window_selection = covered; }
  bool all_selected() const { return m_all_selected; }

  // --- Selection (selection_adapter.cpp)

  selection_adapter::TextViewSelectionAdapter& selection_adapter() { return m_selection_adapter; }
  const selection_adapter::TextViewSelectionAdapter& selection_adapter() const { return m_selection_adapter; }
  const std::optional<MultiClickSelection>& multi_click() const { return m_multi_click; }
  // The line a visual-line click hit, relative to the content; ignored
  // without a multi-click selection.
  void set_multi_click_line_bounds(fendrel::Bounds<fendrel::Pixels> bounds);
  // The text of a double or triple click, copied instead of the blocks'.
  const std::optional<std::string>& selected_text_override() const { return m_selected_text_override; }
  void clear_selected_text_override() { m_selected_text_override.reset(); }
  // Selects the whole view as a selection of its own and notifies.
  void select_all(fendrel::Context<TextViewState>& cx);
  // A double or triple click at window point `point` selected `text`
  // (empty for a visual line). The caller notifies.
  void set_multi_click_selection(MultiClickSelection::Mode mode, std::string text,
                                 fendrel::Point<fendrel::Pixels> point, fendrel::Context<TextViewState>& cx);
  // The top-level block under window height `y`: only in list mode, the
  // last block below the end, none in an empty list.
  std::optional<std::size_t> block_ix_at(fendrel::Pixels y) const;
  // The selected text of the blocks in the inclusive `range` (clamped to
  // the document), plain or, in copy mode, as markdown; without a range,
  // from the first to the last block that holds a selection.
  std::string selected_text_in(std::optional<std::pair<std::size_t, std::size_t>> range) const;
  // The list-mode auto-scroll: scrolls the list by `speed` logical pixels
  // every tick while a speed is set; none stops it.
  void set_auto_scroll(std::optional<float> speed, fendrel::Context<TextViewState>& cx);
  void stop_auto_scroll() { m_auto_scroll.stop(); }
  const auto_scroll::AutoScroll& auto_scroll() const { return m_auto_scroll; }
  // The participant's clear: every selection of the view and its blocks
  // goes.
  void clear_all_selections();
  // A snapshot of the window selection arrived for this view.
  void apply_selection_snapshot(const std::optional<text_selection::SelectionSnapshot>& snapshot);

 private:
  // New channels and both tasks; the parser starts from empty content.
  void start_pipeline(fendrel::Context<TextViewState>& cx);
  // The update for `delta` once it is known that the new text is the old
  // one followed by `delta` (not empty).
  void extend_text(std::string_view delta, fendrel::Context<TextViewState>& cx);
  // Before `next` is shown: a fresh index for it, and the highlights and
  // the pending reveal carried over to it (`append`: it only added text).
  void reconcile_highlights(const ParsedContent& next, std::uint64_t generation, bool append);
  // The shown blocks as they were before the splice now under way.
  BlockList previous_blocks() const;
  // The shown blocks with all after the first `kept` replaced by `after`.
  std::shared_ptr<const std::vector<BlockNode>> splice_blocks(std::size_t kept, const std::vector<BlockNode>& after);
  // Shows `content` in place of the current content.
  void show_content(ParsedContent content, std::uint64_t generation, fendrel::Instant now);
  void clear_selection(fendrel::App& app);
  // Render steps (view_root.cpp).
  void check_inherited_style(fendrel::Window& window);
  void sync_list_items();
  NodeContext frame_context(std::shared_ptr<const StreamFadeFrame> fade_frame,
                            std::shared_ptr<const RevealRequest> reveal) const;
  // Render steps for the fade clock and a pending reveal; the second gives
  // the request for the blocks and sets `reveal_item` when the list must
  // scroll a block into view.
  std::shared_ptr<const StreamFadeFrame> advance_fade(fendrel::Context<TextViewState>& cx);
  std::shared_ptr<const RevealRequest> drive_reveal(fendrel::Window& window, fendrel::Instant now,
                                                    std::optional<std::size_t>& reveal_item);
  // Records the root's bounds; answers whether the window selection went
  // stale under the view and is to be cleared.
  bool prepaint_root(fendrel::Bounds<fendrel::Pixels> bounds, fendrel::App& app);

  fendrel::FocusHandle m_focus_handle;
  selection_adapter::TextViewSelectionAdapter m_selection_adapter;
  std::optional<MultiClickSelection> m_multi_click;
  std::optional<std::string> m_selected_text_override;
  auto_scroll::AutoScroll m_auto_scroll;
  fendrel::ListState m_list_state;
  SharedLineSpans m_line_spans = std::make_shared<const Locked<std::vector<LineSpan>>>();
  std::shared_ptr<const TextViewStyle> m_style = default_text_view_style();
  TextViewCallbacks m_callbacks;
  std::shared_ptr<const MarkdownExtensions> m_markdown_extensions;
  ParsedContent m_content;
  // The shown block list when the view made it itself, from appended
  // blocks: while nothing else holds it, the next append changes it in place.
  std::shared_ptr<std::vector<BlockNode>> m_own_blocks;
  // After an append that changed the own block list in place, until the
  // new content is shown: how many leading blocks stayed, and the blocks
  // that were replaced, moved out of the list.
  std::optional<std::size_t> m_spliced_kept;
  std::vector<BlockNode> m_replaced_tail;
  StreamFadeTracker m_stream_fade;
  // Redraws the view about 30 times a second while a fade runs; the flag
  // is up from the tick's start until its timer fired.
  std::optional<fendrel::Task<void>> m_fade_task;
  bool m_fade_ticking = false;
  std::shared_ptr<const RenderedIndexCell> m_index_cell = std::make_shared<const RenderedIndexCell>();
  std::shared_ptr<const RangeHighlightFrame> m_range_highlights;
  // What the column of blocks drew and measured (block_window.h).
  std::shared_ptr<::fendrel_base::text::BlockWindow> m_block_window =
      std::make_shared<::fendrel_base::text::BlockWindow>();
  std::optional<PendingReveal> m_pending_reveal;
  std::string m_text;
  std::optional<fendrel::SharedString> m_element_text;
  // The window text style and rem size the last render saw.
  std::optional<std::pair<fendrel::TextStyle, fendrel::Pixels>> m_text_style;
  std::optional<fendrel::SharedString> m_error;
  std::optional<fendrel::Sender<UpdateOptions>> m_update_tx;
  fendrel::Task<void> m_parse_task;
  fendrel::Task<void> m_apply_task;
  std::optional<std::size_t> m_max_lines;
  fendrel::EntityId m_entity_id;
  fendrel::Bounds<fendrel::Pixels> m_bounds;
  std::uint64_t m_generation = 0;
  std::uint64_t m_shown_generation = 0;
  std::uint64_t m_highlight_generation = 0;
  std::uint64_t m_last_replace_generation = 0;
  std::uint64_t m_content_epoch = 0;
  // The content epoch when the list's items last matched the blocks: while
  // it holds, a longer block list only grew at its end.
  std::optional<std::uint64_t> m_list_epoch;
  bool m_window_selection = false;
  bool m_all_selected = false;
  bool m_style_changed = false;
  bool m_is_html = false;
  bool m_streaming = false;
  bool m_appended = false;
  bool m_selectable = false;
  bool m_copy_mode = false;
  bool m_list_mode = false;
  bool m_overflowing = false;
  // The parser ended on a failure inside the reader; the next update
  // starts a new one.
  bool m_parser_failed = false;
};

// Binds the view's keys: "ctrl-c" to copy and "ctrl-a" to select all, in
// key context "TextView".
void init(fendrel::App& app);

}  // namespace fendrel_base::text::state

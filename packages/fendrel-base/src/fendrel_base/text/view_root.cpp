// The rich-text view's render: the root column of its blocks (or the
// virtual list of them in list mode), the parse error in their place while
// there is one, the remeasure after a change of the inherited text style,
// the clock of the streamed-text fade, the steps of a pending reveal, and the
// hook that records the root's bounds at prepaint and clears the window's
// selection when the text moved under it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/list.h"
#include "fendrel/elements/text.h"
#include "fendrel/executor/task.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text/block_render.h"
#include "fendrel_base/text/block_window.h"
#include "fendrel_base/text/state.h"
#include "fendrel_base/text_selection/text_selection.h"

namespace fendrel_base::text::state {

using namespace fendrel;

namespace {

SizeRefinement<Length> view_root_full_size() { return SizeRefinement<Length>{Length(relative(1)), Length(relative(1))}; }

// About thirty fade frames a second.
constexpr Duration k_view_root_fade_tick = std::chrono::milliseconds(33);

// Waits one fade tick, then lets the view render its next fade frame. A
// view released meanwhile makes the update fail, which is all that happens.
Task<void> view_root_fade_tick(WeakEntity<TextViewState> weak, AsyncApp async) {
  co_await async.background_executor().timer(k_view_root_fade_tick);
  auto ended = async.update_entity(weak, [](TextViewState& s, Context<TextViewState>& cx) { s.end_fade_tick(cx); });
  static_cast<void>(ended);
}

// The block a reveal aims at: a block target by its index, a leaf target
// by the last block that starts at or before the leaf's block.
std::optional<std::size_t> view_root_reveal_block(const RevealTarget& target, const std::vector<BlockNode>& blocks) {
  if (const auto* block = std::get_if<RevealBlockTarget>(&target))
    return block->block < blocks.size() ? std::optional<std::size_t>(block->block) : std::nullopt;
  const std::uint64_t start = std::get<RevealLeafTarget>(target).key.block_start;
  for (std::size_t i = blocks.size(); i-- > 0;) {
    const std::optional<Span> span = blocks[i].span();
    if (span && span->start <= start)
      return i;
  }
  return std::nullopt;
}

}  // namespace

void TextViewState::check_inherited_style(Window& window) {
  // Every field of the style counts; floats compare exactly, so a NaN never
  // reads as unchanged.
  std::pair<TextStyle, Pixels> seen{window.text_style(), window.rem_size()};
  if (m_text_style && m_text_style->first == seen.first && m_text_style->second == seen.second)
    return;
  m_style_changed = true;
  m_appended = true;
  if (m_list_state.len() > 0)
    m_list_state.remeasure_items_with_scroll_anchor(0, m_list_state.len());
  m_text_style = std::move(seen);
}

void TextViewState::sync_list_items() {
  const std::size_t count = m_content.document.blocks->size();
  const std::size_t items = m_list_state.len();
  if (items != count) {
    // Blocks that only grew at the end since the list last matched them (no
    // full replacement in between) are spliced in, so a reader scrolled up
    // in a streaming reply stays where they are; anything else starts the
    // list afresh.
    if (items > 0 && count > items && m_list_epoch == m_content_epoch) {
      m_list_state.remeasure_items_with_scroll_anchor(items - 1, items);
      m_list_state.splice(items, items, count - items);
    } else {
      m_list_state.reset_items(count);
    }
  }
  m_list_epoch = m_content_epoch;
}

void TextViewState::end_fade_tick(Context<TextViewState>& cx) {
  m_fade_ticking = false;
  cx.notify();
}

std::shared_ptr<const StreamFadeFrame> TextViewState::advance_fade(Context<TextViewState>& cx) {
  std::shared_ptr<const StreamFadeFrame> frame =
      m_stream_fade.frame(cx.app().background_executor().now(), cx.app().reduced_motion());
  if (frame && !m_fade_ticking) {
    m_fade_ticking = true;
    m_fade_task.emplace(cx.spawn([](WeakEntity<TextViewState> weak, AsyncApp& async) {
      return view_root_fade_tick(std::move(weak), async);
    }));
  }
  return frame;
}

std::shared_ptr<const RevealRequest> TextViewState::drive_reveal(Window& window, Instant now,
                                                                 std::optional<std::size_t>& reveal_item) {
  // A line-limited view shows only its first lines: it cannot bring
  // anything into view.
  if (m_max_lines)
    m_pending_reveal.reset();
  if (!m_pending_reveal)
    return nullptr;
  if (!m_pending_reveal->wanted(now)) {
    m_pending_reveal.reset();
    return nullptr;
  }
  const bool by_block = std::holds_alternative<RevealBlockTarget>(m_pending_reveal->target);
  const std::optional<std::size_t> block = view_root_reveal_block(m_pending_reveal->target, *m_content.document.blocks);
  // Until the leaf was laid out somewhere, the list brings its block in
  // (a virtual list lays out only what it shows); after that the leaf's
  // own report steers the scroll.
  if (m_list_mode && block && (by_block || !m_pending_reveal->was_laid_out())) {
    const std::optional<Bounds<Pixels>> shown = m_list_state.bounds_for_item(*block);
    const Bounds<Pixels> viewport = m_list_state.viewport();
    if (!shown || !(shown->bottom() > viewport.origin.y) || !(shown->origin.y < viewport.bottom()))
      reveal_item = block;
  }
  std::optional<RevealRequest> request = m_pending_reveal->request();
  if (by_block || !request) {
    m_pending_reveal.reset();
    return nullptr;
  }
  window.request_animation_frame();
  return std::make_shared<const RevealRequest>(std::move(*request));
}

NodeContext TextViewState::frame_context(std::shared_ptr<const StreamFadeFrame> fade_frame,
                                         std::shared_ptr<const RevealRequest> reveal) const {
  NodeContext context;
  context.link_definitions = m_content.context.link_definitions;
  context.source_offset = m_content.context.source_offset;
  context.style = m_style;
  context.extensions = m_markdown_extensions;
  context.code_block_actions = m_callbacks.code_block_actions;
  context.code_highlighter = m_callbacks.code_highlighter;
  context.table_actions = m_callbacks.table_actions;
  context.image_source = m_callbacks.image_source;
  context.on_link_click = m_callbacks.on_link_click;
  context.fade_frame = std::move(fade_frame);
  context.range_highlights = m_range_highlights;
  context.reveal = std::move(reveal);
  context.shape_long_lines_apart = !m_streaming;
  return context;
}

bool TextViewState::prepaint_root(Bounds<Pixels> bounds, App& app) {
  const bool same_size = bounds.size.width == m_bounds.size.width && bounds.size.height == m_bounds.size.height;
  const text_selection::TextSelectionHandle& handle = m_selection_adapter.handle();
  const std::optional<text_selection::SelectionSnapshot>& snapshot = handle.entity().read(app).snapshot;
  const EntityId own = handle.entity_id();
  const bool touches = snapshot && (snapshot->anchor_participant == own || snapshot->head_participant == own);
  m_bounds = bounds;
  // A change of the content seen while the window selection is active here
  // waits until it is not.
  bool content_changed = false;
  std::optional<std::uint64_t>& seen = m_selection_adapter.epoch;
  if (!seen || *seen == m_content_epoch) {
    seen = m_content_epoch;
  } else if (!m_window_selection) {
    seen = m_content_epoch;
    content_changed = true;
  }
  const bool appended = std::exchange(m_appended, false);
  // A selection whose ends no longer lie over the text they named: the view
  // moved under it (not by growing at its end or by a new inherited style),
  // or its content was replaced.
  if (m_window_selection)
    return false;
  return (touches && !same_size && !appended) || (snapshot && content_changed);
}

AnyElement TextViewState::render(Window& window, Context<TextViewState>& cx) {
  check_inherited_style(window);

  std::shared_ptr<const StreamFadeFrame> fade_frame = advance_fade(cx);
  // The list scrolls to this block once the tree is built.
  std::optional<std::size_t> reveal_item;
  std::shared_ptr<const RevealRequest> reveal =
      drive_reveal(window, cx.app().background_executor().now(), reveal_item);

  Div root = div();
  root.style().display = Display::Flex;
  root.style().flex_direction = FlexDirection::Column;
  root.style().size.width = Length(relative(1));
  if (!m_max_lines)
    root.style().size.height = Length(relative(1));

  const std::shared_ptr<const std::vector<BlockNode>> blocks = m_content.document.blocks;
  if (m_error) {
    Div column = div();
    column.style().display = Display::Flex;
    column.style().flex_direction = FlexDirection::Column;
    column.style().gap = SizeRefinement<DefiniteLength>{DefiniteLength(rems(0.25f)), DefiniteLength(rems(0.25f))};
    root.push_child(into_any_element(std::move(column)
                                         .child(StyledText(SharedString::from_static("Failed to parse content")))
                                         .child(StyledText(*m_error))));
  } else if (m_list_mode) {
    sync_list_items();
    List blocks_list = list(m_list_state, m_content.document.render_root(frame_context(fade_frame, reveal)));
    blocks_list.style().size = view_root_full_size();
    Div holder = div();
    holder.style().size = view_root_full_size();
    root.push_child(into_any_element(std::move(holder).child(std::move(blocks_list))));
  } else {
    NodeContext context = frame_context(fade_frame, reveal);
    m_block_window->begin_frame(window.line_height().value(), window.viewport_size().height.value());
    context.block_window = m_block_window;
    root.push_child(into_any_element(div().children(
        windowed_children(*blocks, 0.0f, context, [&](std::size_t i, float top) {
          BlockRenderOptions options = BlockRenderOptions::top_level(i, blocks->size());
          options.top = top;
          return (*blocks)[i].render_block(options, context, window, cx.app());
        }))));
  }

  auto hook = canvas(
      [weak = cx.weak_entity()](Bounds<Pixels> bounds, Window& window, App& app) {
        const std::optional<Entity<TextViewState>> state = weak.upgrade();
        if (!state)
          return;
        // The clear reaches this view again through its participant, so it
        // runs once the update has ended.
        const Bounds<Pixels> clip = window.content_mask();
        if (state->update(app, [&](TextViewState& s, Context<TextViewState>& cx) {
              // A long column drawn by what is on screen draws again when
              // the screen moved past it or its guesses were off.
              if (!s.m_list_mode && s.m_block_window->end_frame(bounds, clip))
                cx.notify();
              return s.prepaint_root(bounds, app);
            }))
          text_selection::TextSelection::clear(window, app);
      },
      [](Bounds<Pixels>, NoState&, Window&, App&) {});
  hook.style().position = Position::Absolute;
  hook.style().size = view_root_full_size();
  root.push_child(into_any_element(std::move(hook)));

  if (reveal_item)
    m_list_state.scroll_to_reveal_item(*reveal_item);
  return into_any_element(std::move(root));
}

}  // namespace fendrel_base::text::state

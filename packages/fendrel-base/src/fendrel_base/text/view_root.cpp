// The rich-text view's render: the root column of its blocks (or the
// virtual list of them in list mode), the parse error in their place while
// there is one, the remeasure after a change of the inherited text style,
// and the hook that records the root's bounds at prepaint.
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/list.h"
#include "fendrel/elements/text.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text/block_render.h"
#include "fendrel_base/text/state.h"

namespace fendrel_base::text::state {

using namespace fendrel;

namespace {

SizeRefinement<Length> view_root_full_size() { return SizeRefinement<Length>{Length(relative(1)), Length(relative(1))}; }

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

NodeContext TextViewState::frame_context() const {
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
  // FIXME: no fade frame, range highlights or reveal request yet; the
  // view does not track them.
  return context;
}

void TextViewState::prepaint_root(Bounds<Pixels> bounds, Window& /*window*/, App& /*app*/) {
  // FIXME: clear the window selection when the view was resized under it
  // or its content changed, once the view has a selection participant.
  m_bounds = bounds;
  m_appended = false;
}

AnyElement TextViewState::render(Window& window, Context<TextViewState>& cx) {
  check_inherited_style(window);

  // FIXME: the fade clock and pending reveals (dropped under a line limit)
  // are not tracked yet; a reveal's scroll goes out at the very end.
  const std::optional<std::size_t> reveal_item;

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
    List blocks_list = list(m_list_state, [blocks, context = frame_context()](std::size_t ix, Window& window,
                                                                               App& app) -> AnyElement {
      if (ix >= blocks->size())
        return into_any_element(div());
      return (*blocks)[ix].render_block(BlockRenderOptions::top_level(ix, blocks->size()), context, window, app);
    });
    blocks_list.style().size = view_root_full_size();
    Div holder = div();
    holder.style().size = view_root_full_size();
    root.push_child(into_any_element(std::move(holder).child(std::move(blocks_list))));
  } else {
    const NodeContext context = frame_context();
    Div column = div();
    for (std::size_t i = 0; i < blocks->size(); ++i)
      column.push_child((*blocks)[i].render_block(BlockRenderOptions::top_level(i, blocks->size()), context,
                                                  window, cx.app()));
    root.push_child(into_any_element(std::move(column)));
  }

  auto hook = canvas(
      [weak = cx.weak_entity()](Bounds<Pixels> bounds, Window& window, App& app) {
        if (std::optional<Entity<TextViewState>> state = weak.upgrade())
          state->update(app, [&](TextViewState& s, Context<TextViewState>&) { s.prepaint_root(bounds, window, app); });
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

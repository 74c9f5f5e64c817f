// Drawing one block of a document per frame: the container of each kind,
// its gap below, headings by level, quotes, rules, custom blocks through the
// extensions, and code blocks with their cached highlights and actions.
#include "fendrel_base/text/block_render.h"

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/text.h"
#include "fendrel/style/highlight.h"
#include "fendrel/util/log.h"
#include "fendrel/window/window.h"
#include "fendrel_base/theme/theme.h"
#include "fendrel_base/text/block_window.h"
#include "fendrel_base/text/inline.h"
#include "fendrel_base/text/paragraph_render.h"
#include "fendrel_base/text/utils.h"

namespace fendrel_base::text {

using namespace fendrel;

namespace {

// The leaf key of a block's text: its span's start, index 0.
std::optional<TextLeafKey> block_render_leaf_key(const std::optional<Span>& span) {
  if (!span)
    return std::nullopt;
  return TextLeafKey{span->start, 0};
}

// The font size (px) and weight of a heading level; any other level reads
// as body text.
std::pair<float, float> block_render_heading_font(std::uint8_t level) {
  switch (level) {
    case 1:
      return {28.0f, 700.0f};
    case 2:
      return {21.0f, 600.0f};
    case 3:
      return {17.5f, 600.0f};
    case 4:
      return {15.75f, 600.0f};
    case 5:
      return {14.0f, 600.0f};
    case 6:
      return {14.0f, 500.0f};
    default:
      return {14.0f, 400.0f};
  }
}

void block_render_full_width(Div& d) {
  d.style().size.width = Length(relative(1));
  d.style().min_size.width = Length(px(0));
}

// The rendered children of a container block, each with `options` except
// its index, its place and, when `last_only` is set, `is_last`, which only
// the last child keeps. A long container draws only the children near the
// visible part (block_window.h).
std::vector<AnyElement> block_render_children(const std::vector<BlockNode>& children,
                                              const BlockRenderOptions& options, bool last_only,
                                              const NodeContext& context, Window& window, App& app) {
  return windowed_children(children, options.top, context, [&](std::size_t i, float top) {
    BlockRenderOptions child = options;
    child.index = i;
    child.top = top;
    if (last_only)
      child.is_last = i + 1 == children.size();
    return children[i].render_block(child, context, window, app);
  });
}

// The highlights of `block` for the context's highlighter, from the block's
// cache when the same highlighter instance made them, else computed (with
// the lock released meanwhile) and cached.
std::vector<HighlightedRange> block_render_code_highlights(const CodeBlock& block, const NodeContext& context) {
  if (!context.code_highlighter)
    return {};
  if (block.highlights) {
    auto cache = block.highlights->lock();
    if (cache->highlights && cache->highlighter == context.code_highlighter)
      return *cache->highlights;
  }
  const std::size_t length = block.code().size();
  std::vector<HighlightedRange> produced = (*context.code_highlighter)(block);
  std::vector<HighlightedRange> kept;
  kept.reserve(produced.size());
  for (HighlightedRange& range : produced) {
    if (range.range.start <= range.range.end && range.range.end <= length)
      kept.push_back(std::move(range));
  }
  if (block.highlights) {
    auto cache = block.highlights->lock();
    cache->highlights = kept;
    cache->highlighter = context.code_highlighter;
  }
  return kept;
}

}  // namespace

AnyElement gapped(AnyElement element, float gap_rems) {
  if (gap_rems == 0.0f)
    return element;
  Div wrapper = div();
  wrapper.style().padding.bottom = DefiniteLength(rems(gap_rems));
  return into_any_element(std::move(wrapper).child(std::move(element)));
}

AnyElement BlockNode::render_block(const BlockRenderOptions& options, const NodeContext& context, Window& window,
                                   App& app) const {
  const TextViewStyle& style = context.style ? *context.style : *default_text_view_style();
  const float gap = options.is_last ? 0.0f : style.paragraph_gap;

  switch (kind()) {
    case Kind::Group: {
      const auto& group = std::get<Group>(m_value);
      return into_any_element(
          div().children(block_render_children(group.children, options, false, context, window, app)));
    }
    case Kind::Paragraph: {
      const auto& paragraph = std::get<Paragraph>(m_value);
      return gapped(paragraph.render(block_render_leaf_key(paragraph.span), context, window, app), gap);
    }
    case Kind::Heading: {
      const auto& heading = std::get<Heading>(m_value);
      const auto [size, weight] = block_render_heading_font(heading.level);
      Div box = div();
      box.style().padding.bottom = DefiniteLength(rems(0.3f));
      box.style().text.white_space = WhiteSpace::Normal;
      box.style().text.font_size = AbsoluteLength(px(size));
      box.style().text.font_weight = FontWeight{weight};
      if (style.heading)
        box.style().refine((*style.heading)(heading.level));
      return into_any_element(
          std::move(box).child(heading.content.render(block_render_leaf_key(heading.span), context, window, app)));
    }
    case Kind::Blockquote: {
      const auto& quote = std::get<Blockquote>(m_value);
      BlockRenderOptions inner = options;
      inner.nesting = options.nesting + 1;
      Div box = div();
      box.style().size.width = Length(relative(1));
      box.style().text.color = style.quote_text_color;
      if (options.nesting < k_max_drawn_nesting) {
        box.style().border_widths.left = AbsoluteLength(px(3));
        box.style().border_color = style.rule_color;
        box.style().padding.left = DefiniteLength(rems(1));
        box.style().padding.right = DefiniteLength(rems(1));
      }
      return gapped(into_any_element(std::move(box).children(
                        block_render_children(quote.children, inner, true, context, window, app))),
                    gap);
    }
    case Kind::List: {
      // The list pads itself, also by 0, instead of going through `gapped`.
      const auto& list = std::get<List>(m_value);
      Div box = div();
      block_render_full_width(box);
      box.style().padding.bottom = DefiniteLength(rems(gap));
      // Items are numbered by their place among the items, which a long
      // list counts once per frame however few of them it draws.
      std::vector<std::size_t> numbers(list.children.size(), 0);
      for (std::size_t i = 0, item_number = 0; i < list.children.size(); ++i)
        if (list.children[i].kind() == Kind::ListItem)
          numbers[i] = item_number++;
      BlockRenderOptions placed = options;
      return into_any_element(std::move(box).children(
          windowed_children(list.children, options.top, context, [&](std::size_t i, float top) {
            const BlockNode& child = list.children[i];
            if (child.kind() != Kind::ListItem)
              return into_any_element(div());
            placed.top = top;
            return child.render_list_item(list, placed, numbers[i], i, context, window, app);
          })));
    }
    case Kind::CodeBlock:
      return std::get<CodeBlock>(m_value).render(options, context, window, app);
    case Kind::Custom: {
      const auto& node = std::get<MarkdownNode>(m_value);
      std::optional<AnyElement> drawn;
      if (context.extensions)
        drawn = context.extensions->render_block(node, window, app);
      if (!drawn)
        drawn = into_any_element(div().child(StyledText(node.text)));
      // Wrapped even for a gap of 0.
      Div wrapper = div();
      wrapper.style().padding.bottom = DefiniteLength(rems(gap));
      return into_any_element(std::move(wrapper).child(std::move(*drawn)));
    }
    case Kind::ThematicBreak: {
      Div rule = div();
      rule.style().size.height = Length(px(2));
      rule.style().background = Fill(style.rule_color);
      return gapped(into_any_element(std::move(rule)), gap);
    }
    case Kind::Table:
      // No gap: the table's wrapper pads itself below.
      return render_table(options.index, context, window, app, options.top);
    case Kind::ListItem:
    case Kind::Break:
    case Kind::Definition:
    case Kind::Unsupported:
      break;
  }
  return into_any_element(div());
}

AnyElement CodeBlock::render(const BlockRenderOptions& options, const NodeContext& context, Window& window,
                             App& app) const {
  const TextViewStyle& style = context.style ? *context.style : *default_text_view_style();
  const theme::Theme theme = theme::Theme::global(app);

  Div box = div();
  block_render_full_width(box);
  box.style().padding = EdgesRefinement<DefiniteLength>::all(DefiniteLength(rems(0.75f)));
  box.style().background = Fill(style.code_background);
  box.style().text.font_family = theme.tokens.typography.mono_font_family;
  box.style().text.font_size = AbsoluteLength(px(theme.tokens.typography.code.size));
  box.style().position = Position::Relative;
  box.style().refine(style.code_block);

  // Overlapping or unordered highlights become one ordered run list over
  // the block's own inline state, so the code keeps its layout between
  // frames and its selection where the paragraphs keep theirs.
  std::vector<HighlightEntry> highlights;
  for (const HighlightedRange& range : block_render_code_highlights(*this, context))
    highlights.emplace_back(range.range, InlineHighlight{range.style, std::nullopt, std::nullopt});
  // The view's decorations of the code's leaf, in the code's offsets.
  std::optional<TextLeafKey> key;
  if (span)
    key = TextLeafKey{span->start, 0};
  const std::size_t length = code().size();
  Inline drawn(state, {},
               fade_highlights(combine_highlights(highlights, {}), slice_ranges(leaf_fades(key, context), 0, length)),
               context.on_link_click);
  drawn.backgrounds = slice_ranges(leaf_range_highlights(key, context), 0, length);
  drawn.shape_long_lines_apart = context.shape_long_lines_apart;
  if (context.reveal)
    drawn.reveal = context.reveal->at(key, 0, length);
  box.push_child(into_any_element(std::move(drawn)));

  if (!context.code_block_actions)
    return gapped(into_any_element(std::move(box)), options.is_last ? 0.0f : style.paragraph_gap);

  const std::uint64_t number = span ? span->start : static_cast<std::uint64_t>(options.index);
  Div overlay = div();
  overlay.style().position = Position::Absolute;
  overlay.style().inset.top = Length(rems(0.5f));
  overlay.style().inset.right = Length(rems(0.5f));
  overlay.style().background = Fill(style.code_background);
  overlay.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(theme.tokens.radius.medium)));
  AnyElement actions = (*context.code_block_actions)(*this, window, app);
  Stateful<Div> with_actions = std::move(box).id(ElementId::named_integer(SharedString::from_static("codeblock"), number));
  with_actions.push_child(
      into_any_element(std::move(overlay).id(ElementId::name(SharedString::from_static("actions"))).child(std::move(actions))));
  return gapped(into_any_element(std::move(with_actions)), options.is_last ? 0.0f : style.paragraph_gap);
}

ParsedDocument::ItemRenderer ParsedDocument::render_root(NodeContext context) const {
  return [blocks = blocks, context = std::move(context)](std::size_t ix, Window& window, App& app) -> AnyElement {
    if (ix >= blocks->size()) {
      log_warn("fendrel_base::text", "list item {} asked of a document of {} blocks; drawn empty", ix,
                blocks->size());
      return into_any_element(div());
    }
    return (*blocks)[ix].render_block(BlockRenderOptions::top_level(ix, blocks->size()), context, window, app);
  };
}

}  // namespace fendrel_base::text

// List items: the marker row of an item (bullet, number, letter or task
// box) beside its first block, the item's further blocks indented below it,
// the marker text rule, and the selected part of a list as markdown.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/img.h"
#include "fendrel/elements/text.h"
#include "fendrel/platform/image.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text/block_render.h"

namespace fendrel_base::text {

using namespace fendrel;

namespace {

// `start + offset` (or `offset + 1` without a start) in unsigned 32-bit
// arithmetic that stops at its largest value.
std::uint32_t list_render_number(std::size_t offset, std::optional<std::uint32_t> start) {
  constexpr std::uint64_t k_max = std::numeric_limits<std::uint32_t>::max();
  const std::uint64_t base = start ? *start : 1;
  // Clamping the offset before the sum keeps the 64-bit addition from wrapping; the second clamp
  // then holds the result at 4294967295. Start 3 with offset 2 gives 5; no start with offset 0
  // gives 1.
  const std::uint64_t step = std::min<std::uint64_t>(offset, k_max);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(base + step, k_max));
}

// A container with a left padding of 1 rem and hidden overflow around
// `element`, for an item's blocks after its first.
AnyElement list_render_indented(AnyElement element) {
  Div box = div();
  box.style().size.width = Length(relative(1));
  box.style().min_size.width = Length(px(0));
  box.style().padding.left = DefiniteLength(rems(1));
  box.style().overflow = PointRefinement<Overflow>{Overflow::Hidden, Overflow::Hidden};
  return into_any_element(std::move(box).child(std::move(element)));
}

}  // namespace

// The text marker of an item as drawn, with a space at its end. `item_number` counts from 0 and
// `start` shifts it. `depth` picks the bullet of an unordered list, and digits, capitals or small
// letters for an ordered one.
std::string list_item_prefix(std::size_t item_number, std::optional<std::uint32_t> start, bool ordered,
                             std::size_t depth) {
  if (!ordered) {
    static constexpr std::array<std::string_view, 5> k_bullets = {"•", "◦", "▪", "‣", "⁃"};
    // Depths past 4 share the last bullet.
    std::string out(k_bullets[std::min<std::size_t>(depth, k_bullets.size() - 1)]);
    out += ' ';
    return out;
  }
  const std::uint32_t number = list_render_number(item_number, start);
  // A list that starts at 0 keeps digits at every depth, as no letter stands for 0.
  if (depth == 0 || (start && *start == 0))
    return std::to_string(number) + ". ";
  // Letters repeat after 26: without a start at depth 1, item 2 has number 3 and position 2, "C",
  // and item 26 has number 27, which is "A" again.
  const std::size_t position = number == 0 ? 0 : (number - 1) % 26;
  const char letter = static_cast<char>((depth == 1 ? 'A' : 'a') + position);
  return std::string(1, letter) + ". ";
}

static std::vector<std::uint8_t> list_render_bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The stroke colour is spliced between the two halves of the markup. The mark lies on a box filled
// with the style's text colour, so a dark style takes a black stroke and a light one a white
// stroke.
std::string task_check_mark_svg(bool dark) {
  std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" fill="none"><path d="m3.25 8.25 3 3 6.5-7" stroke=")";
  svg += dark ? "black" : "white";
  svg += R"(" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/></svg>)";
  return svg;
}

// Draws one item as a stack of rows, at most one of which carries the marker. `item_number` sets
// the marker's number, while `child_counter` is only passed on as `index`. A node that is not a
// list item gives an empty div.
AnyElement BlockNode::render_list_item(const List& list, const BlockRenderOptions& list_options,
                                       std::size_t item_number, std::size_t child_counter, const NodeContext& context,
                                       Window& window, App& app) const {
  const auto* item = get_if<ListItem>();
  if (item == nullptr)
    return into_any_element(div());
  const TextViewStyle& style = context.style ? *context.style : *default_text_view_style();

  Div box = div();
  box.style().size.width = Length(relative(1));
  box.style().min_size.width = Length(px(0));
  if (item->spread)
    box.push_child(into_any_element(div()));

  // Options for what lies inside the item, one list level and one nesting level deeper than the
  // item itself.
  BlockRenderOptions inner;
  inner.list_start = list.start;
  inner.index = child_counter;
  inner.list_depth = list_options.list_depth + 1;
  inner.in_task_item = item->checked.has_value();
  inner.ordered = list.ordered;
  inner.is_last = true;
  inner.nesting = list_options.nesting + 1;
  inner.top = list_options.top;

  // The marker belongs to the item's own list, so these options keep that list's depth and
  // `in_task_item`, unlike `inner`.
  BlockRenderOptions row_options = list_options;
  row_options.list_start = list.start;
  row_options.index = child_counter;
  row_options.ordered = list.ordered;

  const Pixels line_height = window.line_height();
  auto marker_row = [&](AnyElement content) {
    return into_any_element(
        render_list_item_row(std::move(content), item_number, row_options, item->checked, style, line_height));
  };

  std::vector<AnyElement> rows;
  for (std::size_t i = 0; i < item->children.size(); ++i) {
    const BlockNode& child = item->children[i];
    const bool first = i == 0;
    switch (child.kind()) {
      // These kinds add no row, so a paragraph after them can still find `rows` empty and take the
      // marker.
      case Kind::ListItem:
      case Kind::Break:
      case Kind::Definition:
      case Kind::Unsupported:
        continue;
      case Kind::List: {
        Div nested = div();
        // Lists nested at or past the limit get no further margin, which keeps deep nesting from
        // using up the width.
        if (inner.nesting < k_max_drawn_nesting)
          nested.style().margin.left = Length(rems(1));
        rows.push_back(into_any_element(std::move(nested).child(child.render_block(inner, context, window, app))));
        continue;
      }
      case Kind::Paragraph: {
        AnyElement drawn = child.render_block(inner, context, window, app);
        // The first child takes the marker, or this paragraph if nothing has been drawn yet. In
        // the other branches `i` is at least 1 and `rows` is not empty, so both the sibling before
        // and the last row exist. Three paragraphs in succession end as one row: the marker row,
        // wrapped with the second, then wrapped again with the third.
        if (first || rows.empty()) {
          rows.push_back(marker_row(std::move(drawn)));
        } else if (item->children[i - 1].kind() != Kind::List) {
          // Joined to the row before it, so the pair stays one row.
          AnyElement previous = std::move(rows.back());
          rows.pop_back();
          rows.push_back(into_any_element(div().child(std::move(previous)).child(list_render_indented(std::move(drawn)))));
        } else {
          // Right after a nested list the paragraph starts a row of its own and is not joined to
          // the list.
          rows.push_back(list_render_indented(std::move(drawn)));
        }
        continue;
      }
      case Kind::Heading:
      case Kind::Blockquote:
      case Kind::CodeBlock:
      case Kind::Table:
      case Kind::Custom:
      case Kind::Group:
      case Kind::ThematicBreak: {
        AnyElement drawn = child.render_block(inner, context, window, app);
        if (first)
          rows.push_back(marker_row(std::move(drawn)));
        else
          rows.push_back(list_render_indented(std::move(drawn)));
        continue;
      }
    }
  }
  return into_any_element(std::move(box).children(std::move(rows)));
}

// Sets the marker and the content side by side. A task item gets a box, and a plain item gets the
// text of `list_item_prefix`; a plain item with `in_task_item` set gets no marker, which leaves
// the content alone in the row.
Div BlockNode::render_list_item_row(AnyElement content, std::size_t item_number, const BlockRenderOptions& options,
                                    std::optional<bool> checked, const TextViewStyle& style, Pixels line_height) {
  Div row = div();
  row.style().display = Display::Flex;
  row.style().flex_direction = FlexDirection::Row;
  row.style().size.width = Length(relative(1));
  row.style().min_size.width = Length(px(0));
  row.style().position = Position::Relative;
  row.style().align_items = AlignItems::FlexStart;
  row.style().align_content = AlignContent::FlexStart;

  if (!checked) {
    if (!options.in_task_item)
      row.push_child(into_any_element(
          StyledText(list_item_prefix(item_number, options.list_start, options.ordered, options.list_depth))));
  } else {
    Div check = div();
    check.style().display = Display::Flex;
    check.style().size = SizeRefinement<Length>{Length(rems(0.875f)), Length(rems(0.875f))};
    check.style().align_items = AlignItems::Center;
    check.style().justify_content = AlignContent::Center;
    check.style().border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(1)));
    check.style().border_color = style.text_color;
    if (*checked) {
      check.style().background = Fill(style.text_color);
      // One picture for each look: a new one every frame would be decoded
      // afresh every frame and never show.
      static const std::shared_ptr<const Image> k_marks[2] = {
          std::make_shared<const Image>(ImageFormat::Svg, list_render_bytes(task_check_mark_svg(false))),
          std::make_shared<const Image>(ImageFormat::Svg, list_render_bytes(task_check_mark_svg(true)))};
      // Index 0 holds the white stroke and index 1 the black one, so the order of `k_marks` must
      // match this test.
      Img mark = img(ImageSource(k_marks[style.dark ? 1 : 0]));
      mark.style().size = SizeRefinement<Length>{Length(rems(0.625f)), Length(rems(0.625f))};
      check.push_child(into_any_element(std::move(mark)));
    }
    // One line high with the box centred in it, so the box sits level with the first line of the
    // content. Without grow or shrink it keeps its width beside long content.
    Div cell = div();
    cell.style().display = Display::Flex;
    cell.style().margin.right = Length(rems(0.375f));
    cell.style().size.height = Length(line_height);
    cell.style().flex_grow = 0.0f;
    cell.style().flex_shrink = 0.0f;
    cell.style().flex_basis = Length::automatic();
    cell.style().align_items = AlignItems::Center;
    cell.style().justify_content = AlignContent::Center;
    row.push_child(into_any_element(std::move(cell).child(std::move(check))));
  }

  // A zero basis with grow 1 gives the content the width the marker leaves. The zero minimum lets
  // it become narrower than its natural width, so long content does not widen the row.
  Div content_cell = div();
  content_cell.style().flex_grow = 1.0f;
  content_cell.style().flex_shrink = 1.0f;
  content_cell.style().flex_basis = Length(relative(0));
  content_cell.style().min_size.width = Length(px(0));
  content_cell.style().overflow = PointRefinement<Overflow>{Overflow::Hidden, Overflow::Hidden};
  row.push_child(into_any_element(std::move(content_cell).child(std::move(content))));
  return row;
}

// Builds the markdown for the selected part of a list and calls itself for nested lists with a
// wider indent. With nothing selected the result is empty. Ordered items are numbered in digits
// here, even where `list_item_prefix` draws letters.
std::string list_selected_source(const std::vector<BlockNode>& children, bool ordered,
                                 std::optional<std::uint32_t> start, std::string_view indent) {
  std::string out;
  std::size_t item_index = 0;
  for (const BlockNode& child : children) {
    const auto* item = child.get_if<BlockNode::ListItem>();
    if (item == nullptr)
      continue;
    const std::string marker =
        ordered ? std::to_string(list_render_number(item_index, start)) + ". " : std::string("- ");
    // Counted before the check for an empty item, so a skipped item still uses up its number: with
    // only the third item selected and no start, the output begins with "3. ".
    ++item_index;
    const std::string_view task = !item->checked ? "" : *item->checked ? "[x] " : "[ ] ";
    // Further lines and nested lists line up under the text after the marker: 2 more spaces for "-
    // ", 4 for "10. ".
    std::string child_indent(indent);
    child_indent.append(marker.size(), ' ');

    // Nested lists are gathered apart and written after all the other text of the item.
    std::string body;
    std::string nested;
    for (const BlockNode& block : item->children) {
      if (const auto* list = block.get_if<BlockNode::List>())
        nested += list_selected_source(list->children, list->ordered, list->start, child_indent);
      else
        block.append_text_by_kind(body, TextKind::SelectedSource);
    }
    // The loop below ends each line itself, so line feeds left here would come out as extra blank
    // lines.
    while (!body.empty() && body.back() == '\n')
      body.pop_back();

    // An item with nothing selected in it or below it leaves no line. If only nested text is
    // selected, the marker still gets a line, so the nested items keep their parent: "- [x]", then
    // "  - b".
    if (body.empty()) {
      if (nested.empty())
        continue;
      std::string_view trimmed_task = task;
      while (!trimmed_task.empty() && (trimmed_task.back() == ' ' || trimmed_task.back() == '\t'))
        trimmed_task.remove_suffix(1);
      out.append(indent);
      out += marker;
      out.append(trimmed_task);
      out += '\n';
    } else {
      std::size_t at = 0;
      bool first_line = true;
      // With no indent, the body "a\r\nb" of a bullet item becomes the lines "- a" and "  b", each
      // ended by a plain line feed.
      while (true) {
        const std::size_t line_feed = body.find('\n', at);
        std::string_view line = std::string_view(body).substr(at, line_feed == std::string::npos ? std::string::npos
                                                                                                 : line_feed - at);
        if (!line.empty() && line.back() == '\r')
          line.remove_suffix(1);
        if (first_line) {
          out.append(indent);
          out += marker;
          out.append(task);
        } else {
          out += child_indent;
        }
        out.append(line);
        out += '\n';
        first_line = false;
        if (line_feed == std::string::npos)
          break;
        at = line_feed + 1;
      }
    }
    // The recursive call has already put the indent and the line feeds in.
    out += nested;
  }
  return out;
}

}  // namespace fendrel_base::text

// A paragraph's inline nodes as the pieces of its flow: runs of text between
// the objects, each bound to the state that holds its selection, the custom
// nodes that markdown extensions draw, and images.
#include <string>

#include "fendrel/app/app.h"
#include "fendrel_base/text/inline_flow.h"
#include "fendrel_base/text/paragraph_render.h"
#include "fendrel_base/text/utils.h"

namespace fendrel_base::text {

using fendrel::ByteRange;
using fendrel::SharedString;
using inline_flow::InlineFlowItem;

namespace {

bool flow_items_on_boundary(std::string_view text, std::size_t at) {
  return at == 0 || at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xc0) != 0x80;
}

// The mark's range within its node's text, or none for a range that would
// split a character.
std::optional<ByteRange> flow_items_mark_range(const InlineNode& node, ByteRange range) {
  // Both ends are clipped before the boundary test: in a node of 5 bytes, {3, 9} becomes {3, 5},
  // and {7, 9} becomes the empty {5, 5}, which is returned as a range and not as none. In a
  // two-byte "é", an end at 1 falls on a continuation byte (10xxxxxx) and gives none.
  const std::size_t end = std::min(range.end, node.text.size());
  const std::size_t start = std::min(range.start, end);
  if (!flow_items_on_boundary(node.text.view(), start) || !flow_items_on_boundary(node.text.view(), end))
    return std::nullopt;
  return ByteRange{start, end};
}

// A link that names an identifier takes its target from the definitions; one whose identifier is
// not defined comes back unchanged.
LinkMark flow_items_resolved(const LinkMark& link, const NodeContext& context) {
  if (!link.identifier)
    return link;
  const auto found = context.link_definitions.find(*link.identifier);
  return found != context.link_definitions.end() ? found->second : link;
}

// Runs after mark_highlight, so the link colour replaces whatever colour the mark gave. Code marks
// get no underline from here.
void flow_items_link_look(fendrel::HighlightStyle& style, const TextMark& mark, const NodeContext& context) {
  style.color = context.style->link_color;
  if (!mark.code)
    style.underline = fendrel::UnderlineStyle{fendrel::px(1), std::nullopt, false};
}

template <class T>
std::vector<std::pair<ByteRange, T>> flow_items_clip(std::span<const std::pair<ByteRange, T>> entries,
                                                     std::size_t start, std::size_t end) {
  return slice_ranges(std::vector<std::pair<ByteRange, T>>(entries.begin(), entries.end()), start, end);
}

}  // namespace

// Walks the nodes once, gathering text in run_text and closing the run at a custom node, at an
// image and at the end. `base` is the run's start in the flat text of all nodes, the coordinates
// used to cut fades and backgrounds. For "ab", a custom node with text "xyz" and "cd", the runs
// start at 0 and 5, so a fade over {5, 7} falls on "cd".
std::vector<InlineFlowItem> Paragraph::inline_flow_items(const std::optional<TextLeafKey>& key,
                                                         std::span<const std::pair<ByteRange, float>> fades,
                                                         std::span<const std::pair<ByteRange, fendrel::Hsla>> backgrounds,
                                                         const NodeContext& context, fendrel::App& app) const {
  std::vector<InlineFlowItem> items;
  std::string run_text;
  std::vector<LinkEntry> run_links;
  std::vector<HighlightEntry> run_highlights;
  std::size_t base = 0;

  // Closes the run as one text item. `base` may advance only at the end, since fades, backgrounds
  // and reveal are all cut to base .. base + n. The holder's state receives the run's text and is
  // shared with the item; without a holder the item gets a new state.
  const auto flush = [&](const SharedInlineState& holder) {
    const std::size_t n = run_text.size();
    const SharedString text(run_text);
    if (holder)
      holder->lock()->text = text;
    inline_flow::TextItem item;
    item.text = text;
    item.links = std::move(run_links);
    item.highlights = fade_highlights(std::move(run_highlights), flow_items_clip(fades, base, base + n));
    item.backgrounds = flow_items_clip(backgrounds, base, base + n);
    if (context.reveal)
      item.reveal = context.reveal->at(key, base, base + n);
    item.state = holder ? holder : new_inline_state();
    items.push_back({std::move(item)});
    run_text.clear();
    run_links.clear();
    run_highlights.clear();
    base += n;
  };

  for (const InlineNode& node : inlines) {
    if (node.custom) {
      // The text before an object is bound to the object node's state; the paragraph's own state
      // goes to the last run.
      if (!run_text.empty())
        flush(node.state);
      inline_flow::ObjectItem object;
      // The marks' ranges are not looked at: an object is one unit, so a mark applies to all of
      // it, and the last link wins.
      for (const MarkedRange& marked : node.marks) {
        object.highlight = object.highlight.highlight(mark_highlight(marked.mark, context, app).style);
        if (marked.mark.link) {
          flow_items_link_look(object.highlight, marked.mark, context);
          object.link = flow_items_resolved(*marked.mark.link, context);
        }
      }
      object.text = node.custom->text;
      object.label = node.custom->text;
      // The callback holds its own copy of the custom node, so it does not depend on this
      // paragraph's nodes when it runs.
      object.render = std::make_shared<const inline_flow::InlineObjectRender>(
          [custom = *node.custom, extensions = context.extensions](const InlineRenderContext& cx,
                                                                   fendrel::Window& window,
                                                                   fendrel::App& app) -> std::optional<InlineElement> {
            if (!extensions)
              return std::nullopt;
            return extensions->render_inline(custom, cx, window, app);
          });
      object.selected = node.selected;
      object.object_id = items.size();
      items.push_back({std::move(object)});
      // The node's text never entered run_text, so `base` must step over it here or later fades
      // would land too early.
      base += node.text.size();
      continue;
    }
    if (node.image) {
      // An image's own text joins the run before it. If both are empty no text item is made.
      run_text += node.text.view();
      if (!run_text.empty())
        flush(node.state);
      const ImageNode& image = *node.image;
      inline_flow::ImageItem item;
      ImagePick pick = context.image_source ? (*context.image_source)(image) : ImagePick{image.source(), {}};
      item.source = std::move(pick.source);
      item.width = image.width;
      item.height = image.height;
      item.link = image.link;
      // The picked text wins over the title, and the title over the alt text; with none of them
      // the label stays unset.
      if (!pick.text.empty())
        item.label = pick.text.str();
      else if (image.title)
        item.label = image.title->str();
      else if (image.alt)
        item.label = image.alt->str();
      items.push_back({std::move(item)});
      continue;
    }
    // Marks count from the node's start, run ranges from the run's start: with 4 bytes gathered, a
    // mark over {1, 3} becomes {5, 7}.
    const std::size_t offset = run_text.size();
    run_text += node.text.view();
    std::vector<HighlightEntry> node_highlights;
    node_highlights.reserve(node.marks.size());
    for (const MarkedRange& marked : node.marks) {
      const std::optional<ByteRange> within = flow_items_mark_range(node, marked.range);
      if (!within)
        continue;
      InlineHighlight highlight = mark_highlight(marked.mark, context, app);
      const ByteRange range{within->start + offset, within->end + offset};
      if (marked.mark.link) {
        flow_items_link_look(highlight.style, marked.mark, context);
        run_links.emplace_back(range, flow_items_resolved(*marked.mark.link, context));
      }
      node_highlights.emplace_back(range, std::move(highlight));
    }
    run_highlights = combine_highlights(run_highlights, node_highlights);
  }
  // A paragraph that ends in an object has no trailing text item, and its own state is then left
  // untouched.
  if (!run_text.empty())
    flush(state);
  return items;
}

}  // namespace fendrel_base::text

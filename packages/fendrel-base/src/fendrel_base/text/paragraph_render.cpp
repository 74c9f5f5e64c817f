/*
 * Turns a paragraph's inline nodes into one element for the current frame. The nodes first decide
 * a form: images alone become a row of pictures, custom nodes, code or images mixed with text go
 * to an InlineFlow, and the rest is joined into one text whose highlights and links are byte
 * ranges over it. That joined form is kept in the paragraph's render cache and rebuilt when the
 * style or mono font differs. Fades, range highlights, reference links and the reveal are worked
 * out on each render and never stored in the cached value.
 */
#include "fendrel_base/text/paragraph_render.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/asset_cache/image_source.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/img.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text/inline.h"
#include "fendrel_base/text/inline_flow.h"
#include "fendrel_base/text/utils.h"
#include "fendrel_base/theme/theme.h"

namespace fendrel_base::text {

using fendrel::AnyElement;
using fendrel::SharedString;

namespace {

enum class ParagraphForm : std::uint8_t { Plain, Images, Flow };

// A custom node or a code mark settles on Flow at once, whatever else the paragraph holds.
// Otherwise the answer needs every node: two images with empty texts give Images, an image beside
// the text "a" gives Flow, and a paragraph without nodes gives Plain.
ParagraphForm paragraph_form(const Paragraph& paragraph) {
  bool any_image = false;
  bool any_text = false;
  for (const InlineNode& node : paragraph.inlines) {
    if (node.custom)
      return ParagraphForm::Flow;
    for (const MarkedRange& marked : node.marks)
      if (marked.mark.code)
        return ParagraphForm::Flow;
    any_image = any_image || node.image.has_value();
    any_text = any_text || !node.text.empty();
  }
  if (any_image)
    return any_text ? ParagraphForm::Flow : ParagraphForm::Images;
  return ParagraphForm::Plain;
}

// An offset splits a character when it lands on a UTF-8 continuation byte, whose top two bits are
// 10. In a two-byte character, 0 and 2 are boundaries and 1 is not. The length test runs before
// the index, so an offset past the end reads nothing.
bool paragraph_on_boundary(std::string_view text, std::size_t at) {
  return at == 0 || at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xc0) != 0x80;
}

// The mark's range within its node's text, or none for a range that would
// split a character: runs must cover the text exactly, on boundaries.
std::optional<fendrel::ByteRange> paragraph_mark_range(const InlineNode& node, fendrel::ByteRange range) {
  const std::size_t end = std::min(range.end, node.text.size());
  // Limiting start to the clamped end keeps the range from being reversed: on a 5-byte text, 3..9
  // becomes 3..5 and 7..9 becomes the empty 5..5.
  const std::size_t start = std::min(range.start, end);
  if (!paragraph_on_boundary(node.text.view(), start) || !paragraph_on_boundary(node.text.view(), end))
    return std::nullopt;
  return fendrel::ByteRange{start, end};
}

SharedString paragraph_mono_family(const fendrel::App& app) {
  if (app.has_global<theme::Theme>())
    return app.global<theme::Theme>().tokens.typography.mono_font_family;
  return theme::TypographyTokens{}.mono_font_family;
}

fendrel::UnderlineStyle paragraph_thin_underline() { return {fendrel::px(1), std::nullopt, false}; }

// The marks of every node as highlights and links over the whole text.
ParagraphRender build_paragraph_render(const Paragraph& paragraph, const NodeContext& context, fendrel::App& app,
                                       SharedString mono_family) {
  ParagraphRender render;
  std::string text;
  for (const InlineNode& node : paragraph.inlines) {
    // Marks count from their own node, highlights and links from the start of the joined text.
    // After a 4-byte first node, a mark at 0..3 of the second lands at 4..7, so the offset must be
    // taken before the node's text is appended.
    const std::size_t offset = text.size();
    text += node.text.view();
    std::vector<HighlightEntry> node_highlights;
    node_highlights.reserve(node.marks.size());
    for (const MarkedRange& marked : node.marks) {
      const std::optional<fendrel::ByteRange> within = paragraph_mark_range(node, marked.range);
      if (!within)
        continue;
      InlineHighlight highlight = mark_highlight(marked.mark, context, app);
      const fendrel::ByteRange range{within->start + offset, within->end + offset};
      if (marked.mark.link) {
        highlight.style.color = context.style->link_color;
        if (!marked.mark.code)
          highlight.style.underline = paragraph_thin_underline();
        render.links.emplace_back(range, *marked.mark.link);
      }
      node_highlights.emplace_back(range, std::move(highlight));
    }
    render.highlights = combine_highlights(render.highlights, node_highlights);
  }
  render.text = SharedString(text);
  render.mono_font_family = std::move(mono_family);
  render.style = context.style;
  return render;
}

// Compares what the build takes from the context and the theme, not the paragraph's content.
// Separate style objects with equal values still fit. Any further input given to
// build_paragraph_render must be compared here too, or an outdated render would be reused.
bool paragraph_cache_fits(const ParagraphRender& cached, const NodeContext& context, const SharedString& mono_family) {
  if (cached.mono_font_family != mono_family)
    return false;
  if (cached.style == context.style)
    return true;
  return cached.style && context.style && *cached.style == *context.style;
}

SharedString paragraph_alt_text(const ImageNode& image) {
  if (image.alt && !image.alt->empty())
    return *image.alt;
  return image.title.value_or(SharedString{});
}

// One image of the image form: the picture when it has a source, else its
// alt text; linked ones answer clicks.
AnyElement paragraph_image(const ImageNode& image, std::size_t position, const NodeContext& context) {
  // The context's image_source callback, when set, replaces the image's own source, and any text
  // it returns wins over the alt text.
  ImagePick pick = context.image_source ? (*context.image_source)(image) : ImagePick{image.source(), {}};
  std::optional<fendrel::ImageSource> source = std::move(pick.source);
  // The position counts all inline nodes, not just images, so images at nodes 0 and 2 get the ids
  // 0 and 2 and stay distinct within the row.
  const fendrel::ElementId id = fendrel::ElementId::integer(position);
  const SharedString alt = pick.text.empty() ? paragraph_alt_text(image) : pick.text;

  auto linked = [&](auto element) -> AnyElement {
    if (!image.link)
      return fendrel::into_any_element(std::move(element));
    element.style().mouse_cursor = fendrel::CursorStyle::PointingHand;
    return fendrel::into_any_element(
        std::move(element)
            .on_click(linked_image_click_listener(image.link->url, context.on_link_click))
            .on_aux_click(linked_image_click_listener(image.link->url, context.on_link_click)));
  };

  if (!source)
    return linked(fendrel::div().id(id).child(alt));
  // The fallback captures the text by value because it can run after this function has returned.
  fendrel::Img picture = fendrel::img(std::move(*source)).id(id).with_fallback([alt] {
    return fendrel::into_any_element(fendrel::div().child(alt));
  });
  picture.style().max_size.width = fendrel::Length(fendrel::relative(1.0f));
  if (image.width)
    picture.style().size.width = fendrel::Length(*image.width);
  return linked(std::move(picture));
}

}  // namespace

// The key's two numbers fill bytes 0 to 7 and 8 to 15, lowest byte first, so a block_start of 258
// begins with the bytes 2, 1. Paragraphs without a key all share the id "p".
fendrel::ElementId paragraph_element_id(const std::optional<TextLeafKey>& key) {
  if (!key)
    return fendrel::ElementId("p");
  fendrel::ElementId::OpaqueId bytes;
  for (std::size_t i = 0; i < 8; ++i) {
    bytes.bytes[i] = static_cast<std::uint8_t>(key->block_start >> (8 * i));
    bytes.bytes[8 + i] = static_cast<std::uint8_t>(key->index >> (8 * i));
  }
  return fendrel::ElementId::opaque(bytes);
}

// Takes the links by value, so the cached list stays as written and changed definitions show
// without a rebuild. A match replaces the whole link; an identifier with no definition keeps its
// link unchanged.
std::vector<LinkEntry> resolve_reference_links(std::vector<LinkEntry> links, const NodeContext& context) {
  if (context.link_definitions.empty())
    return links;
  for (auto& [range, link] : links) {
    if (!link.identifier)
      continue;
    const auto found = context.link_definitions.find(*link.identifier);
    if (found != context.link_definitions.end())
      link = found->second;
  }
  return links;
}

InlineHighlight mark_highlight(const TextMark& mark, const NodeContext& context, fendrel::App& app) {
  fendrel::HighlightStyle style;
  if (mark.bold)
    style.font_weight = fendrel::FontWeight::bold();
  if (mark.italic)
    style.font_style = fendrel::FontStyle::Italic;
  if (mark.strikethrough)
    style.strikethrough = fendrel::StrikethroughStyle{fendrel::px(1), std::nullopt};
  if (mark.underline)
    style.underline = paragraph_thin_underline();
  InlineHighlight out;
  if (mark.code) {
    fendrel::HighlightStyle code = context.style->inline_code;
    if (!code.background_color)
      code.background_color = context.style->code_background;
    style = style.highlight(code);
    out.font_family = paragraph_mono_family(app);
    out.size_scale = 0.875f;
  }
  // Applied after the code style so that the mark's own background replaces the code background.
  // Moving it earlier would reverse that.
  if (mark.background)
    style.background_color = mark.background;
  out.style = std::move(style);
  return out;
}

LeafFades leaf_fades(const std::optional<TextLeafKey>& key, const NodeContext& context) {
  if (!key || !context.fade_frame)
    return {};
  const LeafFades* found = context.fade_frame->find(*key);
  return found ? *found : LeafFades{};
}

LeafHighlights leaf_range_highlights(const std::optional<TextLeafKey>& key, const NodeContext& context) {
  if (!key || !context.range_highlights)
    return {};
  const LeafHighlights* found = context.range_highlights->find(*key);
  return found ? *found : LeafHighlights{};
}

AnyElement Paragraph::render(const std::optional<TextLeafKey>& key, const NodeContext& context, fendrel::Window&,
                             fendrel::App& app) const {
  // The view's decorations of this leaf, looked up afresh every frame.
  const LeafFades fades = leaf_fades(key, context);
  const LeafHighlights backgrounds = leaf_range_highlights(key, context);

  const ParagraphForm form = paragraph_form(*this);
  if (form == ParagraphForm::Images) {
    fendrel::Div row = fendrel::div();
    for (std::size_t i = 0; i < inlines.size(); ++i)
      if (inlines[i].image)
        row.push_child(paragraph_image(*inlines[i].image, i, context));
    return fendrel::into_any_element(std::move(row).id(paragraph_element_id(key)));
  }
  if (form == ParagraphForm::Flow)
    return fendrel::into_any_element(inline_flow::InlineFlow(inline_flow_items(key, fades, backgrounds, context, app),
                                                             paragraph_element_id(key), context.on_link_click));

  const SharedString mono_family = paragraph_mono_family(app);
  std::shared_ptr<const ParagraphRender> render = render_cache.get();
  if (!render || !paragraph_cache_fits(*render, context, mono_family)) {
    // Built as a new immutable object and swapped in whole, so a holder of the previous pointer
    // keeps a consistent render.
    render = std::make_shared<const ParagraphRender>(build_paragraph_render(*this, context, app, mono_family));
    render_cache.set(render);
  }
  if (render->text.empty())
    return fendrel::into_any_element(fendrel::div());

  // Resolved on every render: the cache holds the links as written.
  std::vector<LinkEntry> links = resolve_reference_links(render->links, context);
  // Selection offsets index this text: clamped_selection and selected_text read it from the state,
  // so it must match what is drawn. The lock lasts for this statement only.
  state->lock()->text = render->text;
  const std::size_t length = render->text.size();
  // This form draws the leaf as a single piece, hence the slices from 0 to the full length. The
  // fades go into a new highlight list, leaving the cached one free of them.
  Inline drawn(state, std::move(links), fade_highlights(render->highlights, slice_ranges(fades, 0, length)),
               context.on_link_click);
  drawn.backgrounds = slice_ranges(backgrounds, 0, length);
  drawn.shape_long_lines_apart = context.shape_long_lines_apart;
  if (context.reveal)
    drawn.reveal = context.reveal->at(key, 0, length);
  return fendrel::into_any_element(std::move(drawn));
}

}  // namespace fendrel_base::text

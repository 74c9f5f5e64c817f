// The diagram plug-in: the claim of finished "mermaid" blocks and the block
// that shows the cached diagram, its source while it is drawn, or why it was
// not drawn.
#include "desktop/ai/mermaid/mermaid.h"

#include <fmt/format.h>

#include "desktop/ai/mermaid/diagrams.h"
#include "desktop/ai/messages/messages.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/img.h"
#include "fendrel_base/text/format/markdown.h"
#include "fendrel_component/theme/theme.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai::mermaid {

namespace {

using fendrel_base::text::MarkdownNode;
namespace cmark = fendrel_base::text::format::cmark;

// A line less its leading spaces, tabs and ">" marks and its trailing white
// space.
std::string_view fence_part(std::string_view line) {
  // For example, "> ```mermaid\r" gives "```mermaid". In a blank line start reaches the end and
  // the result is empty.
  std::size_t start = 0;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t' || line[start] == '>'))
    ++start;
  std::size_t end = line.size();
  while (end > start && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r' ||
                         line[end - 1] == '\n' || line[end - 1] == '\f' || line[end - 1] == '\v'))
    --end;
  return line.substr(start, end - start);
}

fendrel::Div plain_source(const fendrel::SharedString& code) {
  fendrel::Div text = fendrel::div();
  text.style().text.white_space = fendrel::WhiteSpace::Normal;
  return std::move(text).child(code);
}

// The box a picture of `width` × `height` logical pixels takes: its own
// width at most the block's, its height from its aspect ratio.
fendrel::Div picture_frame(float width, float height) {
  fendrel::Div frame = fendrel::div();
  fendrel::StyleRefinement& s = frame.style();
  s.size.width = fendrel::Length(fendrel::px(width));
  s.max_size.width = fendrel::Length(fendrel::relative(1));
  // 800 × 400 gives 2, so in a block 600 wide the frame becomes 600 × 300. The height must not be
  // zero; render_block tests this for a pending size before it calls.
  s.aspect_ratio = width / height;
  return frame;
}

}  // namespace

// Tells whether `slice`, a code block's source with its fence lines, ends in a closing fence.
// Markdown lets an unclosed block run to the end of the text, so a code node alone does not show
// that the block is finished.
bool closed_fence(std::string_view slice) {
  const std::size_t first_end = slice.find('\n');
  if (first_end == std::string_view::npos)
    return false;
  const std::string_view opening = fence_part(slice.substr(0, first_end));
  if (opening.empty())
    return false;
  const char fence = opening.front();
  // The length of the opening mark: "````mermaid" gives 4, so a last line of "```" does not close
  // it.
  std::size_t run = 0;
  while (run < opening.size() && opening[run] == fence)
    ++run;
  std::string_view rest = slice.substr(first_end + 1);
  // Line ends after the block are dropped so that the last line left is the candidate for the
  // closing fence. With nothing after the opening line the candidate is empty and fails the length
  // test below.
  while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r'))
    rest.remove_suffix(1);
  const std::size_t last_start = rest.rfind('\n');
  const std::string_view closing = fence_part(last_start == std::string_view::npos ? rest : rest.substr(last_start + 1));
  if (closing.size() < run)
    return false;
  // A closing fence may be longer than the opening one but holds no other character, so
  // "```mermaid" as the last line does not close a block.
  for (const char c : closing)
    if (c != fence)
      return false;
  return true;
}

// Builds the node without any checks; the other overload makes them first. `code` is copied into
// the node's text before it is moved into the Block, so these steps must keep their order.
MarkdownNode Mermaid::parse(fendrel::SharedString code, std::string_view slice, std::optional<std::uint64_t> index) {
  MarkdownNode node(fendrel::SharedString::from_static("mermaid"));
  node.text = code;
  node.source = fendrel::SharedString(slice);
  node.data = fendrel_base::text::MarkdownPayload::of(Block{std::move(code), index});
  return node;
}

// Claims a code block whose language is exactly "mermaid" and whose fence is closed; for others it
// gives nullopt. The position is required because the index is computed from it.
std::optional<MarkdownNode> Mermaid::parse(const fendrel_base::text::MarkdownSyntaxNode& node,
                                           const fendrel_base::text::MarkdownParseContext& cx) const {
  if (node.kind() != cmark::NodeKind::Code)
    return std::nullopt;
  const cmark::NodeAttributes& attributes = node.node().attributes();
  if (!attributes.lang || *attributes.lang != "mermaid" || !node.node().position)
    return std::nullopt;
  const std::string_view slice = node.source(cx);
  if (slice.empty() || !closed_fence(slice))
    return std::nullopt;
  // The start offset within the parsed text is added to the context's offset: 1200 and 34 give
  // index 1234. render_block puts it into the element id, which tells blocks with the same code
  // apart.
  return parse(fendrel::SharedString(node.node().value), slice,
               cx.source_offset + node.node().position->start.offset);
}

// Asks the cache for the diagram's state on each render and builds the box to match, so queueing
// and redrawing in new colours are left to Diagrams::show. A node without a Block uses its text
// and index 0.
fendrel::AnyElement Mermaid::render_block(const MarkdownNode& node, fendrel::Window& window, fendrel::App& app) const {
  const Block* block = node.data.get<Block>();
  const fendrel::SharedString code = block ? block->code : node.text;
  const std::uint64_t index = block && block->index ? *block->index : 0;
  const tavrolith_ui::theme::Palette& palette = app.global<tavrolith_ui::theme::Palette>();
  const fendrel_component::theme::Theme& theme = fendrel_component::theme::Theme::global(app);
  // The same palette.card fills the box below, so the diagram is drawn for the surface it lies on.
  // The state is held by value, and its shared pointer keeps the picture alive here even if the
  // cache drops it.
  const Diagram diagram = Diagrams::show(std::string(code.view()), colors_of(palette, palette.card), window, app);

  fendrel::Div box = fendrel::div();
  {
    fendrel::StyleRefinement& s = box.style();
    // Makes the box the reference for the absolutely placed corner below.
    s.position = fendrel::Position::Relative;
    s.size.width = fendrel::Length(fendrel::relative(1));
    s.min_size.width = fendrel::Length(fendrel::px(0));
    s.flex_shrink = 1.0f;
    // Leaves a strip above the content for the copy button in the corner.
    s.padding.top = fendrel::DefiniteLength(fendrel::px(40));
    s.padding.right = fendrel::DefiniteLength(fendrel::rems(0.75f));
    s.padding.bottom = fendrel::DefiniteLength(fendrel::rems(0.75f));
    s.padding.left = fendrel::DefiniteLength(fendrel::rems(0.75f));
    s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(theme.radius);
    s.background = fendrel::Fill(palette.card);
    s.text.font_family = theme.mono_font_family;
    s.text.font_size = fendrel::AbsoluteLength(theme.mono_font_size);
  }
  const Pending* pending = std::get_if<Pending>(&diagram);
  if (const Drawn* drawn = std::get_if<Drawn>(&diagram)) {
    fendrel::Img picture = fendrel::img(fendrel::ImageSource(drawn->image));
    // The picture fills its frame, which already has the diagram's aspect ratio and width limit.
    picture.style().size.width = fendrel::Length(fendrel::relative(1));
    picture.style().size.height = fendrel::Length(fendrel::relative(1));
    // auto(...) makes a temporary from box, so the assignment does not read from the object it
    // writes to.
    box = auto(std::move(box)).child(picture_frame(drawn->width, drawn->height).child(std::move(picture)));
  } else if (pending && pending->width > 0 && pending->height > 0) {
    // Drawn before in other colours: the source waits in the picture's
    // place, so the reply does not change height twice.
    fendrel::Div frame = picture_frame(pending->width, pending->height);
    // The source may need more room than the old picture had; what exceeds the frame is cut off
    // rather than drawn over what follows.
    frame.style().overflow.x = fendrel::Overflow::Hidden;
    frame.style().overflow.y = fendrel::Overflow::Hidden;
    box = auto(std::move(box)).child(std::move(frame).child(plain_source(code)));
  } else if (const Failed* failed = std::get_if<Failed>(&diagram)) {
    // The reason stands above the source, as in "Diagram not drawn: too large to draw", so the
    // reader still gets the text.
    fendrel::Div column = fendrel::div();
    column.style().display = fendrel::Display::Flex;
    column.style().flex_direction = fendrel::FlexDirection::Column;
    column.style().gap = fendrel::SizeRefinement<fendrel::DefiniteLength>{fendrel::DefiniteLength(fendrel::px(8)),
                                                                          fendrel::DefiniteLength(fendrel::px(8))};
    fendrel::Div why = fendrel::div();
    why.style().text.color = palette.muted;
    why = auto(std::move(why)).child(fendrel::SharedString(fmt::format("Diagram not drawn: {}", failed->message.view())));
    box = auto(std::move(box)).child(std::move(column).child(std::move(why)).child(plain_source(code)));
  } else {
    // A source that was never drawn has size 0 × 0, so it has no frame to keep and takes the
    // height of its text.
    box = auto(std::move(box)).child(plain_source(code));
  }
  fendrel::Div corner = fendrel::div();
  {
    fendrel::StyleRefinement& s = corner.style();
    s.position = fendrel::Position::Absolute;
    s.inset.top = fendrel::Length(fendrel::rems(0.5f));
    s.inset.right = fendrel::Length(fendrel::rems(0.5f));
    // Filled with the card colour so that content beneath the button does not show through.
    s.background = fendrel::Fill(palette.card);
    s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(theme.radius);
  }
  // Prefix "p" and index 1234 give "p-1234". The box and its copy button share this id, so it
  // should stay the same from one render to the next.
  const fendrel::SharedString id(fmt::format("{}-{}", m_prefix.view(), index));
  corner = auto(std::move(corner)).child(messages::copy_code_button(id, code));
  return fendrel::into_any_element(
      std::move(box).id(id).child(std::move(corner)));
}

}  // namespace desktop::ai::mermaid

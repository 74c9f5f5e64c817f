/*
 * Builds and edits the inline content of paragraphs, hands out the shared cells for selection and
 * shown text, and answers structural questions about blocks. Paragraph edits go through steps that
 * drop the cached render, so a later draw can't reuse one made from the old nodes. Selection cells
 * are held by shared pointer and counted as they die, which tells maps keyed by them when a sweep
 * is worthwhile. The free functions bring a reader's output into regular form: overlapping marks
 * become disjoint runs, and needless single-child groups are peeled away.
 */
#include "fendrel_base/text/document.h"

#include <algorithm>
#include <atomic>

#include <utility>

namespace fendrel_base::text {

using fendrel::SharedString;

namespace {

std::atomic<std::uint64_t> g_inline_states_gone{0};

// The shared cell of a state, counting its own end.
struct CountedInlineState : Locked<InlineState> {
  // With copying deleted, a cell can't be duplicated, so each cell adds exactly one to the count
  // when it ends.
  CountedInlineState() = default;
  CountedInlineState(const CountedInlineState&) = delete;
  CountedInlineState& operator=(const CountedInlineState&) = delete;
  // Relaxed order is enough because the number publishes no other data; readers only compare it
  // with an earlier value.
  ~CountedInlineState() { g_inline_states_gone.fetch_add(1, std::memory_order_relaxed); }
};

}  // namespace

// The pointer is created with the derived type, and its control block remembers that, so the
// counting destructor runs even though callers hold it as the base type.
SharedInlineState new_inline_state() { return std::make_shared<const CountedInlineState>(); }

std::uint64_t inline_states_gone() { return g_inline_states_gone.load(std::memory_order_relaxed); }

SharedFlag new_flag() { return std::make_shared<const Locked<bool>>(false); }

// ---------------------------------------------------------------------------
// Inline content

std::shared_ptr<const fendrel::Image> ImageCell::get_or_init(
    const std::function<std::shared_ptr<const fendrel::Image>()>& make) const {
  // The lock stays held while `make` runs, so concurrent first callers wait and share one result.
  // The test below asks whether a result was stored, not whether it is null: a stored null counts
  // as computed and is not tried again.
  auto image = m_image.lock();
  if (!*image)
    *image = make();
  return **image;
}

std::optional<std::shared_ptr<const fendrel::Image>> ImageCell::get() const { return m_image.get(); }

InlineNode InlineNode::from_custom(MarkdownNode node) {
  // The text is copied before `node` is moved from on the next line; the two can't swap.
  InlineNode inline_node(node.text);
  inline_node.custom = std::move(node);
  return inline_node;
}

// ---------------------------------------------------------------------------
// Paragraphs

Paragraph::Paragraph(std::string text) { inlines.emplace_back(SharedString(text)); }

void Paragraph::push(InlineNode node) {
  inlines.push_back(std::move(node));
  clear_render_cache();
}

void Paragraph::push_str(std::string_view text) {
  InlineNode node(text);
  node.marks.push_back({fendrel::ByteRange{0, text.size()}, TextMark{}});
  push(std::move(node));
}

void Paragraph::push_image(ImageNode image) {
  InlineNode node(SharedString{});
  node.image = std::move(image);
  push(std::move(node));
}

void Paragraph::merge(Paragraph other) {
  inlines.reserve(inlines.size() + other.inlines.size());
  for (InlineNode& node : other.inlines)
    inlines.push_back(std::move(node));
  clear_render_cache();
}

Paragraph Paragraph::take() {
  Paragraph taken;
  taken.span = std::exchange(span, std::nullopt);
  taken.inlines = std::exchange(inlines, {});
  taken.state = std::exchange(state, new_inline_state());
  // The render still describes the nodes just moved out, so it goes along with them, and must be
  // copied before this paragraph's cache is cleared.
  taken.render_cache.set(render_cache.get());
  clear_render_cache();
  return taken;
}

std::string Paragraph::text() const {
  std::size_t size = 0;
  for (const InlineNode& node : inlines)
    size += node.text.size();
  std::string out;
  out.reserve(size);
  for (const InlineNode& node : inlines)
    out += node.text.view();
  return out;
}

// ---------------------------------------------------------------------------
// Code blocks

CodeBlock::CodeBlock(SharedString code, std::optional<SharedString> code_language, std::optional<Span> code_span)
    : span(code_span),
      language(std::move(code_language)),
      state(std::make_shared<const Locked<InlineState>>(InlineState{std::nullopt, std::move(code)})),
      highlights(std::make_shared<const Locked<CachedCodeBlockHighlights>>()) {}

SharedString CodeBlock::code() const { return state->lock()->text; }

// ---------------------------------------------------------------------------
// Blocks

std::optional<Span> BlockNode::span() const {
  return std::visit(
      [](const auto& block) -> std::optional<Span> {
        using T = std::decay_t<decltype(block)>;
        if constexpr (std::is_same_v<T, MarkdownNode>)
          return block.range;
        else if constexpr (std::is_same_v<T, Unsupported>)
          return std::nullopt;
        else
          return block.span;
      },
      m_value);
}

const std::vector<BlockNode>* BlockNode::children() const {
  return std::visit(
      [](const auto& block) -> const std::vector<BlockNode>* {
        // Picks out the kinds by whether they have a `children` member, so a new container kind is
        // covered without a change here. The pointer leads into this block and lasts only while
        // its value is not replaced.
        if constexpr (requires { block.children; })
          return &block.children;
        else
          return nullptr;
      },
      m_value);
}

// Cuts the text at every mark boundary and merges the marks over each piece. With length 8, bold
// over 0-10 and a link over 4-6 give cuts 0, 4, 6, 8, and so bold 0-4, bold with link 4-6, bold
// 6-8.
std::vector<MarkedRange> flatten_marks(std::vector<MarkedRange> marks, std::size_t length) {
  std::vector<std::size_t> cuts;
  for (MarkedRange& marked : marks) {
    marked.range.end = std::min(marked.range.end, length);
    // Relies on the end being clipped first: 12-15 in a text of 8 becomes the empty 8-8, which
    // covers no piece.
    marked.range.start = std::min(marked.range.start, marked.range.end);
    cuts.push_back(marked.range.start);
    cuts.push_back(marked.range.end);
  }
  std::ranges::sort(cuts);
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::vector<MarkedRange> out;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    const fendrel::ByteRange piece{cuts[i], cuts[i + 1]};
    std::optional<TextMark> style;
    for (const MarkedRange& marked : marks) {
      // Both ends of each mark are cuts, so a mark covers a piece wholly or not at all.
      if (marked.range.start > piece.start || marked.range.end < piece.end)
        continue;
      if (!style) {
        style = marked.mark;
        continue;
      }
      const TextMark& m = marked.mark;
      style->bold = style->bold || m.bold;
      style->italic = style->italic || m.italic;
      style->strikethrough = style->strikethrough || m.strikethrough;
      style->underline = style->underline || m.underline;
      style->code = style->code || m.code;
      if (m.link)
        style->link = m.link;
      if (m.background)
        style->background = m.background;
    }
    if (!style)
      continue;
    // Rejoins pieces split by a cut that changed nothing, such as one from an empty mark.
    // Comparing the ends keeps runs apart when unmarked text lies between them.
    if (!out.empty() && out.back().range.end == piece.start && out.back().mark == *style)
      out.back().range.end = piece.end;
    else
      out.push_back({piece, std::move(*style)});
  }
  return out;
}

std::string_view block_kind_name(BlockNode::Kind kind) {
  switch (kind) {
    case BlockNode::Kind::Group:
      return "group";
    case BlockNode::Kind::Paragraph:
      return "paragraph";
    case BlockNode::Kind::Heading:
      return "heading";
    case BlockNode::Kind::Blockquote:
      return "blockquote";
    case BlockNode::Kind::List:
      return "list";
    case BlockNode::Kind::ListItem:
      return "item";
    case BlockNode::Kind::CodeBlock:
      return "code";
    case BlockNode::Kind::Custom:
      return "custom";
    case BlockNode::Kind::Table:
      return "table";
    case BlockNode::Kind::Break:
      return "break";
    case BlockNode::Kind::ThematicBreak:
      return "rule";
    case BlockNode::Kind::Definition:
      return "definition";
    case BlockNode::Kind::Unsupported:
      return "unsupported";
  }
  std::unreachable();
}

BlockNode compact(BlockNode block) {
  for (;;) {
    BlockNode::Group* group = block.get_if<BlockNode::Group>();
    if (!group || group->children.size() != 1)
      return block;
    // The child lives inside `block`'s own vector, so it is moved out to a local first; assigning
    // it directly would destroy the source during the assignment.
    BlockNode child = std::move(group->children.front());
    block = std::move(child);
  }
}

}  // namespace fendrel_base::text

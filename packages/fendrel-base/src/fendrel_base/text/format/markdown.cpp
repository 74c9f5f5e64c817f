// The markdown reader: the parser's tree into blocks, and the inline
// children of a block into inline nodes with flattened marks.
#include "fendrel_base/text/format/markdown.h"

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_set>
#include <utility>

#include "base/panic.h"
#include "fendrel_base/text/format/html.h"
#include "fendrel_base/text/format/markdown_segments.h"

namespace fendrel_base::text {

// Takes UTF-8: a byte of the form 10xxxxxx continues a character, so an offset pointing at one is
// inside that character. For the two bytes C3 A9, offset 1 is refused (A9 & C0 is 80) while 0 and
// 2 pass. The end of the text counts as a boundary; anything past it does not.
static bool markdown_is_boundary(std::string_view text, std::size_t at) {
  return at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
}

// The node's slice of `text`, or nothing when it has no position or its
// offsets are not character positions there.
static std::optional<std::string_view> markdown_slice(std::string_view text, format::cmark::Node const& node) {
  if (!node.position)
    return std::nullopt;
  // These offsets count from the start of `text`, without the base that markdown_span adds. With a
  // base of 100, a node at 5 to 9 is sliced at 5 to 9 but has the span 105 to 109.
  const std::size_t start = node.position->start.offset;
  const std::size_t end = node.position->end.offset;
  // The first two tests come before the subtraction and the reads: a start past the end would wrap
  // the length round, and an end past the text would cut the slice short.
  if (start > end || end > text.size() || !markdown_is_boundary(text, start) || !markdown_is_boundary(text, end))
    return std::nullopt;
  return text.substr(start, end - start);
}

// An empty view can mean an empty node as well as one without a usable position. The view points
// into `cx.source`, so it lasts no longer than that text does.
std::string_view MarkdownSyntaxNode::source(MarkdownParseContext const& cx) const {
  return markdown_slice(cx.source, *m_node).value_or(std::string_view());
}

}  // namespace fendrel_base::text

namespace fendrel_base::text::format::markdown {

using cmark::Node;
using cmark::NodeKind;
using fendrel::ByteRange;
using fendrel::SharedString;

namespace {

// What one conversion of inline content shares: the text, the context, and
// the inline HTML fragments known to add nothing (a paragraph of many
// unmatched tags asks the HTML reader once per distinct tag).
struct MarkdownInlineReader {
  // The text is a view and the context a reference, so a reader is made inside one call and must
  // not outlive the arguments of that call.
  std::string_view text;
  NodeContext const& context;
  // Keyed by the whole fragment as written, attributes and case included, and not by the tag name:
  // `<x>` and `<X>` are two entries.
  std::unordered_set<std::string> silent_html;
};

}  // namespace

// The empty set is a function static because a reference is returned; a local would be gone by the
// time the caller used it.
static MarkdownExtensions const& markdown_extensions(NodeContext const& context) {
  static const MarkdownExtensions none;
  return context.extensions ? *context.extensions : none;
}

// Spans are positions in the surrounding document, so the base is added here. Take care not to
// index `text` with a span, since the two differ as soon as the base is not zero.
static std::optional<Span> markdown_span(Node const& node, std::uint64_t base) {
  if (!node.position)
    return std::nullopt;
  return Span{base + node.position->start.offset, base + node.position->end.offset};
}

static MarkdownParseContext markdown_hook_context(std::string_view text, NodeContext const& context) {
  return MarkdownParseContext{text, context.source_offset};
}

// `mark` laid over `into`: flags joined, its link and highlight winning.
static void markdown_merge_mark(TextMark& into, TextMark const& mark) {
  // Flags can be switched on here but not off. Callers lay the outer mark over the inner one, so
  // text keeps what its inner containers gave it.
  into.bold = into.bold || mark.bold;
  into.italic = into.italic || mark.italic;
  into.strikethrough = into.strikethrough || mark.strikethrough;
  into.underline = into.underline || mark.underline;
  into.code = into.code || mark.code;
  // Replaced just when `mark` brings its own; otherwise the value from further in stays. As
  // merging goes from the inside out, the outermost link or highlight is the one that remains.
  if (mark.background)
    into.background = mark.background;
  if (mark.link)
    into.link = mark.link;
}

// ---------------------------------------------------------------------------
// Tags

// The honoured tag names, each with the flag its pair sets.
static constexpr std::array<std::string_view, 8> k_markdown_honoured_tags = {"b", "strong", "i",      "em",
                                                                             "s", "del",    "strike", "u"};

// The comparison is exact, so the name has to be in lower case already, as inline_html_tag leaves
// it. The index found is what markdown_tag_mark takes, and also picks the stack in
// markdown_pair_tags.
static std::optional<std::size_t> markdown_honoured_index(std::string_view name) {
  for (std::size_t i = 0; i < k_markdown_honoured_tags.size(); ++i) {
    if (k_markdown_honoured_tags[i] == name)
      return i;
  }
  return std::nullopt;
}

// The case numbers are positions in k_markdown_honoured_tags, so the two must change together:
// `del` stands at 5 and gives strikethrough, `u` at 7 falls to the default. A name inserted in the
// middle of the table would shift the meaning of those after it.
static TextMark markdown_tag_mark(std::size_t honoured) {
  TextMark mark;
  switch (honoured) {
    case 0:
    case 1:
      mark.bold = true;
      break;
    case 2:
    case 3:
      mark.italic = true;
      break;
    case 4:
    case 5:
    case 6:
      mark.strikethrough = true;
      break;
    default:
      mark.underline = true;
      break;
  }
  return mark;
}

// Written out for ASCII rather than taken from the C library, whose character tests depend on the
// locale and are undefined for negative char values, which UTF-8 bytes can be.
static bool markdown_is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

static bool markdown_is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Reads a fragment as one opening or closing tag and keeps just its name, in lower case;
// attributes are passed over. `</B >` gives a closing `b`, and `<b class="x">` an opening `b`.
// Self-closing tags give nothing, since they have no partner to pair with.
std::optional<InlineHtmlTag> inline_html_tag(Node const& node) {
  if (node.kind != NodeKind::Html)
    return std::nullopt;
  std::string_view value = node.value;
  while (!value.empty() && markdown_is_white(value.front()))
    value.remove_prefix(1);
  while (!value.empty() && markdown_is_white(value.back()))
    value.remove_suffix(1);
  // The length test has to come first: it is what makes the reads of the second and the last but
  // one character valid, here and below.
  if (value.size() < 3 || value.front() != '<' || value.back() != '>' || value[value.size() - 2] == '/')
    return std::nullopt;
  InlineHtmlTag tag;
  tag.closing = value[1] == '/';
  std::size_t at = tag.closing ? 2 : 1;
  while (at < value.size() && markdown_is_alnum(value[at])) {
    const char c = value[at++];
    tag.name += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // Comments and declarations end here: in `<!-- x -->` the character after the bracket is no
  // letter or digit, so no name is gathered.
  if (tag.name.empty())
    return std::nullopt;
  return tag;
}

namespace {

// The honoured tag pairs of one list of inline nodes: for each honoured
// opening tag, the index of its closing tag and which name it has. Empty
// for a list without html.
struct MarkdownTagPairs {
  // The largest std::size_t, which no index into a list can reach, marks a node that opens no
  // pair.
  static constexpr std::size_t k_none = static_cast<std::size_t>(-1);
  // Either as long as the node list and indexed like it, or empty together with `honoured`.
  // Readers must test for the empty case before indexing.
  std::vector<std::size_t> closing_of;
  // Means something just where `closing_of` holds a real index: the filler 0 is also the index of
  // `b`, so an unpaired node cannot be told from a bold tag by this field alone.
  std::vector<std::uint8_t> honoured;
};

// The nodes `first` to `last` of a list whose pairs are known: the list's
// own nodes, or the nodes between the tags of one of its pairs.
struct MarkdownRun {
  // `first` and `last` are indices into `all` and stay absolute however deep the run lies, which
  // is what lets one pair table serve the nested runs. `last` is exclusive. The pair table is
  // borrowed and must outlive the run.
  std::span<Node const> all;
  MarkdownTagPairs const* pairs = nullptr;
  std::size_t first = 0;
  std::size_t last = 0;
};

}  // namespace

// One pass pairs every honoured opening tag with its closing tag: with a
// stack of open tags per name, a closing tag closes the latest open one of
// its name. That is the closing tag a forward scan from the opening tag
// finds (the first at depth 0), since the same-name tags between are then
// balanced.
static MarkdownTagPairs markdown_pair_tags(std::span<Node const> nodes) {
  MarkdownTagPairs pairs;
  bool any_html = false;
  for (Node const& node : nodes)
    any_html = any_html || node.kind == NodeKind::Html;
  // Most of the cost is avoided for plain text: the vectors stay empty, and markdown_groups takes
  // that as no pairs at all.
  if (!any_html)
    return pairs;
  pairs.closing_of.assign(nodes.size(), MarkdownTagPairs::k_none);
  pairs.honoured.assign(nodes.size(), 0);
  // With a stack per name, crossing tags do not disturb each other here. For `<b><i></b></i>` at 0
  // to 3, both 0 to 2 and 1 to 3 are recorded; markdown_groups settles which of them holds in a
  // given run.
  std::array<std::vector<std::size_t>, k_markdown_honoured_tags.size()> open;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].kind != NodeKind::Html)
      continue;
    std::optional<InlineHtmlTag> tag = inline_html_tag(nodes[i]);
    if (!tag)
      continue;
    std::optional<std::size_t> index = markdown_honoured_index(tag->name);
    if (!index)
      continue;
    std::vector<std::size_t>& stack = open[*index];
    if (!tag->closing) {
      pairs.honoured[i] = static_cast<std::uint8_t>(*index);
      stack.push_back(i);
    } else if (!stack.empty()) {
      // In `<b>a<b>c</b></b>`, with nodes 0 to 5, the tag at 4 closes the one at 2 and the tag at
      // 5 closes the one at 0. A closing tag that finds its stack empty is ignored, and an opening
      // tag left on a stack keeps k_none.
      pairs.closing_of[stack.back()] = i;
      stack.pop_back();
    }
  }
  return pairs;
}

// The groups of a run. Between the tags of a pair the same-name tags are
// balanced and tags of other names pair as they would in the run alone,
// except that a pair reaching past the run's end is no pair there; so the
// pairs of the whole list serve every run inside it, and each level of
// nesting costs only its own nodes.
static std::vector<InlineGroup> markdown_groups(MarkdownRun const& run) {
  std::vector<InlineGroup> groups;
  std::size_t i = run.first;
  while (i < run.last) {
    const std::size_t closing =
        run.pairs->closing_of.empty() ? MarkdownTagPairs::k_none : run.pairs->closing_of[i];
    // The second test drops a pair that ends outside the run. For `<b><i></b></i>` the bold group
    // is the run 1 to 2; the closing tag of `<i>` is at 3, so inside that run `<i>` stands alone
    // as a single node without a mark.
    if (closing == MarkdownTagPairs::k_none || closing >= run.last) {
      groups.push_back({run.all.subspan(i, 1), std::nullopt});
      ++i;
      continue;
    }
    // Both tags are left out of the group, so they do not reach the HTML reader. Adjacent tags
    // such as `<b></b>` give a group with a mark and no nodes, so a caller must not take the front
    // node of a marked group.
    groups.push_back({run.all.subspan(i + 1, closing - i - 1), markdown_tag_mark(run.pairs->honoured[i])});
    i = closing + 1;
  }
  return groups;
}

// The run of the nodes of `group` (a pair's group) within `run`.
static MarkdownRun markdown_inner_run(MarkdownRun const& run, InlineGroup const& group) {
  // Subtracting the pointers is valid because the group's nodes are a part of `run.all`. A group
  // taken from another list must not be passed in. An empty group still points at its place, so it
  // gives an empty run.
  const auto first = static_cast<std::size_t>(group.nodes.data() - run.all.data());
  return MarkdownRun{run.all, run.pairs, first, first + group.nodes.size()};
}

// The groups refer to `nodes` and hold their marks by value, so the local pair table can go, but
// the caller has to keep the nodes alive while it uses the groups.
std::vector<InlineGroup> inline_groups(std::span<Node const> nodes) {
  const MarkdownTagPairs pairs = markdown_pair_tags(nodes);
  return markdown_groups(MarkdownRun{nodes, &pairs, 0, nodes.size()});
}

// ---------------------------------------------------------------------------
// Inline conversion

static std::string markdown_merge_run(MarkdownInlineReader& reader, Paragraph& paragraph, MarkdownRun const& run,
                                      TextMark const& mark, std::size_t depth);
static std::string markdown_merge(MarkdownInlineReader& reader, Paragraph& paragraph, std::span<Node const> nodes,
                                  TextMark const& mark, std::size_t depth);
static std::string markdown_inline_children(MarkdownInlineReader& reader, Paragraph& paragraph,
                                            std::span<Node const> nodes, std::size_t depth);

// Soft line breaks read as spaces.
static std::string markdown_soft_breaks(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // CR LF counts as one break and gives one space: `a\r\nb` becomes `a b`. The shown text can
    // therefore be shorter than its source, and offsets in one are not offsets in the other.
    if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
      out += ' ';
      ++i;
    } else if (c == '\n' || c == '\r') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// `node` with one mark over all of its text; marks stay flattened.
static InlineNode markdown_with_mark(InlineNode node, TextMark const& mark) {
  node.marks.push_back({ByteRange{0, node.text.size()}, mark});
  node.marks = flatten_marks(std::move(node.marks), node.text.size());
  return node;
}

// The kinds that markdown_flat_leaves opens up instead of converting. A kind whose conversion
// recurses into its children has to be listed here, or the flat walk would recurse again through
// it.
static bool markdown_is_mark_container(NodeKind kind) {
  return kind == NodeKind::Emphasis || kind == NodeKind::Strong || kind == NodeKind::Delete ||
         kind == NodeKind::Link || kind == NodeKind::LinkReference || kind == NodeKind::Paragraph;
}

static std::string markdown_inline_node(MarkdownInlineReader& reader, Paragraph& paragraph, Node const& node,
                                        std::size_t depth);

// Past the deepest nesting followed: the leaves below `nodes`, in order,
// without the marks of the containers between.
static std::string markdown_flat_leaves(MarkdownInlineReader& reader, Paragraph& paragraph,
                                        std::span<Node const> nodes, std::size_t depth) {
  std::string out;
  // An explicit stack takes the place of recursion, so the depth of the input no longer costs call
  // stack. Children are pushed last to first so that they are popped in reading order.
  std::vector<Node const*> pending;
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
    pending.push_back(&*it);
  while (!pending.empty()) {
    Node const* node = pending.back();
    pending.pop_back();
    // Only these leaves are offered to the extensions; the containers opened here are not. HTML
    // tags are not paired either, so each one goes to the HTML reader by itself.
    if (!markdown_is_mark_container(node->kind)) {
      out += markdown_inline_node(reader, paragraph, *node, depth);
      continue;
    }
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
      pending.push_back(&*it);
  }
  return out;
}

static std::string markdown_inline_html(MarkdownInlineReader& reader, Paragraph& paragraph, Node const& node) {
  if (reader.silent_html.contains(node.value))
    return {};
  base::Result<ParsedDocument> document = html::parse(node.value);
  // A fragment that cannot be read adds nothing and is remembered, so that the same text is not
  // parsed again during this conversion.
  if (!document) {
    reader.silent_html.insert(node.value);
    return {};
  }
  // The count is compared as well as the text, because append_inline_html_blocks may push nodes
  // and then still give nothing. A fragment that left any node behind must not be remembered as
  // silent, or its next occurrence would be lost.
  const std::size_t before = paragraph.inlines.size();
  std::optional<std::string> added = append_inline_html_blocks(paragraph, *document->blocks);
  if (paragraph.inlines.size() == before && (!added || added->empty()))
    reader.silent_html.insert(node.value);
  return added.value_or(std::string());
}

// Converts one node, pushes what it shows onto `paragraph` and returns the plain text of it.
// Containers go through markdown_merge, which calls back here with a scratch paragraph for each
// node without a mark of its own; `depth` is carried along to bound that recursion.
static std::string markdown_inline_node(MarkdownInlineReader& reader, Paragraph& paragraph, Node const& node,
                                        std::size_t depth) {
  const std::string_view text = reader.text;
  const std::uint64_t base = reader.context.source_offset;
  const std::optional<Span> span = markdown_span(node, base);
  // Overwritten by each node that has a position, so it ends as the span of the last one. Callers
  // that want the span of the whole block must set it after the inline content is read.
  if (span)
    paragraph.span = span;

  const MarkdownParseContext cx = markdown_hook_context(text, reader.context);
  MarkdownExtensions const& extensions = markdown_extensions(reader.context);
  // Extensions are asked before the built-in kinds, and a claimed node is finished here: its
  // children are not visited.
  if (std::optional<MarkdownNode> custom = extensions.parse_inline(MarkdownSyntaxNode(node), cx)) {
    custom->range = span;
    MarkdownNode claimed =
        std::move(*custom).with_inline_source(markdown_slice(text, node).value_or(std::string_view()));
    // The text is copied out before the node is moved into the paragraph. The cases below that
    // keep a second string do so for the same reason.
    std::string out(claimed.text.view());
    paragraph.push(InlineNode::from_custom(std::move(claimed)));
    return out;
  }

  cmark::NodeAttributes const& attributes = node.attributes();
  switch (node.kind) {
    case NodeKind::Text: {
      std::string shown = markdown_soft_breaks(node.value);
      std::string out = shown;
      paragraph.push(mapped_inline(text, std::move(shown), node, base));
      return out;
    }
    case NodeKind::Break:
      paragraph.push(mapped_inline(text, "\n", node, base));
      return "\n";
    case NodeKind::InlineCode: {
      InlineNode code(node.value);
      code.segments = code_source_segments(text, node.value, span, base);
      paragraph.push(markdown_with_mark(std::move(code), TextMark{.code = true}));
      return node.value;
    }
    case NodeKind::MdxTextExpression: {
      // Shown as its code is, but not in the code style.
      InlineNode code(node.value);
      code.segments = code_source_segments(text, node.value, span, base);
      paragraph.push(markdown_with_mark(std::move(code), TextMark{}));
      return node.value;
    }
    case NodeKind::InlineMath: {
      std::optional<std::string_view> slice = markdown_slice(text, node);
      // Math is shown as it is written in the source; the parsed value stands in just when the
      // node has no usable slice.
      std::string shown(slice ? *slice : std::string_view(node.value));
      std::string out = shown;
      paragraph.push(mapped_inline(text, std::move(shown), node, base));
      return out;
    }
    case NodeKind::FootnoteReference: {
      std::string shown = "[" + attributes.identifier + "]";
      std::string out = shown;
      paragraph.push(markdown_with_mark(mapped_inline(text, std::move(shown), node, base), TextMark{.italic = true}));
      return out;
    }
    case NodeKind::Emphasis:
    case NodeKind::Strong:
    case NodeKind::Delete:
    case NodeKind::Link:
    case NodeKind::LinkReference: {
      TextMark mark;
      if (node.kind == NodeKind::Emphasis) {
        mark.italic = true;
      } else if (node.kind == NodeKind::Strong) {
        mark.bold = true;
      } else if (node.kind == NodeKind::Delete) {
        mark.strikethrough = true;
      } else if (node.kind == NodeKind::Link) {
        LinkMark link;
        link.url = SharedString(attributes.url);
        if (attributes.title)
          link.title = SharedString(*attributes.title);
        mark.link = std::move(link);
      } else {
        // A reference has no address at this point, since its definition may come later in the
        // text. The mark carries the identifier, the key under which ast_to_node files
        // definitions.
        LinkMark link;
        link.identifier = SharedString(attributes.identifier);
        if (attributes.label)
          link.title = SharedString(*attributes.label);
        mark.link = std::move(link);
      }
      return markdown_merge(reader, paragraph, node.children, mark, depth + 1);
    }
    case NodeKind::Image: {
      ImageNode image;
      image.span = span;
      image.url = SharedString(attributes.url);
      image.alt = SharedString(attributes.alt);
      if (attributes.title)
        image.title = SharedString(*attributes.title);
      paragraph.push_image(std::move(image));
      // An image adds a node but no text, so its alt text is not part of the returned string.
      return {};
    }
    case NodeKind::Html:
      return markdown_inline_html(reader, paragraph, node);
    case NodeKind::Paragraph:
      // The children go straight into the same paragraph with no mark and no added depth. This is
      // how parse_paragraph handles a paragraph node and how the paragraphs inside a footnote
      // definition are taken in.
      return markdown_inline_children(reader, paragraph, node.children, depth);
    // The remaining kinds are spelled out instead of using a default label, so a compiler that
    // checks switches over enums can point at a kind that was added and not handled.
    case NodeKind::Root:
    case NodeKind::Heading:
    case NodeKind::ThematicBreak:
    case NodeKind::Blockquote:
    case NodeKind::List:
    case NodeKind::ListItem:
    case NodeKind::Code:
    case NodeKind::Math:
    case NodeKind::Definition:
    case NodeKind::FootnoteDefinition:
    case NodeKind::Table:
    case NodeKind::TableRow:
    case NodeKind::TableCell:
    case NodeKind::Yaml:
    case NodeKind::Toml:
    case NodeKind::MdxJsxFlowElement:
    case NodeKind::MdxFlowExpression:
    case NodeKind::MdxJsxTextElement:
      return {};
  }
  return {};
}

static std::string markdown_inline_children(MarkdownInlineReader& reader, Paragraph& paragraph,
                                            std::span<Node const> nodes, std::size_t depth) {
  // The pair table must live as long as the loop, because the run and the inner runs made from it
  // point to it.
  const MarkdownTagPairs pairs = markdown_pair_tags(nodes);
  const MarkdownRun run{nodes, &pairs, 0, nodes.size()};
  std::string out;
  // Nodes outside a tag pair are pushed as separate inline nodes here, while markdown_merge_run
  // joins its content into as few nodes as it can.
  for (InlineGroup const& group : markdown_groups(run)) {
    if (group.mark)
      out += markdown_merge_run(reader, paragraph, markdown_inner_run(run, group), *group.mark, depth + 1);
    else
      out += markdown_inline_node(reader, paragraph, group.nodes.front(), depth);
  }
  return out;
}

static std::string markdown_merge(MarkdownInlineReader& reader, Paragraph& paragraph, std::span<Node const> nodes,
                                  TextMark const& mark, std::size_t depth) {
  // Pairs are worked out per list of siblings, so a tag inside a container cannot pair with one
  // outside it. Runs within the same list reuse the table by calling markdown_merge_run directly.
  const MarkdownTagPairs pairs = markdown_pair_tags(nodes);
  return markdown_merge_run(reader, paragraph, MarkdownRun{nodes, &pairs, 0, nodes.size()}, mark, depth);
}

// Joins the content of a run into one node under `mark`, broken up only by custom nodes and
// images. For bold over `ab` and an italic `c`, the merged text is `abc`, the italic range 0 to 1
// moves to 2 to 3, and push_merged lays bold over 0 to 3, so `c` ends up with both.
static std::string markdown_merge_run(MarkdownInlineReader& reader, Paragraph& paragraph, MarkdownRun const& run,
                                      TextMark const& mark, std::size_t depth) {
  std::string merged;
  std::vector<MarkedRange> marks;
  std::vector<SourceSegment> segments;
  std::string out;
  // Pushes what has been gathered and starts afresh. The clears are needed because a moved-from
  // string or vector has an unspecified value, and the three are used again for the text that
  // follows.
  const auto flush = [&] {
    push_merged(paragraph, std::move(merged), std::move(marks), std::move(segments), mark);
    merged.clear();
    marks.clear();
    segments.clear();
  };
  const auto take = [&](Paragraph& scratch) {
    for (InlineNode& node : scratch.inlines) {
      // A custom node cannot be joined with text. The text before it is flushed first to keep the
      // reading order, and the node gets the mark itself: as a new one over all its text, or
      // merged into its first mark.
      if (node.custom) {
        flush();
        if (node.marks.empty())
          node.marks.push_back({ByteRange{0, node.text.size()}, mark});
        else
          markdown_merge_mark(node.marks.front().mark, mark);
        paragraph.push(std::move(node));
        continue;
      }
      // Read before the text is appended: this is where the node's text begins in the merged
      // string, and its ranges are moved by that much.
      const std::size_t offset = merged.size();
      merged += node.text.view();
      for (MarkedRange const& marked : node.marks)
        marks.push_back({ByteRange{marked.range.start + offset, marked.range.end + offset}, marked.mark});
      // Just the text side of a segment moves; the source side is a place in the document and
      // stays as it is.
      for (SourceSegment const& segment : node.segments)
        segments.push_back({ByteRange{segment.text.start + offset, segment.text.end + offset}, segment.source});
      if (!node.image)
        continue;
      // An image takes over the link but not the other parts of the mark. An image inside a link
      // thus stays clickable, and with nested links the outer one replaces the inner, since outer
      // runs are taken later.
      ImageNode image = std::move(*node.image);
      if (mark.link)
        image.link = mark.link;
      // The text gathered so far, including any text of this node, has to go in before the image.
      flush();
      paragraph.push_image(std::move(image));
    }
  };
  // The bound on recursion. Beyond it the run's text is still kept, under the mark of this level,
  // but the containers further in no longer add theirs.
  if (depth > k_max_inline_depth) {
    Paragraph scratch;
    out += markdown_flat_leaves(reader, scratch, run.all.subspan(run.first, run.last - run.first), depth);
    take(scratch);
  } else {
    for (InlineGroup const& group : markdown_groups(run)) {
      // A fresh scratch paragraph for each group keeps its nodes apart until `take` has moved
      // their ranges; it also keeps their spans from reaching `paragraph`.
      Paragraph scratch;
      if (group.mark)
        out += markdown_merge_run(reader, scratch, markdown_inner_run(run, group), *group.mark, depth + 1);
      else
        out += markdown_inline_node(reader, scratch, group.nodes.front(), depth);
      take(scratch);
    }
  }
  // Pushes the text after the last custom node or image, or all of it when there was none.
  flush();
  return out;
}

std::string parse_inline_children(Paragraph& paragraph, std::span<Node const> nodes, std::string_view text,
                                  NodeContext const& context) {
  MarkdownInlineReader reader{text, context, {}};
  return markdown_inline_children(reader, paragraph, nodes, 0);
}

std::string parse_paragraph(Paragraph& paragraph, Node const& node, std::string_view text,
                            NodeContext const& context) {
  // The set of silent fragments starts empty here, so what was learnt about HTML in one block is
  // not carried to the next.
  MarkdownInlineReader reader{text, context, {}};
  return markdown_inline_node(reader, paragraph, node, 0);
}

std::string merge_children_with_mark(Paragraph& paragraph, std::span<Node const> nodes, TextMark const& mark,
                                     std::string_view text, NodeContext const& context) {
  MarkdownInlineReader reader{text, context, {}};
  // Starts at depth 1 because the given mark already counts as one level, just as a container
  // found at depth 0 hands 1 to its content.
  return markdown_merge(reader, paragraph, nodes, mark, 1);
}

void push_merged(Paragraph& paragraph, std::string merged, std::vector<MarkedRange> marks,
                 std::vector<SourceSegment> segments, TextMark const& mark) {
  // Makes flushing with nothing gathered harmless, for instance when an image or a custom node
  // comes first or two of them stand side by side.
  if (merged.empty())
    return;
  const std::size_t length = merged.size();
  InlineNode node{SharedString(merged)};
  node.marks = std::move(marks);
  node.segments = std::move(segments);
  // When the last mark already covers the whole text, the new one is joined into it instead of
  // adding a second range of the same extent. For `**_ab_**` the italic range 0 to 2 simply
  // becomes bold as well.
  if (!node.marks.empty() && node.marks.back().range == ByteRange{0, length})
    markdown_merge_mark(node.marks.back().mark, mark);
  else
    node.marks.push_back({ByteRange{0, length}, mark});
  // The content's marks arrive flattened and the new one lies over all of
  // them: flattening again gives each run the union of both.
  node.marks = flatten_marks(std::move(node.marks), length);
  paragraph.push(std::move(node));
}

// Accepts groups, paragraphs and breaks, at any level of grouping, and gives nothing at the first
// block of another kind. Nodes pushed before that point stay in the paragraph, so a caller that
// needs all or nothing has to check for it.
std::optional<std::string> append_inline_html_blocks(Paragraph& paragraph, std::span<BlockNode const> blocks) {
  std::string out;
  for (BlockNode const& block : blocks) {
    if (BlockNode::Group const* group = block.get_if<BlockNode::Group>()) {
      std::optional<std::string> inner = append_inline_html_blocks(paragraph, group->children);
      if (!inner)
        return std::nullopt;
      out += *inner;
    } else if (Paragraph const* inner = block.get_if<Paragraph>()) {
      out += inner->text();
      for (InlineNode const& node : inner->inlines)
        paragraph.push(node);
    } else if (block.get_if<BlockNode::Break>()) {
      out += '\n';
      paragraph.push(InlineNode("\n"));
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Inline math read again

static bool markdown_has_children_to_walk(NodeKind kind) {
  switch (kind) {
    case NodeKind::Root:
    case NodeKind::Blockquote:
    case NodeKind::FootnoteDefinition:
    case NodeKind::List:
    case NodeKind::Delete:
    case NodeKind::Emphasis:
    case NodeKind::Link:
    case NodeKind::LinkReference:
    case NodeKind::Strong:
    case NodeKind::Heading:
    case NodeKind::Table:
    case NodeKind::TableRow:
    case NodeKind::TableCell:
    case NodeKind::ListItem:
    case NodeKind::Paragraph:
    case NodeKind::MdxJsxFlowElement:
    case NodeKind::MdxJsxTextElement:
      return true;
    default:
      return false;
  }
}

// A cheap test that saves a second parse: without one of these characters, or the beginnings of a
// bare link, the source is taken to hold no markup. `$x + y$` stops here. `$a_1$` goes on, but
// then reads as plain text and stays math all the same.
static bool markdown_math_holds_markup(std::string_view slice) {
  return slice.find_first_of("!&*<[\\_`~") != std::string_view::npos || slice.find("://") != std::string_view::npos ||
         slice.find("www.") != std::string_view::npos;
}

// The inline nodes that `math` reads as when its source is read as
// markdown, placed where the math stands; nothing when it stays math.
static std::optional<std::vector<Node>> markdown_math_as_markdown(Node const& math, std::string_view text,
                                                                  cmark::Options const& without_math,
                                                                  NodeContext const& context) {
  const MarkdownParseContext cx = markdown_hook_context(text, context);
  // Math that an extension claims must stay math, so that the extension gets it at conversion. The
  // answer is dropped here and the hook is asked again later, so it should answer the same way for
  // the same node.
  if (markdown_extensions(context).parse_inline(MarkdownSyntaxNode(math), cx))
    return std::nullopt;
  std::optional<std::string_view> slice = markdown_slice(text, math);
  if (!slice || !markdown_math_holds_markup(*slice))
    return std::nullopt;
  // Math is switched off for this read; otherwise the slice would come back as the same math node.
  base::Result<Node> read = cmark::parse(*slice, without_math);
  // The result has to fit among inline siblings, so anything but a single paragraph leaves the
  // math alone.
  if (!read || read->kind != NodeKind::Root || read->children.size() != 1)
    return std::nullopt;
  Node& paragraph = read->children.front();
  if (paragraph.kind != NodeKind::Paragraph || paragraph.children.empty())
    return std::nullopt;
  // Plain text means there was no markup after all. `$5 *or* $` holds an emphasis between two
  // texts and is replaced, while a formula that reads as nothing but text is kept.
  bool all_text = true;
  for (Node const& child : paragraph.children)
    all_text = all_text && child.kind == NodeKind::Text;
  if (all_text)
    return std::nullopt;
  // Positions in the new nodes count from the start of the slice and must be moved to where the
  // math stands, or later slices would show the wrong text. The position is known to be there,
  // since markdown_slice found one.
  for (Node& child : paragraph.children)
    shift_positions(child, math.position->start);
  return std::move(paragraph.children);
}

void flatten_unclaimed_math(Node& node, std::string_view text, cmark::Options const& without_math,
                            NodeContext const& context) {
  std::vector<Node*> pending{&node};
  while (!pending.empty()) {
    Node* current = pending.back();
    pending.pop_back();
    if (!markdown_has_children_to_walk(current->kind))
      continue;
    std::vector<Node>& children = current->children;
    // Which children were read again: they are not walked.
    std::vector<bool> inserted;
    bool replaced = false;
    std::vector<Node> rebuilt;
    for (std::size_t i = 0; i < children.size(); ++i) {
      std::optional<std::vector<Node>> read;
      if (children[i].kind == NodeKind::InlineMath)
        read = markdown_math_as_markdown(children[i], text, without_math, context);
      // Nothing is copied or allocated until the first child is replaced, so lists without such
      // math are left untouched.
      if (!read && !replaced)
        continue;
      if (!replaced) {
        replaced = true;
        rebuilt.reserve(children.size());
        // On the first replacement the children passed over so far are moved across. From then on
        // `inserted` runs parallel to `rebuilt`. For a text, a math node read as three pieces and
        // another text, it ends as false, true, true, true, false.
        for (std::size_t j = 0; j < i; ++j)
          rebuilt.push_back(std::move(children[j]));
        inserted.assign(i, false);
      }
      if (!read) {
        rebuilt.push_back(std::move(children[i]));
        inserted.push_back(false);
        continue;
      }
      for (Node& piece : *read) {
        rebuilt.push_back(std::move(piece));
        inserted.push_back(true);
      }
    }
    if (replaced)
      children = std::move(rebuilt);
    // Pointers are taken after the list has its final form, because replacing it would leave them
    // dangling. A list is not changed again once its children are on the stack. Going backwards
    // makes them come off in reading order.
    for (std::size_t i = children.size(); i-- > 0;) {
      if (!replaced || !inserted[i])
        pending.push_back(&children[i]);
    }
  }
}

// ---------------------------------------------------------------------------
// Blocks

cmark::Options parser_configuration(MarkdownExtensions const& extensions) {
  // Math is on for the first read in every case; `parse` turns it off in a copy of these options
  // for the second look at unclaimed math.
  cmark::Options options;
  options.math = true;
  options.frontmatter = extensions.frontmatter;
  options.mdx = extensions.mdx;
  return options;
}

// Moves the children out of `node`, leaving hollow nodes behind, so whatever else is needed from
// them must be read before. Blocks are made in document order, and they fill the shared context in
// that order too.
static std::vector<BlockNode> markdown_child_blocks(std::string_view text, Node& node, NodeContext& context) {
  std::vector<BlockNode> blocks;
  blocks.reserve(node.children.size());
  for (Node& child : node.children)
    blocks.push_back(ast_to_node(text, std::move(child), context));
  return blocks;
}

// Source segments are wanted for code, math and MDX expressions; the front matter kinds pass false
// and get none.
static CodeBlock markdown_code_block(std::string_view text, Node const& node, std::optional<SharedString> language,
                                     std::optional<Span> span, NodeContext const& context, bool segments) {
  CodeBlock code(SharedString(node.value), std::move(language), span);
  if (segments)
    code.segments = code_source_segments(text, node.value, span, context.source_offset);
  return code;
}

static TableAlignment markdown_alignment(cmark::Align align) {
  switch (align) {
    case cmark::Align::Center:
      return TableAlignment::Center;
    case cmark::Align::Right:
      return TableAlignment::Right;
    case cmark::Align::None:
    case cmark::Align::Left:
      return TableAlignment::Left;
  }
  return TableAlignment::Left;
}

static Table markdown_table(std::string_view text, Node const& node, std::optional<Span> span,
                            NodeContext const& context) {
  Table table;
  table.span = span;
  for (cmark::Align align : node.attributes().align)
    table.alignments.push_back(markdown_alignment(align));
  // Children that are not rows, and row children that are not cells, are passed over. Cells are
  // read as inline content, so block structure cannot occur inside them.
  for (Node const& row : node.children) {
    if (row.kind != NodeKind::TableRow)
      continue;
    TableRow parsed;
    for (Node const& cell : row.children) {
      if (cell.kind != NodeKind::TableCell)
        continue;
      TableCell made;
      parse_inline_children(made.content, cell.children, text, context);
      parsed.cells.push_back(std::move(made));
    }
    table.rows.push_back(std::move(parsed));
  }
  return table;
}

// Takes the node by value because the conversion uses it up: children and HTML text are moved out
// of it. The span is worked out first for that reason.
BlockNode ast_to_node(std::string_view text, Node node, NodeContext& context) {
  const std::optional<Span> span = markdown_span(node, context.source_offset);
  const MarkdownParseContext cx = markdown_hook_context(text, context);
  // A claimed block is not descended into, so link definitions inside it do not reach the context.
  if (std::optional<MarkdownNode> custom = markdown_extensions(context).parse_block(MarkdownSyntaxNode(node), cx)) {
    custom->range = span;
    return BlockNode(std::move(*custom));
  }

  cmark::NodeAttributes const& attributes = node.attributes();
  switch (node.kind) {
    case NodeKind::Blockquote:
      return BlockNode::Blockquote{markdown_child_blocks(text, node, context), span};
    case NodeKind::List: {
      BlockNode::List list;
      list.children = markdown_child_blocks(text, node, context);
      list.ordered = node.ordered;
      list.start = node.start;
      list.span = span;
      return list;
    }
    case NodeKind::ListItem: {
      BlockNode::ListItem item;
      item.children = markdown_child_blocks(text, node, context);
      item.spread = node.spread;
      item.checked = node.checked;
      item.span = span;
      return item;
    }
    case NodeKind::Paragraph: {
      Paragraph paragraph;
      parse_inline_children(paragraph, node.children, text, context);
      // Set after the inline content on purpose: reading it leaves the span of the last inline
      // node in the paragraph.
      paragraph.span = span;
      return paragraph;
    }
    case NodeKind::Heading: {
      BlockNode::Heading heading;
      // Clamped before it is narrowed to eight bits, so a depth of 0 becomes 1 and a depth of 9
      // becomes 6 and no value can wrap round.
      heading.level = static_cast<std::uint8_t>(std::clamp<int>(node.depth, 1, 6));
      parse_inline_children(heading.content, node.children, text, context);
      heading.span = span;
      return heading;
    }
    case NodeKind::Code: {
      std::optional<SharedString> language;
      if (attributes.lang)
        language = SharedString(*attributes.lang);
      return markdown_code_block(text, node, std::move(language), span, context, true);
    }
    case NodeKind::Math:
      return markdown_code_block(text, node, std::nullopt, span, context, true);
    case NodeKind::Toml:
      return markdown_code_block(text, node, SharedString("toml"), span, context, false);
    case NodeKind::Yaml:
      return markdown_code_block(text, node, SharedString("yml"), span, context, false);
    case NodeKind::MdxFlowExpression:
      return markdown_code_block(text, node, SharedString("mdx"), span, context, true);
    case NodeKind::MdxJsxFlowElement:
    case NodeKind::MdxJsxTextElement: {
      // Only the element's content shows, as a paragraph: a reader of the
      // text has no use for its name or attributes. A text element handed
      // over as a block (by a hook's caller) shows its content the same way.
      Paragraph paragraph;
      parse_inline_children(paragraph, node.children, text, context);
      paragraph.span = span;
      return paragraph;
    }
    case NodeKind::Html: {
      // HTML that cannot be read is shown as its own source text, unlike an inline fragment, which
      // then shows nothing.
      base::Result<ParsedDocument> document = html::parse(node.value);
      if (!document)
        return Paragraph(std::move(node.value));
      // The reader's list is shared and immutable: its blocks are copied,
      // and the document with its source goes.
      return BlockNode::Group{std::vector<BlockNode>(*document->blocks), span};
    }
    case NodeKind::Table:
      return markdown_table(text, node, span, context);
    case NodeKind::ThematicBreak:
      return BlockNode::ThematicBreak{span};
    case NodeKind::Break:
      return BlockNode::Break{false, span};
    case NodeKind::Definition: {
      SharedString identifier(attributes.identifier);
      SharedString url(attributes.url);
      std::optional<SharedString> title;
      if (attributes.title)
        title = SharedString(*attributes.title);
      // Filled while the tree is walked, so a reference that comes before its definition can be
      // looked up only once the whole document has been converted.
      context.link_definitions.insert_or_assign(identifier, LinkMark{url, identifier, title});
      return BlockNode::Definition{identifier, url, title, span};
    }
    case NodeKind::FootnoteDefinition: {
      Paragraph paragraph;
      // The label goes in first, so `[1]: ` leads the text. The paragraphs of the definition
      // follow it in the same paragraph node.
      paragraph.push(markdown_with_mark(InlineNode("[" + attributes.identifier + "]: "), TextMark{.italic = true}));
      parse_inline_children(paragraph, node.children, text, context);
      paragraph.span = span;
      return paragraph;
    }
    // Kinds that have no meaning as a block of their own. Rows and cells are read by
    // markdown_table, and the root is opened by `parse`, so neither comes through here in a normal
    // walk.
    case NodeKind::Root:
    case NodeKind::TableRow:
    case NodeKind::TableCell:
    case NodeKind::Text:
    case NodeKind::Emphasis:
    case NodeKind::Strong:
    case NodeKind::Delete:
    case NodeKind::InlineCode:
    case NodeKind::InlineMath:
    case NodeKind::Link:
    case NodeKind::LinkReference:
    case NodeKind::Image:
    case NodeKind::FootnoteReference:
    case NodeKind::MdxTextExpression:
      return BlockNode::Unsupported{};
  }
  return BlockNode::Unsupported{};
}

base::Result<ParsedDocument> parse(std::string_view text, NodeContext& context) {
  const cmark::Options options = parser_configuration(markdown_extensions(context));
  base::Result<Node> tree = cmark::parse(text, options);
  if (!tree)
    return base::failure(std::move(tree.error().message));
  cmark::Options without_math = options;
  without_math.math = false;
  // Has to run before the conversion, which takes the tree apart, and on the same `text` the tree
  // was parsed from, since the nodes are matched to it by offset.
  flatten_unclaimed_math(*tree, text, without_math, context);
  if (tree->kind != NodeKind::Root)
    base::panic("expected root node");
  // The root itself is not offered to the extensions; its children are the first nodes they see.
  std::vector<BlockNode> blocks = markdown_child_blocks(text, *tree, context);
  ParsedDocument document;
  document.source = SharedString(text);
  document.blocks = std::make_shared<const std::vector<BlockNode>>(std::move(blocks));
  return document;
}

}  // namespace fendrel_base::text::format::markdown

// The markdown reader: markdown text into a rich-text document. It serves
// views whose source is markdown, on the whole source or, while a reply
// streams in, on the tail that is read again.
//
// Reading has two stages: the parser (cmark_adapter.h) gives an mdast-shaped
// tree, and the reader converts it node by node into blocks and, for the
// inline children of paragraphs, headings, table cells and footnotes, into
// inline nodes whose marks carry emphasis, code, links and the few HTML
// tags that markdown text uses for styling. HTML blocks and inline HTML go
// through the HTML reader. The plug-in hooks of the context's extensions
// are offered every node before the built-in conversion.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "fendrel_base/text/document.h"
#include "fendrel_base/text/format/cmark_adapter.h"

namespace fendrel_base::text {

// What a parse hook is shown: one node of the parser's tree, borrowed for
// the call. Its positions are byte offsets into the text being read (the
// hook context's `source`), without the context's `source_offset`.
class MarkdownSyntaxNode {
 public:
  explicit MarkdownSyntaxNode(format::cmark::Node const& node) : m_node(&node) {}

  format::cmark::Node const& node() const { return *m_node; }
  format::cmark::NodeKind kind() const { return m_node->kind; }
  // The mdast type name: "paragraph", "inlineMath", "link".
  std::string_view type_name() const { return format::cmark::kind_name(m_node->kind); }
  // The node's slice of the text being read; empty when the node has no
  // position or its offsets do not lie on character boundaries there.
  std::string_view source(MarkdownParseContext const& cx) const;

 private:
  format::cmark::Node const* m_node;
};

}  // namespace fendrel_base::text

namespace fendrel_base::text::format::markdown {

// How deep marks nest before the reader stops following them: content
// nested deeper joins the mark at this depth as its plain text and images,
// so nothing is lost and no input exhausts the stack.
inline constexpr std::size_t k_max_inline_depth = 64;

// Reads `text` into top-level blocks, one per child of the parsed root. Every
// block's span is its position in `text` plus the context's `source_offset`;
// the document's source is a copy of `text` alone. Link reference
// definitions found go into the context's `link_definitions` (the last
// definition of an identifier wins).
//
// With the extensions' `mdx` set, raw HTML reads as text; a JSX element on
// lines of its own becomes a paragraph that holds its children, its name and
// attributes dropped, as a component's markup has no look of its own here; a
// braced expression on lines of its own becomes a code block of language
// "mdx", and one inside a line an unstyled code run; a JSX element inside a
// line is left out of the line with its children, as the inline reading
// keeps only text-bearing kinds.
//
// Never fails on malformed markdown or MDX. An error of the parser, should
// it give one, is passed on, and the context is then unchanged.
//
// Threading: uses only its inputs and the extensions' thread-safe hooks;
// runs on any thread.
base::Result<ParsedDocument> parse(std::string_view text, NodeContext& context);

// What the parser reads for `extensions`: math on, front matter as its
// `frontmatter` flag says, MDX (and no raw HTML) as its `mdx` flag says.
cmark::Options parser_configuration(MarkdownExtensions const& extensions);

// One block for one node of the tree: a block hook's custom node when one
// claims it, else the node's own kind of block (an unsupported block for
// kinds that show nothing, inline kinds among them). `text` is the whole
// text being read; definitions are added to the context.
BlockNode ast_to_node(std::string_view text, cmark::Node node, NodeContext& context);

// ---------------------------------------------------------------------------
// Inline content
//
// Each function below converts inline nodes of `text` into `paragraph` and
// returns the plain text they produced. Marks are stored as `InlineNode`
// keeps them: sorted, not overlapping, each run with its complete style.

// An opening or closing HTML tag written in markdown text, by lower-case
// name. Plain value.
struct InlineHtmlTag {
  bool closing = false;
  std::string name;

  friend bool operator==(InlineHtmlTag const&, InlineHtmlTag const&) = default;
};

// One step of the walk over a list of inline nodes: a single node (no mark),
// or the nodes strictly between an honoured opening tag and its closing tag
// together with the mark that the pair stands for. Borrows the nodes.
struct InlineGroup {
  std::span<cmark::Node const> nodes;
  std::optional<TextMark> mark;
};

// The tag of an html node: trimmed, "<" name ... ">" or "</" name ... ">",
// the name a run of ASCII letters and digits; nothing for other nodes,
// self-closing tags, comments and empty names.
std::optional<InlineHtmlTag> inline_html_tag(cmark::Node const& node);

// Splits `nodes` into groups. An opening b, strong, i, em, s, del, strike or
// u tag pairs with the first closing tag of the same name at depth 0 after
// it (same-name openings between raise the depth, closings lower it; other
// nodes do not count); the pair's nodes form one group with its mark and the
// two tags leave nothing. Unmatched tags stay single html nodes. Linear in
// the number of nodes.
std::vector<InlineGroup> inline_groups(std::span<cmark::Node const> nodes);

// Converts `nodes` in order, honoured tag pairs becoming marks.
std::string parse_inline_children(Paragraph& paragraph, std::span<cmark::Node const> nodes, std::string_view text,
                                  NodeContext const& context);

// Converts one inline node: an inline hook's custom node when one claims
// it, else by kind. Sets the paragraph's span to the node's.
std::string parse_paragraph(Paragraph& paragraph, cmark::Node const& node, std::string_view text,
                            NodeContext const& context);

// Converts `nodes` under `mark` into as few inline nodes as possible:
// everything between objects (images, custom nodes) joins one node with the
// mark over all of it and the marks of the content inside.
std::string merge_children_with_mark(Paragraph& paragraph, std::span<cmark::Node const> nodes, TextMark const& mark,
                                     std::string_view text, NodeContext const& context);

// Pushes one inline node of `merged` with `marks` (offsets into it) and
// `mark` over all of it; nothing for an empty text.
void push_merged(Paragraph& paragraph, std::string merged, std::vector<MarkedRange> marks,
                 std::vector<SourceSegment> segments, TextMark const& mark);

// Adds the HTML reader's blocks for an inline HTML fragment: the inline
// nodes of its paragraphs and a "\n" node per line break, through groups.
// Nothing (and no further nodes) from the first block of another kind.
std::optional<std::string> append_inline_html_blocks(Paragraph& paragraph, std::span<BlockNode const> blocks);

// Since one dollar opens inline math, math that no inline hook claims and
// that holds markup (one of ! & * < [ \ _ ` ~, "://" or "www.") is read
// again as markdown with `without_math`, in place: its paragraph's children
// replace it. Runs on the whole tree before the conversion.
void flatten_unclaimed_math(cmark::Node& node, std::string_view text, cmark::Options const& without_math,
                            NodeContext const& context);

}  // namespace fendrel_base::text::format::markdown

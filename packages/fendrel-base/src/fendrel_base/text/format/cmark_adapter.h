// Markdown into an owned syntax tree of mdast-shaped nodes, read by
// cmark-gfm with its GFM extensions and our own math extension. The adapter
// bridges what cmark-gfm leaves out of its tree: link reference definitions,
// footnotes in source order with their labels, byte positions for every
// node, and the mdast forms of list looseness and code values. No cmark-gfm
// type shows here; only the adapter's own files include the parser's headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace fendrel_base::text::format::cmark {

// The node kinds, named after their mdast types.
enum class NodeKind : std::uint8_t {
  // Blocks.
  Root,
  Paragraph,
  Heading,
  ThematicBreak,
  Blockquote,
  List,
  ListItem,
  Html,
  Code,
  Math,
  Definition,
  FootnoteDefinition,
  Table,
  TableRow,
  TableCell,
  Yaml,
  Toml,
  MdxJsxFlowElement,
  MdxFlowExpression,
  // Inline content.
  Text,
  Emphasis,
  Strong,
  Delete,
  InlineCode,
  InlineMath,
  Break,
  Link,
  LinkReference,
  Image,
  FootnoteReference,
  MdxJsxTextElement,
  MdxTextExpression,
};

// The mdast type name of a kind ("listItem", "inlineMath").
std::string_view kind_name(NodeKind kind);

// A place in the text: line and column from 1, the column counted in bytes
// from the line's start, and the byte offset from 0. Lines end at LF, CR or
// CRLF, as the parser counts them.
struct Point {
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  std::size_t offset = 0;

  friend bool operator==(Point const&, Point const&) = default;
};

// Where a node came from: its first byte and the byte after its last.
struct Position {
  Point start;
  Point end;

  friend bool operator==(Position const&, Position const&) = default;
};

// A table column's alignment as its delimiter row gives it.
enum class Align : std::uint8_t { None, Left, Center, Right };

// The fields that only some kinds carry, as in mdast:
//
// - `url` and `title`: link, image and definition (and linkReference, whose
//   url is the resolved target);
// - `alt`: image, the plain text of its description;
// - `identifier` (normalised: case-folded, white space collapsed) and
//   `label` (as written): definition, linkReference, footnoteDefinition and
//   footnoteReference;
// - `lang` and `meta`: code (the info string's first word and the rest),
//   `meta` also math;
// - `align`: table, one per column;
// - `name`: mdxJsxFlowElement and mdxJsxTextElement, the tag's name as
//   written ("Note", "Tabs.Item"), empty for a fragment.
//
// Plain value.
struct NodeAttributes {
  std::string url;
  std::optional<std::string> title;
  std::string alt;
  std::string identifier;
  std::optional<std::string> label;
  std::optional<std::string> lang;
  std::optional<std::string> meta;
  std::vector<Align> align;
  std::string name;
};

// One node. Which fields mean something depends on the kind, as in mdast:
//
// - `value`: text, inlineCode, inlineMath, code, math, html, yaml and toml
//   (code and math values end without a line feed), and mdxFlowExpression
//   and mdxTextExpression (what stands between the braces);
// - `depth`: heading, 1 to 6;
// - `ordered` and `start`: list; `spread`: list and listItem, both the
//   list's looseness;
// - `checked`: listItem, set only for task items;
// - the rest in `attributes()`, which kinds without them leave out, so a
//   text node stays small.
//
// Children are owned; a tree of any depth is freed without recursion.
// Plain value, move-only.
struct Node {
  NodeKind kind = NodeKind::Root;
  std::uint8_t depth = 0;
  bool ordered = false;
  bool spread = false;
  std::optional<bool> checked;
  std::optional<std::uint32_t> start;
  std::optional<Position> position;
  std::vector<Node> children;
  std::string value;
  std::unique_ptr<NodeAttributes> extra;

  Node() = default;
  explicit Node(NodeKind node_kind) : kind(node_kind) {}
  Node(Node&&) noexcept = default;
  Node& operator=(Node&& other) noexcept;
  Node(Node const&) = delete;
  Node& operator=(Node const&) = delete;
  ~Node();

  // The kind's other fields; all empty for a node that has none.
  NodeAttributes const& attributes() const;
  NodeAttributes& ensure_attributes();
};

// What the parser reads besides CommonMark and GFM.
struct Options {
  // Math blocks between "$$" lines and inline math between one or two
  // dollars.
  bool math = true;
  // A leading YAML ("---") or TOML ("+++") block as front matter.
  bool frontmatter = false;
  // MDX: JSX elements and braced expressions, in blocks and inline, and no
  // raw HTML (what would be HTML reads as text). Import and export
  // statements are not read.
  bool mdx = false;
};

// Parses `text` into a root node whose children are the document's blocks
// in source order. Every node that stands for source text has a position;
// table cells that the parser adds to fill a short row have none. Invalid
// UTF-8 and NUL bytes read as U+FFFD in values, while positions stay byte
// offsets into `text` itself.
//
// Link reference definitions stand where they were written, every one of
// them, repeated identifiers included; links written as references are
// linkReference nodes (images keep the image kind with the resolved url).
// Footnote definitions stand in the block they were written in, whether
// anything refers to them or not. Text with a line of more than a thousand
// pipes is read without tables.
//
// The tree is at most 65 levels deep below the root, for readers that walk
// it recursively: a node that holds others lies at most 64 levels down
// (quotes, lists, items and footnote definitions at most 61, leaving room
// for a table's rows and cells or a paragraph's emphasis under them). What
// the text nests deeper joins the deepest node kept: the children of each
// node that would open a further level take its place, in order, so no
// text is lost.
//
// With `mdx`, a line that holds only an opening JSX tag starts a flow
// element that ends at the line that holds only its closing tag, holding
// the blocks between; a line that is one element with its content is a
// flow element holding that content as a paragraph; a line (or lines) of
// one braced expression is a flow expression. Inside a line, tags pair up
// into text elements and braces into text expressions; code spans, math,
// fenced code and indented code keep their text. A tag without its pair,
// and a fragment ("<>", "</>") inside a line, read as text.
//
// Never fails: malformed markdown and MDX read as text.
//
// Threading: uses only its inputs and a parser of its own; runs on any
// thread, several at once. cmark-gfm's inline stage keeps one process-wide
// table of special characters, so that stage of parses runs one at a time.
base::Result<Node> parse(std::string_view text, Options const& options = {});

// The identifier of a label, as cmark-gfm matches references to
// definitions: the label's Unicode case folding ("ẞ" and "SS" both read as
// "ss"), runs of white space made one space, the ends trimmed. Invalid
// UTF-8 reads as U+FFFD.
std::string normalize_label(std::string_view label);

}  // namespace fendrel_base::text::format::cmark

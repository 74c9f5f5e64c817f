// The rich-text document: blocks, paragraphs of inline nodes with their style
// marks, images, code blocks and tables, the context every block renderer
// receives, and what a reader hands back.
//
// Readers build documents (usually on a view's background parser) and hand
// them to the interface thread, which renders, selects and copies them.
// Apart from the parts that rendering and selection change (selection
// states, render and table caches), a document is only read once built.
// Those parts sit behind locks and are shared by copies: a copied paragraph
// shows the selection made in the original.
//
// All text offsets are byte offsets into UTF-8 text on character boundaries;
// ranges are half-open.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "fendrel/asset_cache/image_source.h"
#include "fendrel/color/hsla.h"
#include "fendrel/geometry/length.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/highlight.h"
#include "fendrel/style/text_style.h"
#include "fendrel_base/text/leaf_key.h"
#include "fendrel_base/text/link_click.h"
#include "fendrel_base/text/locked.h"
#include "fendrel_base/text/markdown_ext.h"
#include "fendrel_base/text/span.h"
#include "fendrel_base/text/style.h"

namespace fendrel {
class AnyElement;
class App;
class Div;
class Image;
class ImageSource;
class Window;
}  // namespace fendrel

namespace fendrel_base::text {

// Defined with the parts that fill them: a paragraph's cached plain render,
// a table's text and markdown, the per-frame fade and highlight snapshots
// and a reveal request.
struct ParagraphRender;
struct TableData;
struct StreamFadeFrame;
struct RangeHighlightFrame;
struct RevealRequest;
struct CodeBlock;
// Which blocks of a long document a frame draws (block_window.h).
class BlockWindow;
class BlockNode;
struct NodeContext;
// Where a block stands among its parent's children (block_render.h).
struct BlockRenderOptions;
// One piece of a paragraph drawn as a flow of text and objects
// (inline_flow.h).
namespace inline_flow {
struct InlineFlowItem;
}

// ---------------------------------------------------------------------------
// Inline content

// The selection and the displayed text of one run of inline text, shared
// between the node that owns it and the element that draws it each frame.
// The renderer writes `text` before drawing; selection code reads
// `selection` as a range into it. Plain value, shared behind a lock.
struct InlineState {
  std::optional<fendrel::ByteRange> selection;
  fendrel::SharedString text;
};

using SharedInlineState = std::shared_ptr<const Locked<InlineState>>;
using SharedFlag = std::shared_ptr<const Locked<bool>>;

// A fresh, unselected state with no text.
SharedInlineState new_inline_state();
// How many inline states have been destroyed in this process so far: a map
// keyed by states sweeps its dead entries only when this has moved.
std::uint64_t inline_states_gone();
SharedFlag new_flag();

// A link target. A reference-style link carries an empty `url` and its
// label in `identifier`, resolved through the document's link definitions
// when rendering. Plain value; equal when all three fields are.
struct LinkMark {
  fendrel::SharedString url = {};
  std::optional<fendrel::SharedString> identifier = std::nullopt;
  std::optional<fendrel::SharedString> title = std::nullopt;

  friend bool operator==(const LinkMark&, const LinkMark&) = default;
};

// The complete style of one run of text. The default has no link, no
// background and no flags. Plain value; equal when all seven fields are
// (colours bit for bit).
struct TextMark {
  std::optional<LinkMark> link = std::nullopt;
  // Highlight colour (markdown's highlight syntax, HTML's mark element).
  std::optional<fendrel::Hsla> background = std::nullopt;
  bool bold = false;
  bool italic = false;
  bool strikethrough = false;
  bool underline = false;
  // Inline code.
  bool code = false;

  // No link, background or flag.
  bool is_plain() const { return !link && !background && !bold && !italic && !strikethrough && !underline && !code; }

  friend bool operator==(const TextMark&, const TextMark&) = default;
};

// A mark over a byte range of a node's text.
struct MarkedRange {
  fendrel::ByteRange range = {};
  TextMark mark = {};

  friend bool operator==(const MarkedRange&, const MarkedRange&) = default;
};

// `marks` as the model keeps them: sorted, not overlapping, each range with
// the complete style of its run. Where marks overlap (a reader that lays an
// element's mark over the marks of its content), a run gets the union of
// their flags, and the link and highlight of the last mark that has one.
// Ranges are clipped to `length`; empty ranges go; neighbours with equal
// marks join.
std::vector<MarkedRange> flatten_marks(std::vector<MarkedRange> marks, std::size_t length);

// Where a piece of shown text came from in the markdown source: a range of
// the node's text and the range of the source it was read from.
struct SourceSegment {
  fendrel::ByteRange text;
  fendrel::ByteRange source;

  friend bool operator==(const SourceSegment&, const SourceSegment&) = default;
};

// The encoded picture that an image's data URL holds, computed once on first
// use and kept (null when the address holds none).
//
// Threading: thread-safe. `get_or_init` runs `make` under the cell's lock,
// so `make` must not reach back into the same cell.
class ImageCell {
 public:
  // The kept image (null: the address holds none), computing it with `make`
  // on the first call.
  std::shared_ptr<const fendrel::Image> get_or_init(
      const std::function<std::shared_ptr<const fendrel::Image>()>& make) const;
  // The kept image, or nothing before the first `get_or_init`.
  std::optional<std::shared_ptr<const fendrel::Image>> get() const;

 private:
  Locked<std::optional<std::shared_ptr<const fendrel::Image>>> m_image;
};

// An inline image. Copies share the image cell. Plain value.
struct ImageNode {
  std::optional<Span> span;
  fendrel::SharedString url;
  std::optional<fendrel::SharedString> alt;
  std::optional<fendrel::SharedString> title;
  // The requested size: pixels, or a fraction of the available width.
  std::optional<fendrel::DefiniteLength> width;
  std::optional<fendrel::DefiniteLength> height;
  // Set for an image inside a link.
  std::optional<LinkMark> link;
  std::shared_ptr<const ImageCell> image = std::make_shared<const ImageCell>();

  // Where the picture is drawn from (utils.cpp), or none when the alt text
  // stands in for it. Document images never reach the network and never
  // block: a data URL decodes in memory (once per node, kept in `image`); a
  // local path or a file: URL goes to the loader only when it names a
  // regular file; a remote address, a broken data URL, a FIFO, a device or a
  // directory gives none.
  std::optional<fendrel::ImageSource> source() const;
};

// What a host draws for an inline image: the picture from `source`, or,
// without one, `text` in its place (the image's alt text when `text` is
// empty). Plain value.
struct ImagePick {
  std::optional<fendrel::ImageSource> source;
  fendrel::SharedString text;
};

// One piece of inline content: a run of text with its marks, or an object
// (an image or a plugin's custom node) with its fallback text.
//
// Copies share `selected` and `state`, so a copied paragraph shares its
// selection with the original. Plain value otherwise.
struct InlineNode {
  // Empty for an image; the fallback text of a custom node.
  fendrel::SharedString text;
  // Sorted by start, not overlapping, each within `text`; each range carries
  // the complete style of its run.
  std::vector<MarkedRange> marks;
  std::vector<SourceSegment> segments;
  std::optional<ImageNode> image;
  std::optional<MarkdownNode> custom;
  // Set while a custom node is wholly selected.
  SharedFlag selected = new_flag();
  // When the paragraph is drawn as a flow of text and objects: the text run
  // that ends at this node.
  SharedInlineState state = new_inline_state();

  // A text node: no marks, no image, no custom node, fresh states.
  explicit InlineNode(fendrel::SharedString node_text) : text(std::move(node_text)) {}
  explicit InlineNode(std::string_view node_text) : text(node_text) {}
  explicit InlineNode(const std::string& node_text) : text(node_text) {}
  explicit InlineNode(const char* node_text) : text(node_text) {}

  // The node with its marks replaced by `new_marks`.
  InlineNode&& with_marks(std::vector<MarkedRange> new_marks) && {
    marks = std::move(new_marks);
    return std::move(*this);
  }

  // A node holding `node`, with a copy of its text as fallback text.
  static InlineNode from_custom(MarkdownNode node);

  // An image or a custom node.
  bool is_object() const { return image.has_value() || custom.has_value(); }
};

// ---------------------------------------------------------------------------
// Paragraphs

// The last plain render of a paragraph, dropped whenever its inline nodes
// change.
using ParagraphRenderCache = Locked<std::shared_ptr<const ParagraphRender>>;

// A run of inline content. A copy is a clone: the inline nodes are copied
// (sharing their states), the paragraph's `state` is shared, and the copy's
// cache is a new lock holding the same render.
//
// Threading: built on one thread, then handed over and read; the locked
// parts may be touched through shared references.
struct Paragraph {
  std::optional<Span> span;
  std::vector<InlineNode> inlines;
  // The selection and text of the paragraph's last text run: the whole
  // paragraph when it is drawn as one run of text, the text after the last
  // object when it is drawn as a flow.
  SharedInlineState state = new_inline_state();
  ParagraphRenderCache render_cache;

  // No span, no inline nodes, fresh state, empty cache.
  Paragraph() = default;
  // One text node of `text`, with no marks.
  explicit Paragraph(std::string text);

  // Appends `node` as it is.
  void push(InlineNode node);
  // Appends a text node holding a copy of `text`, with one plain mark over
  // all of it (also for an empty text).
  void push_str(std::string_view text);
  // Appends a node with empty text and no marks holding `image`.
  void push_image(ImageNode image);
  // Moves the other paragraph's inline nodes to the end of this one; its
  // span, state and cache are dropped.
  void merge(Paragraph other);
  // This paragraph, leaving an empty one with a fresh state in its place.
  Paragraph take();
  Paragraph clone() const { return *this; }

  // The texts of all inline nodes, concatenated.
  std::string text() const;

  // Selection (see node_text.h): whether any state of the paragraph holds a
  // selection or a custom node is selected; the selected plain text; the
  // selected part as markdown; removing every selection.
  bool has_selection() const;
  std::string selected_text() const;
  std::string selected_source() const;
  void clear_selection() const;

  // The whole paragraph as markdown, followed by two line feeds.
  std::string to_markdown() const;

  // The element that draws the paragraph in a text view (paragraph_render.cpp):
  // plain text with its marks and links, a row of images, or a flow of text
  // and inline objects. `key` finds the leaf's fade, highlights and reveal;
  // without one the paragraph shows none of them.
  fendrel::AnyElement render(const std::optional<TextLeafKey>& key, const NodeContext& context,
                             fendrel::Window& window, fendrel::App& app) const;
  // The pieces of the flow form (flow_items.cpp), in reading order: a text
  // item per run of text between objects, an object item per custom node,
  // an image item per image. Each run is held by the state of the object
  // that ends it, the last one by the paragraph's own `state`, which get the
  // run's text. `fades` and `backgrounds` lie over the leaf text (every
  // node's text, custom nodes' included); each run gets its own part.
  std::vector<inline_flow::InlineFlowItem> inline_flow_items(
      const std::optional<TextLeafKey>& key, std::span<const std::pair<fendrel::ByteRange, float>> fades,
      std::span<const std::pair<fendrel::ByteRange, fendrel::Hsla>> backgrounds, const NodeContext& context,
      fendrel::App& app) const;

 private:
  void clear_render_cache() { render_cache.set(nullptr); }
};

// ---------------------------------------------------------------------------
// Code blocks

// From a code block to syntax highlights over its code.
using CodeHighlighter = std::function<std::vector<fendrel::HighlightedRange>(const CodeBlock&)>;

// The highlights computed for a code block, with the highlighter that made
// them (a new highlighter means computing them again).
struct CachedCodeBlockHighlights {
  std::optional<std::vector<fendrel::HighlightedRange>> highlights;
  std::shared_ptr<const CodeHighlighter> highlighter;
};

// A block of code. Copies share the state and the highlight cache.
//
// Threading: as a paragraph; the code's state and the highlights are
// locked, since rendering and highlighting reach them.
struct CodeBlock {
  std::optional<Span> span;
  std::optional<fendrel::SharedString> language;
  std::vector<SourceSegment> segments;
  // Holds the code as its text, and the code's selection.
  SharedInlineState state;
  std::shared_ptr<const Locked<CachedCodeBlockHighlights>> highlights;

  CodeBlock(fendrel::SharedString code, std::optional<fendrel::SharedString> code_language,
            std::optional<Span> code_span);

  // The code text held in the state.
  fendrel::SharedString code() const;
  // The selected part of the code; empty without a selection.
  std::string selected_text() const;

  // The element of the block in a text view (block_render.cpp): the code on
  // its background with its highlights, cached per highlighter, and the
  // actions overlay when the context has one.
  fendrel::AnyElement render(const BlockRenderOptions& options, const NodeContext& context, fendrel::Window& window,
                             fendrel::App& app) const;
};

// ---------------------------------------------------------------------------
// Tables

enum class TableAlignment : std::uint8_t { Left = 0, Center = 1, Right = 2 };

struct TableCell {
  Paragraph content;
  // Pixels or a fraction of the table's width.
  std::optional<fendrel::DefiniteLength> width;
};

struct TableRow {
  std::vector<TableCell> cells;
};

// What drawing a wide table learnt of a cell off to the side: the width
// its text takes on one line and the height its box was laid out at
// (negative until known).
struct TableSeenCell {
  float line_width = -1;
  float height = -1;
};

// By row, of the rows drawn so far, for the rows' width and the text style
// they were drawn with: either changed, nothing of it holds.
//
// Threading: main-thread-only (the frames that draw the table).
struct TableSeen {
  std::unordered_map<std::size_t, std::vector<TableSeenCell>> rows;
  float row_width = -1;
  std::optional<fendrel::TextStyle> text_style;
};

// A table; row 0 is the header. A copy gets its own cache holding the same
// data.
//
// Threading: as a paragraph; the cache may be filled from any thread.
struct Table {
  std::optional<Span> span;
  std::vector<TableRow> rows;
  // One per column, as far as the source gave them.
  std::vector<TableAlignment> alignments;
  // Filled by the first `cached_table_data`, never cleared: the data
  // describes the table as it was then.
  Locked<std::shared_ptr<const TableData>> cache;
  // The column weights by text bytes (table_layout.h), counted at the first
  // render: a frame of a table of a quarter of a million cells then counts
  // none of them again.
  Locked<std::shared_ptr<const std::vector<std::size_t>>> weights;
  // What the frames of a wide table learnt of its cells off to the side
  // (table_render.cpp), made by the first frame that leaves one out.
  Locked<std::shared_ptr<TableSeen>> seen;

  // The table's text and markdown (node_text.h), built once and shared.
  std::shared_ptr<const TableData> cached_table_data() const;
  // The trimmed plain text of each cell: the header from row 0, the rows
  // from row 1 on (markdown and source left empty).
  TableData table_data() const;
  // The table as a markdown table; empty without rows.
  std::string to_markdown() const;
};

// ---------------------------------------------------------------------------
// Blocks

// The kinds of block other than the paragraph, code block, custom node and
// table, which stand as their own types.
namespace blocks {

// A container of its children, with no look of its own.
struct Group {
  std::vector<BlockNode> children;
  std::optional<Span> span;
};

struct Heading {
  // 1 to 6 from the readers.
  std::uint8_t level = 1;
  Paragraph content;
  std::optional<Span> span;
};

struct Blockquote {
  std::vector<BlockNode> children;
  std::optional<Span> span;
};

struct List {
  // Normally list items.
  std::vector<BlockNode> children;
  bool ordered = false;
  // The first number of an ordered list.
  std::optional<std::uint32_t> start;
  std::optional<Span> span;
};

// Drawn only inside a list.
struct ListItem {
  std::vector<BlockNode> children;
  // A loose item.
  bool spread = false;
  // A task item: false unchecked, true checked; absent for a plain item.
  std::optional<bool> checked;
  std::optional<Span> span;
};

// A hard line break: false from markdown, true for an HTML <br>.
struct Break {
  bool html = false;
  std::optional<Span> span;
};

// A horizontal rule.
struct ThematicBreak {
  std::optional<Span> span;
};

// A markdown link reference definition; shows nothing.
struct Definition {
  fendrel::SharedString identifier;
  fendrel::SharedString url;
  std::optional<fendrel::SharedString> title;
  std::optional<Span> span;
};

// Anything a reader does not handle; shows nothing.
struct Unsupported {};

}  // namespace blocks

// Which text of a block `BlockNode::text_by_kind` gives.
enum class TextKind : std::uint8_t {
  // Every character, whatever the selection.
  All = 0,
  // The selected part as plain text.
  Selected = 1,
  // The selected part as markdown.
  SelectedSource = 2,
};

// One block of a document: exactly one of thirteen kinds, in this order. A
// copy clones (paragraphs share their selection states with the original).
// Break, ThematicBreak, Definition and Unsupported contribute no text.
class BlockNode {
 public:
  using Group = blocks::Group;
  using Heading = blocks::Heading;
  using Blockquote = blocks::Blockquote;
  using List = blocks::List;
  using ListItem = blocks::ListItem;
  using Break = blocks::Break;
  using ThematicBreak = blocks::ThematicBreak;
  using Definition = blocks::Definition;
  using Unsupported = blocks::Unsupported;

  enum class Kind : std::uint8_t {
    Group,
    Paragraph,
    Heading,
    Blockquote,
    List,
    ListItem,
    CodeBlock,
    Custom,
    Table,
    Break,
    ThematicBreak,
    Definition,
    Unsupported,
  };

  // In the order of `Kind`; a custom block is the plugin's `MarkdownNode`.
  using Value = std::variant<Group, Paragraph, Heading, Blockquote, List, ListItem, CodeBlock, MarkdownNode, Table,
                             Break, ThematicBreak, Definition, Unsupported>;

  // An unsupported block.
  BlockNode() : m_value(Unsupported{}) {}
  template <class T>
  requires(std::is_constructible_v<Value, T&&> && !std::same_as<std::remove_cvref_t<T>, BlockNode>) BlockNode(T&& value)
      : m_value(std::forward<T>(value)) {}  // NOLINT(google-explicit-constructor)

  Kind kind() const { return static_cast<Kind>(m_value.index()); }
  const Value& value() const { return m_value; }
  Value& value() { return m_value; }

  template <class T>
  T* get_if() {
    return std::get_if<T>(&m_value);
  }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&m_value);
  }

  // The block's source span, wherever its kind keeps it (a custom node's
  // range); none for an unsupported block.
  std::optional<Span> span() const;
  // The child blocks of a group, quote, list or list item; empty otherwise.
  const std::vector<BlockNode>* children() const;

  // The block's text of `kind` (block_text.cpp). Every piece that is not
  // empty ends in one line feed: a paragraph, heading, code block, custom
  // block, group and block quote add one after their text; lists and list
  // items add none of their own; a table ends each row with one and then
  // adds one more. A heading's markdown gets its "#" markers, a quote's its
  // "> " markers, a code block's its fence; a table's selected markdown is
  // the whole table when any cell holds selected text. A custom block has
  // text only under `All`; breaks, rules, definitions and unsupported
  // blocks have none.
  std::string text_by_kind(TextKind kind) const;
  // The same text appended to `out`: a long document's plain text is
  // written into one buffer instead of one string per nested block.
  void append_text_by_kind(std::string& out, TextKind kind) const;
  // The texts of `kind` of `children`, laid end to end without separators.
  static std::string children_text(const std::vector<BlockNode>& children, TextKind kind);
  static void append_children_text(std::string& out, const std::vector<BlockNode>& children, TextKind kind);
  // Whether the block or a block, cell or code inside it holds a selection.
  bool has_selection() const;
  // Removes every selection in the block and inside it; copies that share
  // the states see it gone too.
  void clear_selection() const;

  // The element that draws the block in a text view (block_render.cpp);
  // every kind gives one, an empty container for kinds that show nothing.
  fendrel::AnyElement render_block(const BlockRenderOptions& options, const NodeContext& context,
                                   fendrel::Window& window, fendrel::App& app) const;
  // This table (table_render.cpp): its frame, rows and cells in the
  // proportional or the scroll layout (chosen by the style's table
  // overflow), 1 rem of padding below, and the host's actions under it.
  // `index` keys the table's element ids and scroll state when the table
  // has no span; `top` is where the table starts in the view's coordinates
  // (a long table draws only its rows near the visible part,
  // block_window.h). Any other kind gives an empty container.
  fendrel::AnyElement render_table(std::size_t index, const NodeContext& context, fendrel::Window& window,
                                   fendrel::App& app, float top = 0) const;
  // This list item of `list` (whose own options are `list_options`), the
  // `item_number`-th item and the `child_counter`-th child of the list
  // (list_render.cpp). Any other kind gives an empty container.
  fendrel::AnyElement render_list_item(const List& list, const BlockRenderOptions& list_options,
                                       std::size_t item_number, std::size_t child_counter,
                                       const NodeContext& context, fendrel::Window& window, fendrel::App& app) const;
  // The row of an item's marker and its first block: the marker (bullet,
  // number, letter, task box or none) and `content` in a cell that takes the
  // rest of the width.
  static fendrel::Div render_list_item_row(fendrel::AnyElement content, std::size_t item_number,
                                             const BlockRenderOptions& options, std::optional<bool> checked,
                                             const TextViewStyle& style, fendrel::Pixels line_height);

 private:
  Value m_value;
};

// "group", "paragraph", ... "unsupported".
std::string_view block_kind_name(BlockNode::Kind kind);

// `block`, except that a group with exactly one child is replaced by that
// child, repeatedly. Groups deeper in the tree and other kinds are left as
// they are.
BlockNode compact(BlockNode block);

// ---------------------------------------------------------------------------
// Rendering context and reader results

// Everything a block renderer needs besides the block, built per frame and
// passed down by reference. The callbacks are optional (null when absent).
// The defaults are the default style, an empty extension registry and no
// callbacks. Plain value; copies share the style, the registry and the
// callbacks.
struct NodeContext {
  // Link reference definitions of the document, by identifier; a later
  // definition under the same identifier replaces the earlier one.
  std::unordered_map<fendrel::SharedString, LinkMark> link_definitions;
  std::shared_ptr<const TextViewStyle> style = default_text_view_style();
  std::shared_ptr<const MarkdownExtensions> extensions = std::make_shared<const MarkdownExtensions>();
  // Added to every span a reader produces: where the text being read starts
  // in the whole source.
  std::uint64_t source_offset = 0;
  // The action bar of code blocks and of tables.
  std::shared_ptr<const std::function<fendrel::AnyElement(const CodeBlock&, fendrel::Window&, fendrel::App&)>>
      code_block_actions;
  std::shared_ptr<const CodeHighlighter> code_highlighter;
  std::shared_ptr<const std::function<fendrel::AnyElement(const std::shared_ptr<const TableData>&, fendrel::Window&,
                                                          fendrel::App&)>>
      table_actions;
  // What an inline image draws, when the host decides (else the image's
  // own `source()`).
  std::shared_ptr<const std::function<ImagePick(const ImageNode& image)>> image_source;
  // Answers clicks on links in paragraphs and code blocks.
  std::shared_ptr<const LinkHandler> on_link_click;
  std::shared_ptr<const StreamFadeFrame> fade_frame;
  std::shared_ptr<const RangeHighlightFrame> range_highlights;
  std::shared_ptr<const RevealRequest> reveal;
  // Set by a view that draws its blocks in one column: long containers
  // draw only their children near the visible part. Main-thread-only.
  std::shared_ptr<BlockWindow> block_window;
  // Paragraphs and code blocks shape their very long lines on a background
  // thread (off while the text streams: it changes every frame).
  bool shape_long_lines_apart = false;
};

// A reader's result: the text it read and the top-level blocks. Plain value;
// copies share the blocks, which are not changed once shared (apart from
// their locked parts).
struct ParsedDocument {
  using ItemRenderer = std::move_only_function<fendrel::AnyElement(std::size_t, fendrel::Window&, fendrel::App&)>;

  fendrel::SharedString source;
  std::shared_ptr<const std::vector<BlockNode>> blocks = std::make_shared<const std::vector<BlockNode>>();

  // The item renderer of a view that shows the document as a virtual list:
  // item `ix` is top-level block `ix`, and the final block has no gap below.
  // A streamed document can shrink between the list's count and its render,
  // so an index past the blocks draws an empty element and is logged.
  ItemRenderer render_root(NodeContext context) const;
};

}  // namespace fendrel_base::text

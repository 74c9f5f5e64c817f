// Markdown through cmark-gfm into mdast-shaped nodes: the nodes, labels,
// the text cmark reads, the conversion of its tree, and the whole parse.
// The math extension, the block fixes and the inline aligner have files of
// their own (cmark_math.cpp, cmark_blocks.cpp, cmark_inlines.cpp).
//
// Index:
//   [nodes]       freeing without recursion, kind names, labels
//   [source]      the text cmark reads (U+FFFD for NUL and bad UTF-8)
//   [extensions]  the syntax extensions each parser gets
//   [convert]     cmark's tree into ours, iteratively
//   [depth]       the cap on the tree's depth
//   [parse]       front matter, the whole parse, points from offsets
#include "fendrel_base/text/format/cmark_adapter.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <cmark-gfm/utf8.h>

#include "fendrel_base/text/format/cmark_internal.h"

namespace fendrel_base::text::format::cmark {

// ---------------------------------------------------------------------------
// [nodes]

Node& Node::operator=(Node&& other) noexcept = default;

NodeAttributes const& Node::attributes() const {
  static NodeAttributes const none;
  return extra ? *extra : none;
}

NodeAttributes& Node::ensure_attributes() {
  if (!extra)
    extra = std::make_unique<NodeAttributes>();
  return *extra;
}

// Children are moved onto one list and taken apart one at a time, so a
// hundred thousand nested quotes free in a loop.
Node::~Node() {
  if (children.empty())
    return;
  std::vector<Node> pending = std::move(children);
  children.clear();
  while (!pending.empty()) {
    Node last = std::move(pending.back());
    pending.pop_back();
    for (Node& child : last.children)
      pending.push_back(std::move(child));
    last.children.clear();
  }
}

std::string_view kind_name(NodeKind kind) {
  switch (kind) {
    case NodeKind::Root: return "root";
    case NodeKind::Paragraph: return "paragraph";
    case NodeKind::Heading: return "heading";
    case NodeKind::ThematicBreak: return "thematicBreak";
    case NodeKind::Blockquote: return "blockquote";
    case NodeKind::List: return "list";
    case NodeKind::ListItem: return "listItem";
    case NodeKind::Html: return "html";
    case NodeKind::Code: return "code";
    case NodeKind::Math: return "math";
    case NodeKind::Definition: return "definition";
    case NodeKind::FootnoteDefinition: return "footnoteDefinition";
    case NodeKind::Table: return "table";
    case NodeKind::TableRow: return "tableRow";
    case NodeKind::TableCell: return "tableCell";
    case NodeKind::Yaml: return "yaml";
    case NodeKind::Toml: return "toml";
    case NodeKind::Text: return "text";
    case NodeKind::Emphasis: return "emphasis";
    case NodeKind::Strong: return "strong";
    case NodeKind::Delete: return "delete";
    case NodeKind::InlineCode: return "inlineCode";
    case NodeKind::InlineMath: return "inlineMath";
    case NodeKind::Break: return "break";
    case NodeKind::Link: return "link";
    case NodeKind::LinkReference: return "linkReference";
    case NodeKind::Image: return "image";
    case NodeKind::FootnoteReference: return "footnoteReference";
    case NodeKind::MdxJsxFlowElement: return "mdxJsxFlowElement";
    case NodeKind::MdxFlowExpression: return "mdxFlowExpression";
    case NodeKind::MdxJsxTextElement: return "mdxJsxTextElement";
    case NodeKind::MdxTextExpression: return "mdxTextExpression";
  }
  return "unknown";
}

// Labels are folded a slice at a time, each cut before a character's lead
// byte, so cmark's buffer (sized in 32-bit counts) stays small for a label
// of any length.
static constexpr std::size_t k_cmark_fold_slice = 1 << 16;

std::string normalize_label(std::string_view label) {
  // cmark matches a reference to a definition by the label's Unicode case
  // folding ("ẞ" reads as "ss") with its white space collapsed.
  std::string folded;
  folded.reserve(label.size());
  cmark_strbuf buffer;
  cmark_strbuf_init(cmark_get_default_mem_allocator(), &buffer, 0);
  for (std::size_t at = 0; at < label.size();) {
    std::size_t end = std::min(label.size(), at + k_cmark_fold_slice);
    std::size_t cut = end;
    while (cut > at && cut < label.size() && (static_cast<unsigned char>(label[cut]) & 0xC0) == 0x80)
      --cut;
    if (cut > at)
      end = cut;
    cmark_strbuf_clear(&buffer);
    cmark_utf8proc_case_fold(&buffer, reinterpret_cast<std::uint8_t const*>(label.data() + at),
                             static_cast<bufsize_t>(end - at));
    folded.append(reinterpret_cast<char const*>(buffer.ptr), static_cast<std::size_t>(buffer.size));
    at = end;
  }
  cmark_strbuf_free(&buffer);

  std::string out;
  out.reserve(folded.size());
  bool pending_space = false;
  for (char c : folded) {
    if (cmark_adapter_is_white(c)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space)
      out.push_back(' ');
    pending_space = false;
    out.push_back(c);
  }
  return out;
}

// ---------------------------------------------------------------------------
// [source]

// One stretch of the original text that cmark reads as U+FFFD.
struct CmarkReplacement {
  std::size_t working_start;
  std::size_t original_start;
  std::size_t original_length;
};

static constexpr std::string_view k_replacement_char = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence at `at`, or 0.
static std::size_t cmark_adapter_utf8_length(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80)
    return lead == 0 ? 0 : 1;
  std::size_t length = 0;
  std::uint32_t min = 0;
  std::uint32_t code = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, min = 0x80, code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, min = 0x800, code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, min = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size())
    return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80)
      return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  return length;
}

// The text that cmark reads and the positions are worked out on, with a
// way back to offsets of the caller's text.
class CmarkSource {
 public:
  explicit CmarkSource(std::string_view original) : m_original(original) {
    std::size_t at = 0;
    while (at < original.size()) {
      std::size_t length = cmark_adapter_utf8_length(original, at);
      if (length > 0) {
        if (!m_replacements.empty())
          m_working.append(original.substr(at, length));
        at += length;
        continue;
      }
      if (m_replacements.empty())
        m_working.assign(original.substr(0, at));
      m_replacements.push_back({m_working.size(), at, 1});
      m_working.append(k_replacement_char);
      ++at;
    }
    m_text = m_replacements.empty() ? original : std::string_view(m_working);
  }

  std::string_view text() const { return m_text; }

  std::size_t original_offset(std::size_t working) const {
    auto after = std::upper_bound(m_replacements.begin(), m_replacements.end(), working,
                                  [](std::size_t value, CmarkReplacement const& r) { return value < r.working_start; });
    if (after == m_replacements.begin())
      return std::min(working, m_original.size());
    CmarkReplacement const& r = *(after - 1);
    std::size_t into = working - r.working_start;
    if (into < k_replacement_char.size())
      return r.original_start + (into == 0 ? 0 : r.original_length);
    return std::min(r.original_start + r.original_length + (into - k_replacement_char.size()), m_original.size());
  }

 private:
  std::string_view m_original;
  std::string m_working;
  std::string_view m_text;
  std::vector<CmarkReplacement> m_replacements;
};

// ---------------------------------------------------------------------------
// [extensions]

static cmark_syntax_extension* g_cmark_math = nullptr;
static cmark_syntax_extension* g_cmark_table = nullptr;
static cmark_syntax_extension* g_cmark_strikethrough = nullptr;
static cmark_syntax_extension* g_cmark_autolink = nullptr;
static cmark_syntax_extension* g_cmark_tasklist = nullptr;
static std::once_flag g_cmark_once;

// cmark-gfm keeps the inline parser's table of special characters in one
// process-wide array, which each parse's extensions fill when it parses
// inline content and clear after. Parses run that stage one at a time.
static std::mutex g_cmark_inline_stage;

static void cmark_adapter_register() {
  cmark_gfm_core_extensions_ensure_registered();
  g_cmark_table = cmark_find_syntax_extension("table");
  g_cmark_strikethrough = cmark_find_syntax_extension("strikethrough");
  g_cmark_autolink = cmark_find_syntax_extension("autolink");
  g_cmark_tasklist = cmark_find_syntax_extension("tasklist");

  g_cmark_math = cmark_math_new();
}

// ---------------------------------------------------------------------------
// [convert]

static void cmark_adapter_block_span(CmarkWork const& work, Node& node, cmark_node* source) {
  int start_line = cmark_node_get_start_line(source);
  if (start_line <= 0)
    return;
  std::size_t start = work.lines.start_offset(start_line, cmark_node_get_start_column(source));
  std::size_t end = work.lines.end_offset(cmark_node_get_end_line(source), cmark_node_get_end_column(source));
  cmark_adapter_set_span(node, start, end);
}

static std::string cmark_adapter_literal(cmark_node* node) {
  char const* literal = cmark_node_get_literal(node);
  return literal ? std::string(literal) : std::string();
}

static void cmark_adapter_drop_final_line_end(std::string& value) {
  if (!value.empty() && value.back() == '\n')
    value.pop_back();
  if (!value.empty() && value.back() == '\r')
    value.pop_back();
}

static bool cmark_adapter_is_leaf(cmark_node_type type) {
  switch (type) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_SOFTBREAK:
    case CMARK_NODE_LINEBREAK:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_INLINE:
    case CMARK_NODE_HTML_BLOCK:
    case CMARK_NODE_CODE_BLOCK:
    case CMARK_NODE_THEMATIC_BREAK:
      return true;
    default:
      return false;
  }
}

static void cmark_adapter_code_info(Node& node, std::string_view info) {
  std::size_t begin = 0;
  while (begin < info.size() && cmark_adapter_is_white(info[begin]))
    ++begin;
  std::size_t end = begin;
  while (end < info.size() && !cmark_adapter_is_white(info[end]))
    ++end;
  if (end > begin)
    node.ensure_attributes().lang = std::string(info.substr(begin, end - begin));
  std::size_t rest = end;
  while (rest < info.size() && cmark_adapter_is_white(info[rest]))
    ++rest;
  std::size_t rest_end = info.size();
  while (rest_end > rest && cmark_adapter_is_white(info[rest_end - 1]))
    --rest_end;
  if (rest_end > rest)
    node.ensure_attributes().meta = std::string(info.substr(rest, rest_end - rest));
}

// Makes our node for one cmark node; inline nodes get their positions
// later, from the source.
static Node cmark_adapter_make(CmarkWork const& work, cmark_node* source, cmark_node_type type) {
  cmark_syntax_extension* extension = cmark_node_get_syntax_extension(source);
  Node node;
  bool block = true;
  switch (type) {
    case CMARK_NODE_DOCUMENT: node.kind = NodeKind::Root; break;
    case CMARK_NODE_BLOCK_QUOTE: node.kind = NodeKind::Blockquote; break;
    case CMARK_NODE_LIST:
      node.kind = NodeKind::List;
      node.ordered = cmark_node_get_list_type(source) == CMARK_ORDERED_LIST;
      if (node.ordered)
        node.start = static_cast<std::uint32_t>(std::max(cmark_node_get_list_start(source), 0));
      node.spread = cmark_node_get_list_tight(source) == 0;
      break;
    case CMARK_NODE_ITEM: {
      node.kind = NodeKind::ListItem;
      // cmark keeps looseness per list; every item of a loose list is spread.
      cmark_node* list = cmark_node_parent(source);
      node.spread = list != nullptr && cmark_node_get_list_tight(list) == 0;
      if (extension != nullptr && extension == g_cmark_tasklist)
        node.checked = cmark_gfm_extensions_get_tasklist_item_checked(source);
      break;
    }
    case CMARK_NODE_CODE_BLOCK:
      node.value = cmark_adapter_literal(source);
      if (extension != nullptr && extension == g_cmark_math) {
        node.kind = NodeKind::Math;
        // The opening line's end reaches the content as an empty first line.
        if (!node.value.empty() && node.value.front() == '\n')
          node.value.erase(0, 1);
        else if (node.value.size() >= 2 && node.value.starts_with("\r\n"))
          node.value.erase(0, 2);
      } else {
        node.kind = NodeKind::Code;
        char const* info = cmark_node_get_fence_info(source);
        if (info != nullptr)
          cmark_adapter_code_info(node, info);
      }
      cmark_adapter_drop_final_line_end(node.value);
      break;
    case CMARK_NODE_HTML_BLOCK:
      node.kind = NodeKind::Html;
      node.value = cmark_adapter_literal(source);
      while (!node.value.empty() && cmark_adapter_is_line_end(node.value.back()))
        node.value.pop_back();
      break;
    case CMARK_NODE_PARAGRAPH: node.kind = NodeKind::Paragraph; break;
    case CMARK_NODE_HEADING:
      node.kind = NodeKind::Heading;
      node.depth = static_cast<std::uint8_t>(std::clamp(cmark_node_get_heading_level(source), 1, 6));
      break;
    case CMARK_NODE_THEMATIC_BREAK: node.kind = NodeKind::ThematicBreak; break;
    case CMARK_NODE_FOOTNOTE_DEFINITION: node.kind = NodeKind::FootnoteDefinition; break;
    default: block = false; break;
  }
  if (!block) {
    block = true;
    if (extension != nullptr && extension == g_cmark_table) {
      char const* name = cmark_node_get_type_string(source);
      std::string_view type_name = name ? name : "";
      if (type_name == "table") {
        node.kind = NodeKind::Table;
        std::uint16_t columns = cmark_gfm_extensions_get_table_columns(source);
        std::uint8_t const* aligns = cmark_gfm_extensions_get_table_alignments(source);
        for (std::uint16_t i = 0; i < columns; ++i) {
          std::uint8_t a = aligns ? aligns[i] : 0;
          node.ensure_attributes().align.push_back(a == 'l'   ? Align::Left
                               : a == 'c' ? Align::Center
                               : a == 'r' ? Align::Right
                                          : Align::None);
        }
      } else if (type_name == "table_cell") {
        node.kind = NodeKind::TableCell;
      } else {
        node.kind = NodeKind::TableRow;
      }
    } else {
      block = false;
    }
  }
  if (block) {
    if (node.kind != NodeKind::Root)
      cmark_adapter_block_span(work, node, source);
    // cmark gives an HTML block that ends on the line it starts on (a
    // one-line comment) no end column: the block is that line.
    if (node.kind == NodeKind::Html && node.position && cmark_end(node) <= cmark_start(node))
      cmark_adapter_set_span(node, cmark_start(node),
                             cmark_adapter_line_end(work.text, cmark_start(node), work.text.size()));
    return node;
  }

  switch (type) {
    case CMARK_NODE_TEXT:
      node.kind = NodeKind::Text;
      node.value = cmark_adapter_literal(source);
      break;
    case CMARK_NODE_SOFTBREAK:
      node.kind = NodeKind::Text;
      node.value = "\n";
      break;
    case CMARK_NODE_LINEBREAK: node.kind = NodeKind::Break; break;
    case CMARK_NODE_CODE:
      node.kind = extension != nullptr && extension == g_cmark_math ? NodeKind::InlineMath : NodeKind::InlineCode;
      node.value = cmark_adapter_literal(source);
      break;
    case CMARK_NODE_HTML_INLINE:
      node.kind = NodeKind::Html;
      node.value = cmark_adapter_literal(source);
      break;
    case CMARK_NODE_EMPH: node.kind = NodeKind::Emphasis; break;
    case CMARK_NODE_STRONG: node.kind = NodeKind::Strong; break;
    case CMARK_NODE_LINK:
    case CMARK_NODE_IMAGE: {
      node.kind = type == CMARK_NODE_LINK ? NodeKind::Link : NodeKind::Image;
      char const* url = cmark_node_get_url(source);
      node.ensure_attributes().url = url ? url : "";
      char const* title = cmark_node_get_title(source);
      if (title != nullptr && *title != '\0')
        node.ensure_attributes().title = std::string(title);
      break;
    }
    case CMARK_NODE_FOOTNOTE_REFERENCE: node.kind = NodeKind::FootnoteReference; break;
    default:
      if (extension != nullptr && extension == g_cmark_strikethrough) {
        node.kind = NodeKind::Delete;
      } else {
        // Custom nodes, which nothing here makes, read as empty text.
        node.kind = NodeKind::Text;
      }
      break;
  }
  return node;
}

// Converts cmark's tree with its iterator, keeping our open nodes on a
// stack, so nesting depth costs no native stack.
static Node cmark_adapter_convert(CmarkWork const& work, cmark_node* document) {
  Node root(NodeKind::Root);
  std::vector<Node*> open{&root};
  cmark_iter* iter = cmark_iter_new(document);
  for (;;) {
    cmark_event_type event = cmark_iter_next(iter);
    if (event == CMARK_EVENT_DONE)
      break;
    cmark_node* source = cmark_iter_get_node(iter);
    if (source == document)
      continue;
    if (event == CMARK_EVENT_EXIT) {
      if (open.size() > 1)
        open.pop_back();
      continue;
    }
    auto type = static_cast<cmark_node_type>(cmark_node_get_type(source));
    Node node = cmark_adapter_make(work, source, type);
    Node& parent = *open.back();
    if (node.kind == NodeKind::Text && !parent.children.empty() && parent.children.back().kind == NodeKind::Text &&
        cmark_adapter_is_leaf(type)) {
      // mdast has no soft break node and no adjacent texts: the line
      // ending joins the text around it.
      parent.children.back().value += node.value;
      continue;
    }
    parent.children.push_back(std::move(node));
    if (!cmark_adapter_is_leaf(type))
      open.push_back(&parent.children.back());
  }
  cmark_iter_free(iter);
  return root;
}

// ---------------------------------------------------------------------------
// [depth]
//
// Whoever reads the tree walks it recursively, so its depth is capped:
// below the root, nodes that hold others nest at most `k_cmark_max_depth`
// deep, and a node there holds leaves only. Block containers stop three
// levels higher, so that a table's rows and cells, or a paragraph's
// emphasis, still fit under them. What would nest deeper joins the deepest
// node kept: a hoisted node's children take its place, in order, so no text
// is lost.

static constexpr std::size_t k_cmark_max_depth = 64;
static constexpr std::size_t k_cmark_max_block_depth = k_cmark_max_depth - 3;

static bool cmark_adapter_is_block_container(NodeKind kind) {
  return kind == NodeKind::Blockquote || kind == NodeKind::List || kind == NodeKind::ListItem ||
         kind == NodeKind::FootnoteDefinition;
}

// Whether `child`, put into `parent` at `depth`, gives way to its children.
static bool cmark_adapter_hoisted(Node const& parent, Node const& child, std::size_t depth) {
  if (child.children.empty())
    return false;
  if (depth > k_cmark_max_depth)
    return true;
  if (!cmark_adapter_is_block_container(child.kind))
    return false;
  // A list kept at the deepest block level could hold its items nowhere,
  // and an item whose list went holds only its content.
  return depth > k_cmark_max_block_depth || (depth == k_cmark_max_block_depth && child.kind == NodeKind::List) ||
         (child.kind == NodeKind::ListItem && parent.kind != NodeKind::List);
}

static void cmark_adapter_cap_depth(Node& root) {
  struct Frame {
    Node* node;
    std::size_t depth;
  };
  struct Run {
    std::vector<Node> nodes;
    std::size_t next = 0;
  };
  std::vector<Frame> pending{{&root, 0}};
  while (!pending.empty()) {
    Frame frame = pending.back();
    pending.pop_back();
    Node& node = *frame.node;
    std::size_t depth = frame.depth + 1;
    bool any = std::any_of(node.children.begin(), node.children.end(),
                           [&](Node const& child) { return cmark_adapter_hoisted(node, child, depth); });
    if (any) {
      // Splices the hoisted children in place, again and again for what
      // they hold, without recursion.
      std::vector<Node> kept;
      std::vector<Run> runs;
      runs.push_back({std::move(node.children), 0});
      node.children.clear();
      while (!runs.empty()) {
        Run& run = runs.back();
        if (run.next == run.nodes.size()) {
          runs.pop_back();
          continue;
        }
        Node& child = run.nodes[run.next++];
        if (cmark_adapter_hoisted(node, child, depth)) {
          std::vector<Node> inner = std::move(child.children);
          child.children.clear();
          runs.push_back({std::move(inner), 0});
          continue;
        }
        kept.push_back(std::move(child));
      }
      node.children = std::move(kept);
    }
    for (Node& child : node.children) {
      if (!child.children.empty())
        pending.push_back({&child, depth});
    }
  }
}

// ---------------------------------------------------------------------------
// [parse]

// cmark-gfm's table reading costs time quadratic in the cells of a row: a
// line of fifty thousand pipes takes seconds. Text with a line of more
// pipes than any table a person reads is parsed without tables; its rows
// show as text.
static constexpr std::size_t k_max_pipes_per_line = 1000;

static bool cmark_adapter_has_wide_line(std::string_view text) {
  std::size_t pipes = 0;
  for (char c : text) {
    if (c == '|' && ++pipes > k_max_pipes_per_line)
      return true;
    if (cmark_adapter_is_line_end(c))
      pipes = 0;
  }
  return false;
}

Node cmark_adapter_parse_work(CmarkWork const& outer, std::string_view text, bool read_dropped_footnotes) {
  CmarkLines lines(text);
  std::vector<std::size_t> known_footnotes;
  CmarkWork work{text, lines, outer.options, read_dropped_footnotes, &known_footnotes,
                 read_dropped_footnotes ? outer.dropped_footnotes : nullptr};

  cmark_parser* parser =
      cmark_parser_new(CMARK_OPT_SOURCEPOS | CMARK_OPT_FOOTNOTES | CMARK_OPT_VALIDATE_UTF8 | CMARK_OPT_UNSAFE);
  if (!cmark_adapter_has_wide_line(text))
    cmark_parser_attach_syntax_extension(parser, g_cmark_table);
  cmark_parser_attach_syntax_extension(parser, g_cmark_strikethrough);
  cmark_parser_attach_syntax_extension(parser, g_cmark_autolink);
  cmark_parser_attach_syntax_extension(parser, g_cmark_tasklist);
  if (work.options.math)
    cmark_parser_attach_syntax_extension(parser, g_cmark_math);
  cmark_parser_feed(parser, text.data(), text.size());
  cmark_node* document = nullptr;
  {
    std::lock_guard lock(g_cmark_inline_stage);
    cmark_math_next_parse();
    document = cmark_parser_finish(parser);
  }
  Node root = cmark_adapter_convert(work, document);
  cmark_node_free(document);
  cmark_parser_free(parser);

  cmark_adapter_fix_blocks(work, root);
  cmark_adapter_grow_containers(root);
  // The content of a footnote definition read back from the source is
  // aligned with the rest, once its blocks are in place.
  if (read_dropped_footnotes)
    cmark_adapter_fix_inlines(work, root);
  return root;
}

// cmark drops a footnote definition that nothing refers to, and the lines
// of such a definition can be told from the source alone only up to its
// first blank line: what follows, indented, is its content too. So `text`
// is read again with a reference to each dropped label after its end,
// where cmark keeps them all; the references' paragraph is taken off. When
// the text ends inside a block that would take in that paragraph (an
// unclosed fence), nothing comes of it.
static std::optional<Node> cmark_adapter_parse_referenced(CmarkWork const& outer, std::string_view text,
                                                          std::vector<std::string> const& dropped) {
  std::string referenced(text);
  referenced += "\n\n";
  std::size_t const references = referenced.size();
  for (std::string const& label : dropped) {
    referenced += "[^";
    referenced += label;
    referenced += ']';
  }
  CmarkWork work{outer.text, outer.lines, outer.options, true, nullptr, nullptr};
  Node root = cmark_adapter_parse_work(work, referenced, true);
  if (root.children.empty())
    return std::nullopt;
  Node const& last = root.children.back();
  if (last.kind != NodeKind::Paragraph || !last.position || last.position->start.offset != references)
    return std::nullopt;
  for (Node const& child : last.children)
    if (child.kind != NodeKind::FootnoteReference)
      return std::nullopt;
  root.children.pop_back();
  // Nothing that stays reaches past the text itself.
  std::vector<Node*> pending{&root};
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    if (node->position) {
      node->position->start.offset = std::min(node->position->start.offset, text.size());
      node->position->end.offset = std::min(node->position->end.offset, text.size());
    }
    for (Node& child : node->children)
      pending.push_back(&child);
  }
  return root;
}

// A leading block of YAML between "---" lines or TOML between "+++" lines:
// its node and where the markdown after it starts.
static std::optional<std::pair<Node, std::size_t>> cmark_adapter_front_matter(std::string_view text) {
  std::string_view fence;
  if (text.starts_with("---"))
    fence = "---";
  else if (text.starts_with("+++"))
    fence = "+++";
  else
    return std::nullopt;
  std::size_t first_end = cmark_adapter_line_end(text, 0, text.size());
  if (!cmark_adapter_rest_blank(text, 3, first_end))
    return std::nullopt;
  std::size_t line = cmark_adapter_next_line(text, first_end, text.size());
  std::size_t value_start = line;
  while (line < text.size()) {
    std::size_t end = cmark_adapter_line_end(text, line, text.size());
    std::string_view content = text.substr(line, end - line);
    if (content.starts_with(fence) && cmark_adapter_rest_blank(text, line + 3, end)) {
      Node node(fence == "---" ? NodeKind::Yaml : NodeKind::Toml);
      std::size_t value_end = line > value_start ? line : value_start;
      node.value = std::string(text.substr(value_start, value_end - value_start));
      cmark_adapter_drop_final_line_end(node.value);
      cmark_adapter_set_span(node, 0, end);
      return std::pair{std::move(node), cmark_adapter_next_line(text, end, text.size())};
    }
    line = cmark_adapter_next_line(text, end, text.size());
  }
  return std::nullopt;
}

// Turns the offsets of the working text into points of the caller's text.
static void cmark_adapter_points(CmarkSource const& source, std::string_view original, Node& root) {
  CmarkLines lines(original);
  auto point = [&](Point& p) {
    p.offset = source.original_offset(p.offset);
    std::size_t line = lines.line_of(p.offset);
    p.line = static_cast<std::uint32_t>(std::min<std::size_t>(line, UINT32_MAX));
    p.column = static_cast<std::uint32_t>(std::min<std::size_t>(p.offset - lines.start(line) + 1, UINT32_MAX));
  };
  std::vector<Node*> pending{&root};
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    if (node->position) {
      point(node->position->start);
      point(node->position->end);
    }
    for (Node& child : node->children)
      pending.push_back(&child);
  }
}

base::Result<Node> parse(std::string_view text, Options const& options) {
  std::call_once(g_cmark_once, cmark_adapter_register);

  CmarkSource source(text);
  std::string_view working = source.text();

  std::optional<std::pair<Node, std::size_t>> front;
  if (options.frontmatter)
    front = cmark_adapter_front_matter(working);
  std::size_t body = front ? front->second : 0;
  // cmark reads MDX's masked text; every offset it gives is one of the
  // working text all the same.
  std::optional<MdxMask> mdx;
  std::string_view read = working;
  if (options.mdx) {
    mdx = cmark_mdx_mask(working, body, options.math);
    read = mdx->text;
  }
  CmarkLines lines(read);
  CmarkWork outer{read, lines, options, true};
  std::vector<std::string> dropped;
  outer.dropped_footnotes = &dropped;
  Node root = cmark_adapter_parse_work(outer, read.substr(body), true);
  if (!dropped.empty()) {
    if (std::optional<Node> referenced = cmark_adapter_parse_referenced(outer, read.substr(body), dropped))
      root = std::move(*referenced);
  }
  if (body > 0) {
    cmark_adapter_shift(root, body);
    root.children.insert(root.children.begin(), std::move(front->first));
  }
  cmark_adapter_set_span(root, 0, working.size());
  if (mdx)
    cmark_mdx_restore(root, *mdx, working);
  cmark_adapter_cap_depth(root);
  cmark_adapter_points(source, text, root);
  return root;
}

}  // namespace fendrel_base::text::format::cmark
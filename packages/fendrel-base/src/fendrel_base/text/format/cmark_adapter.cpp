// Markdown through cmark-gfm into mdast-shaped nodes.
//
// Index:
//   [nodes]       freeing without recursion, kind names, labels
//   [source]      the text cmark reads (U+FFFD for NUL and bad UTF-8), lines
//   [math]        the `$` and `$$` syntax extension
//   [convert]     cmark's tree into ours, iteratively
//   [blocks]      block positions cmark gets wrong, definitions, footnotes
//   [inlines]     inline positions aligned inside their block's slice
//   [parse]       front matter, the whole parse, points from offsets
#include "fendrel_base/text/format/cmark_adapter.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <utility>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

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
  }
  return "unknown";
}

static bool cmark_adapter_is_space(char c) { return c == ' ' || c == '\t'; }
static bool cmark_adapter_is_line_end(char c) { return c == '\n' || c == '\r'; }
static bool cmark_adapter_is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string normalize_label(std::string_view label) {
  std::string out;
  out.reserve(label.size());
  bool pending_space = false;
  for (char c : label) {
    if (cmark_adapter_is_white(c)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space)
      out.push_back(' ');
    pending_space = false;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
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

// Where each line starts, lines ending at LF, CR or CRLF as cmark counts them.
class CmarkLines {
 public:
  explicit CmarkLines(std::string_view text) : m_text(text) {
    m_starts.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
      if (cmark_adapter_is_line_end(text[i]))
        m_starts.push_back(i + 1);
    }
  }

  std::size_t count() const { return m_starts.size(); }

  // The start of line `line` (from 1), clamped to the last line.
  std::size_t start(std::size_t line) const {
    if (line == 0)
      return 0;
    return m_starts[std::min(line, m_starts.size()) - 1];
  }

  // The end of the line's content, before its line ending.
  std::size_t content_end(std::size_t line) const {
    std::size_t end = line >= m_starts.size() ? m_text.size() : m_starts[line];
    std::size_t begin = start(line);
    while (end > begin && cmark_adapter_is_line_end(m_text[end - 1]))
      --end;
    return end;
  }

  // The line (from 1) that holds `offset`.
  std::size_t line_of(std::size_t offset) const {
    auto after = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
    return static_cast<std::size_t>(after - m_starts.begin());
  }

  // A cmark start point as an offset.
  std::size_t start_offset(int line, int column) const {
    if (line <= 0)
      return 0;
    std::size_t l = static_cast<std::size_t>(line);
    std::size_t begin = start(l);
    std::size_t at = begin + static_cast<std::size_t>(std::max(column, 1) - 1);
    return std::min(at, content_end(l));
  }

  // A cmark end point (the last byte, inclusive) as the offset after it. A
  // column of 0 stands for the end of the line before.
  std::size_t end_offset(int line, int column) const {
    if (line <= 0)
      return 0;
    std::size_t l = static_cast<std::size_t>(line);
    if (column <= 0)
      return l > 1 ? content_end(l - 1) : 0;
    std::size_t at = start(l) + static_cast<std::size_t>(column);
    return std::min(at, content_end(l));
  }

 private:
  std::string_view m_text;
  std::vector<std::size_t> m_starts;
};

// ---------------------------------------------------------------------------
// [math]
//
// Math is our own syntax extension. Inline math between runs of one or two
// dollars becomes an inline code node that carries the extension; a line
// opening with "$$" (and no other dollar) starts a block that becomes a
// code block carrying it, up to a line of at least as many dollars.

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

static constexpr std::intptr_t k_math_closed = 1 << 20;

// A failed search for a closing run of n dollars from some offset of one
// block's inline text also fails from every later offset of it; remembering
// that keeps a text of many lone dollars linear. Only touched under
// `g_cmark_inline_stage`.
struct CmarkMathMemo {
  std::uint64_t parse = 0;
  cmark_node* block = nullptr;
  int failed_from[3] = {-1, -1, -1};
};
static CmarkMathMemo g_cmark_math_memo;
static std::uint64_t g_cmark_parse_count = 0;

static cmark_node* cmark_math_text(cmark_inline_parser* inline_parser, int start, int length) {
  cmark_node* text = cmark_node_new(CMARK_NODE_TEXT);
  cmark_node_set_literal(text, std::string(static_cast<std::size_t>(length), '$').c_str());
  cmark_inline_parser_set_offset(inline_parser, start + length);
  return text;
}

static cmark_node* cmark_math_match_inline(cmark_syntax_extension* extension, cmark_parser*, cmark_node* parent,
                                           unsigned char character, cmark_inline_parser* inline_parser) {
  if (character != '$')
    return nullptr;
  int start = cmark_inline_parser_get_offset(inline_parser);
  int run = 0;
  while (cmark_inline_parser_peek_at(inline_parser, start + run) == '$')
    ++run;
  if (run > 2)
    return cmark_math_text(inline_parser, start, run);

  CmarkMathMemo& memo = g_cmark_math_memo;
  if (memo.parse != g_cmark_parse_count || memo.block != parent) {
    memo = CmarkMathMemo{g_cmark_parse_count, parent, {-1, -1, -1}};
  }
  if (memo.failed_from[run] >= 0 && start >= memo.failed_from[run])
    return cmark_math_text(inline_parser, start, run);

  int at = start + run;
  int close = -1;
  for (;;) {
    unsigned char c = cmark_inline_parser_peek_at(inline_parser, at);
    if (c == 0)
      break;
    if (c != '$') {
      ++at;
      continue;
    }
    int length = 0;
    while (cmark_inline_parser_peek_at(inline_parser, at + length) == '$')
      ++length;
    if (length == run) {
      close = at;
      break;
    }
    at += length;
  }
  if (close < 0) {
    memo.failed_from[run] = start;
    return cmark_math_text(inline_parser, start, run);
  }

  std::string content;
  for (int i = start + run; i < close; ++i) {
    char c = static_cast<char>(cmark_inline_parser_peek_at(inline_parser, i));
    if (c == '\r' && cmark_inline_parser_peek_at(inline_parser, i + 1) == '\n')
      continue;
    content.push_back(cmark_adapter_is_line_end(c) ? ' ' : c);
  }
  // As in code spans: one space on each side is padding, unless the math
  // is all spaces.
  if (content.size() >= 2 && content.front() == ' ' && content.back() == ' ' &&
      content.find_first_not_of(' ') != std::string::npos)
    content = content.substr(1, content.size() - 2);

  cmark_node* node = cmark_node_new(CMARK_NODE_CODE);
  cmark_node_set_literal(node, content.c_str());
  cmark_node_set_syntax_extension(node, extension);
  cmark_inline_parser_set_offset(inline_parser, close + run);
  return node;
}

static int cmark_math_fence(unsigned char const* input, int len, int at) {
  int run = 0;
  while (at + run < len && input[at + run] == '$')
    ++run;
  return run;
}

static cmark_node* cmark_math_open_block(cmark_syntax_extension* extension, int indented, cmark_parser* parser,
                                         cmark_node* parent, unsigned char* input, int len) {
  if (indented)
    return nullptr;
  int first = cmark_parser_get_first_nonspace(parser);
  int run = cmark_math_fence(input, len, first);
  if (run < 2)
    return nullptr;
  for (int i = first + run; i < len; ++i) {
    if (input[i] == '$')
      return nullptr;
  }
  cmark_node* node = cmark_parser_add_child(parser, parent, CMARK_NODE_CODE_BLOCK, first + 1);
  cmark_node_set_syntax_extension(node, extension);
  cmark_node_set_user_data(node, reinterpret_cast<void*>(static_cast<std::intptr_t>(run)));
  cmark_parser_advance_offset(parser, reinterpret_cast<char const*>(input), len - cmark_parser_get_offset(parser), 0);
  return node;
}

static int cmark_math_match_block(cmark_syntax_extension*, cmark_parser* parser, unsigned char* input, int len,
                                  cmark_node* container) {
  auto data = reinterpret_cast<std::intptr_t>(cmark_node_get_user_data(container));
  if ((data & k_math_closed) != 0)
    return 0;
  if (cmark_parser_get_indent(parser) < 4) {
    int first = cmark_parser_get_first_nonspace(parser);
    int run = cmark_math_fence(input, len, first);
    bool rest_blank = true;
    for (int i = first + run; i < len; ++i)
      rest_blank = rest_blank && cmark_adapter_is_white(static_cast<char>(input[i]));
    if (run >= (data & 0xFFFF) && rest_blank) {
      cmark_node_set_user_data(container, reinterpret_cast<void*>(data | k_math_closed));
      cmark_parser_advance_offset(parser, reinterpret_cast<char const*>(input), len - cmark_parser_get_offset(parser),
                                  0);
    }
  }
  return 1;
}

static char const* cmark_math_type_string(cmark_syntax_extension*, cmark_node* node) {
  return cmark_node_get_type(node) == CMARK_NODE_CODE ? "inline_math" : "math";
}

static void cmark_adapter_register() {
  cmark_gfm_core_extensions_ensure_registered();
  g_cmark_table = cmark_find_syntax_extension("table");
  g_cmark_strikethrough = cmark_find_syntax_extension("strikethrough");
  g_cmark_autolink = cmark_find_syntax_extension("autolink");
  g_cmark_tasklist = cmark_find_syntax_extension("tasklist");

  cmark_syntax_extension* math = cmark_syntax_extension_new("math");
  cmark_syntax_extension_set_match_inline_func(math, cmark_math_match_inline);
  cmark_syntax_extension_set_open_block_func(math, cmark_math_open_block);
  cmark_syntax_extension_set_match_block_func(math, cmark_math_match_block);
  cmark_syntax_extension_set_get_type_string_func(math, cmark_math_type_string);
  cmark_mem* mem = cmark_get_default_mem_allocator();
  cmark_llist* special = cmark_llist_append(mem, nullptr, reinterpret_cast<void*>(static_cast<std::intptr_t>('$')));
  cmark_syntax_extension_set_special_inline_chars(math, special);
  g_cmark_math = math;
}

// ---------------------------------------------------------------------------
// [convert]

// The work of one parse: the text, its lines, and the options.
struct CmarkWork {
  std::string_view text;
  CmarkLines const& lines;
  Options const& options;
  // Whether footnote definitions that cmark dropped are read back; off for
  // the content of such a definition, which is parsed on its own.
  bool read_dropped_footnotes = true;
  // Where the footnote definitions that cmark kept start.
  std::vector<std::size_t>* known_footnotes = nullptr;
};

static void cmark_adapter_set_span(Node& node, std::size_t start, std::size_t end) {
  Position position;
  position.start.offset = start;
  position.end.offset = std::max(start, end);
  node.position = position;
}

static std::size_t cmark_start(Node const& node) { return node.position ? node.position->start.offset : 0; }
static std::size_t cmark_end(Node const& node) { return node.position ? node.position->end.offset : 0; }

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
// [blocks]

// Moves `end` back over white space, never before `start`.
static std::size_t cmark_adapter_trim_end(std::string_view text, std::size_t start, std::size_t end) {
  while (end > start && cmark_adapter_is_white(text[end - 1]))
    --end;
  return end;
}

// Skips the prefix of a line: spaces and tabs, and the quote markers of
// the block quotes around (`quoted`).
static std::size_t cmark_adapter_skip_prefix(std::string_view text, std::size_t at, std::size_t limit, bool quoted) {
  while (at < limit && (cmark_adapter_is_space(text[at]) || (quoted && text[at] == '>')))
    ++at;
  return at;
}

static std::size_t cmark_adapter_line_end(std::string_view text, std::size_t at, std::size_t limit) {
  while (at < limit && !cmark_adapter_is_line_end(text[at]))
    ++at;
  return at;
}

static std::size_t cmark_adapter_next_line(std::string_view text, std::size_t at, std::size_t limit) {
  at = cmark_adapter_line_end(text, at, limit);
  if (at < limit && text[at] == '\r')
    ++at;
  if (at < limit && text[at] == '\n')
    ++at;
  return at;
}

static bool cmark_adapter_is_punct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

static void cmark_adapter_put_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The length of a character reference's syntax at `at` ("&name;",
// "&#123;", "&#x1F;"), or 0; with `decoded`, what a numeric one or one of
// the few common names stands for.
static std::size_t cmark_adapter_reference(std::string_view text, std::size_t at, std::string* decoded) {
  if (at >= text.size() || text[at] != '&')
    return 0;
  std::size_t i = at + 1;
  bool numeric = i < text.size() && text[i] == '#';
  bool hex = false;
  if (numeric) {
    ++i;
    hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex)
      ++i;
  }
  std::size_t digits = i;
  std::uint32_t code = 0;
  while (i < text.size() && i - digits < 32) {
    char c = text[i];
    bool ok = numeric ? (hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '9'))
                      : std::isalnum(static_cast<unsigned char>(c)) != 0;
    if (!ok)
      break;
    if (numeric && code <= 0x10FFFF) {
      int digit = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
      code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    ++i;
  }
  if (i == digits || i >= text.size() || text[i] != ';')
    return 0;
  if (decoded != nullptr) {
    decoded->clear();
    if (numeric) {
      if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
      cmark_adapter_put_utf8(*decoded, code);
    } else {
      std::string_view name = text.substr(digits, i - digits);
      // FIXME: names beyond these few stay as written until the table of
      // named references is in.
      if (name == "amp")
        *decoded = "&";
      else if (name == "lt")
        *decoded = "<";
      else if (name == "gt")
        *decoded = ">";
      else if (name == "quot")
        *decoded = "\"";
      else if (name == "nbsp")
        *decoded = "\xC2\xA0";
      else
        decoded->assign(text.substr(at, i + 1 - at));
    }
  }
  return i + 1 - at;
}

// Backslash escapes and character references decoded, as in a link's
// destination or title.
static std::string cmark_adapter_unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::string decoded;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\\' && i + 1 < text.size() && cmark_adapter_is_punct(text[i + 1])) {
      out.push_back(text[i + 1]);
      i += 2;
      continue;
    }
    if (std::size_t length = cmark_adapter_reference(text, i, &decoded); length > 0) {
      out += decoded;
      i += length;
      continue;
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

// One link reference definition or the opening of a footnote definition
// read from the source.
struct CmarkDefinitionRead {
  bool footnote = false;
  std::size_t start = 0;
  std::size_t end = 0;  // After the definition's last byte; for a footnote, after "]:".
  std::string label;
  std::string url;
  std::optional<std::string> title;
};

// Skips spaces and tabs and at most one line ending (with the next line's
// prefix); `newline` tells whether one was passed.
static std::size_t cmark_adapter_skip_space_once(std::string_view text, std::size_t at, std::size_t limit, bool quoted,
                                                 bool& newline) {
  newline = false;
  while (at < limit && cmark_adapter_is_space(text[at]))
    ++at;
  if (at < limit && cmark_adapter_is_line_end(text[at])) {
    newline = true;
    at = cmark_adapter_next_line(text, at, limit);
    at = cmark_adapter_skip_prefix(text, at, limit, quoted);
  }
  return at;
}

static bool cmark_adapter_rest_blank(std::string_view text, std::size_t at, std::size_t limit) {
  while (at < limit && cmark_adapter_is_space(text[at]))
    ++at;
  return at >= limit || cmark_adapter_is_line_end(text[at]);
}

// Reads a definition that starts at `at` (the line's content, past its
// prefix) and ends by `limit`: "[label]: destination 'title'", or the
// "[^label]:" of a footnote.
static std::optional<CmarkDefinitionRead> cmark_adapter_read_definition(std::string_view text, std::size_t at,
                                                                        std::size_t limit, bool quoted) {
  if (at >= limit || text[at] != '[')
    return std::nullopt;
  CmarkDefinitionRead read;
  read.start = at;
  std::size_t i = at + 1;
  std::size_t label_start = i;
  bool blank = true;
  while (i < limit && text[i] != ']') {
    if (text[i] == '[' || i - label_start > 999)
      return std::nullopt;
    if (text[i] == '\\' && i + 1 < limit && !cmark_adapter_is_line_end(text[i + 1]))
      ++i;
    blank = blank && cmark_adapter_is_white(text[i]);
    ++i;
  }
  if (i + 1 >= limit || text[i] != ']' || text[i + 1] != ':' || blank)
    return std::nullopt;
  read.label = std::string(text.substr(label_start, i - label_start));
  i += 2;
  if (read.label.size() > 1 && read.label[0] == '^' && read.label.find_first_of(" \t\r\n") == std::string::npos) {
    read.footnote = true;
    read.label.erase(0, 1);
    read.end = i;
    return read;
  }

  bool newline = false;
  i = cmark_adapter_skip_space_once(text, i, limit, quoted, newline);
  // The destination.
  std::size_t destination_start = i;
  std::string destination;
  if (i < limit && text[i] == '<') {
    ++i;
    while (i < limit && text[i] != '>' && text[i] != '<' && !cmark_adapter_is_line_end(text[i])) {
      if (text[i] == '\\' && i + 1 < limit && cmark_adapter_is_punct(text[i + 1]))
        ++i;
      ++i;
    }
    if (i >= limit || text[i] != '>')
      return std::nullopt;
    destination = std::string(text.substr(destination_start + 1, i - destination_start - 1));
    ++i;
  } else {
    int depth = 0;
    while (i < limit && !cmark_adapter_is_white(text[i]) && static_cast<unsigned char>(text[i]) >= 0x20) {
      if (text[i] == '\\' && i + 1 < limit && cmark_adapter_is_punct(text[i + 1])) {
        i += 2;
        continue;
      }
      if (text[i] == '(' && ++depth > 32)
        return std::nullopt;
      if (text[i] == ')' && --depth < 0)
        break;
      ++i;
    }
    if (i == destination_start || depth != 0)
      return std::nullopt;
    destination = std::string(text.substr(destination_start, i - destination_start));
  }
  read.url = cmark_adapter_unescape(destination);
  std::size_t after_destination = i;
  bool destination_ends_line = cmark_adapter_rest_blank(text, i, limit);

  // An optional title, on the same line or the next, after white space.
  std::size_t title_at = cmark_adapter_skip_space_once(text, i, limit, quoted, newline);
  if (title_at > after_destination && title_at < limit &&
      (text[title_at] == '"' || text[title_at] == '\'' || text[title_at] == '(')) {
    char close = text[title_at] == '(' ? ')' : text[title_at];
    std::size_t j = title_at + 1;
    bool ok = false;
    while (j < limit) {
      if (text[j] == '\\' && j + 1 < limit && cmark_adapter_is_punct(text[j + 1])) {
        j += 2;
        continue;
      }
      if (text[j] == close) {
        ok = true;
        break;
      }
      if (close == ')' && text[j] == '(')
        break;
      if (cmark_adapter_is_line_end(text[j])) {
        // A blank line ends the title unfinished.
        std::size_t next = cmark_adapter_next_line(text, j, limit);
        next = cmark_adapter_skip_prefix(text, next, limit, quoted);
        if (next >= limit || cmark_adapter_is_line_end(text[next]))
          break;
      }
      ++j;
    }
    if (ok && cmark_adapter_rest_blank(text, j + 1, limit)) {
      // The title's continuation lines lose their prefixes.
      std::string raw;
      for (std::size_t k = title_at + 1; k < j;) {
        raw.push_back(text[k]);
        if (cmark_adapter_is_line_end(text[k])) {
          if (text[k] == '\r' && k + 1 < j && text[k + 1] == '\n')
            raw.push_back(text[++k]);
          k = cmark_adapter_skip_prefix(text, k + 1, j, quoted);
          continue;
        }
        ++k;
      }
      read.title = cmark_adapter_unescape(raw);
      read.end = cmark_adapter_line_end(text, j + 1, limit);
      read.end = cmark_adapter_trim_end(text, j + 1, read.end);
      return read;
    }
  }
  if (!destination_ends_line)
    return std::nullopt;
  read.end = after_destination;
  return read;
}

static Node cmark_adapter_definition(CmarkDefinitionRead& read) {
  Node definition(NodeKind::Definition);
  cmark_adapter_set_span(definition, read.start, read.end);
  NodeAttributes& attributes = definition.ensure_attributes();
  attributes.identifier = normalize_label(read.label);
  attributes.label = read.label;
  attributes.url = std::move(read.url);
  attributes.title = std::move(read.title);
  return definition;
}

// Reads the definitions over [start, limit) line by line: those that cmark
// took out of the tree. Footnote definitions read here are those cmark
// dropped because nothing refers to them; their content is parsed on its
// own.
static Node cmark_adapter_parse_work(CmarkWork const& work, std::string_view text, bool read_dropped_footnotes);

static void cmark_adapter_shift(Node& node, std::size_t by) {
  std::vector<Node*> pending{&node};
  while (!pending.empty()) {
    Node* current = pending.back();
    pending.pop_back();
    if (current->position) {
      current->position->start.offset += by;
      current->position->end.offset += by;
    }
    for (Node& child : current->children)
      pending.push_back(&child);
  }
}

static void cmark_adapter_read_gap(CmarkWork const& work, std::size_t start, std::size_t limit, bool quoted,
                                   bool first_line_marker, std::vector<Node>& found) {
  std::string_view text = work.text;
  std::size_t line = start;
  bool first = true;
  while (line < limit) {
    std::size_t at = cmark_adapter_skip_prefix(text, line, limit, quoted);
    if (first && first_line_marker) {
      // A list item's marker: "-", "+", "*" or digits and "." or ")".
      while (at < limit && std::isdigit(static_cast<unsigned char>(text[at])))
        ++at;
      if (at < limit && (text[at] == '-' || text[at] == '+' || text[at] == '*' || text[at] == '.' || text[at] == ')'))
        ++at;
      at = cmark_adapter_skip_prefix(text, at, limit, false);
    }
    first = false;
    std::optional<CmarkDefinitionRead> read = cmark_adapter_read_definition(text, at, limit, quoted);
    if (!read) {
      line = cmark_adapter_next_line(text, at, limit);
      continue;
    }
    if (!read->footnote) {
      found.push_back(cmark_adapter_definition(*read));
      line = cmark_adapter_next_line(text, read->end, limit);
      continue;
    }
    // A footnote's content: the rest of its line and the lines after it up
    // to a blank line or the next definition.
    std::size_t content_start = read->end;
    std::size_t end = cmark_adapter_line_end(text, content_start, limit);
    std::size_t next = cmark_adapter_next_line(text, end, limit);
    while (next < limit) {
      std::size_t content = cmark_adapter_skip_prefix(text, next, limit, quoted);
      if (content >= limit || cmark_adapter_is_line_end(text[content]) || text[content] == '[')
        break;
      end = cmark_adapter_line_end(text, content, limit);
      next = cmark_adapter_next_line(text, end, limit);
    }
    if (work.known_footnotes != nullptr &&
        std::find(work.known_footnotes->begin(), work.known_footnotes->end(), read->start) !=
            work.known_footnotes->end()) {
      // One that cmark kept, read from the lines of the block it left.
      line = next;
      continue;
    }
    Node footnote(NodeKind::FootnoteDefinition);
    footnote.ensure_attributes().identifier = normalize_label(read->label);
    footnote.ensure_attributes().label = read->label;
    cmark_adapter_set_span(footnote, read->start, cmark_adapter_trim_end(text, content_start, end));
    if (work.read_dropped_footnotes) {
      Node content = cmark_adapter_parse_work(work, text.substr(content_start, end - content_start), false);
      cmark_adapter_shift(content, content_start);
      footnote.children = std::move(content.children);
    }
    found.push_back(std::move(footnote));
    line = next;
  }
}

static void cmark_adapter_sort(std::vector<Node>& nodes) {
  auto before = [](Node const& a, Node const& b) { return cmark_start(a) < cmark_start(b); };
  if (std::is_sorted(nodes.begin(), nodes.end(), before))
    return;
  std::stable_sort(nodes.begin(), nodes.end(),
                   [](Node const& a, Node const& b) { return cmark_start(a) < cmark_start(b); });
}

// The label between "[^" and "]" of a footnote definition whose position
// cmark gives from its content on: the definition starts at the last "[^"
// before that on its line.
static void cmark_adapter_footnote_start(CmarkWork const& work, Node& node) {
  if (!node.position)
    return;
  std::string_view text = work.text;
  std::size_t content = node.position->start.offset;
  std::size_t line = work.lines.start(work.lines.line_of(content));
  std::size_t open = text.substr(line, content - line).rfind("[^");
  if (open == std::string_view::npos) {
    // An empty definition: cmark may place it at its label.
    std::size_t end = cmark_adapter_line_end(text, line, text.size());
    open = text.substr(line, end - line).find("[^");
    if (open == std::string_view::npos)
      return;
  }
  open += line;
  std::size_t close = text.find("]:", open);
  if (close == std::string_view::npos)
    return;
  node.ensure_attributes().label = std::string(text.substr(open + 2, close - open - 2));
  node.ensure_attributes().identifier = normalize_label(*node.ensure_attributes().label);
  node.position->start.offset = open;
  node.position->end.offset = std::max(node.position->end.offset, close + 2);
}

// A table that cmark started on the paragraph line above its header takes
// its header line, and the paragraph, left without a position, gets the
// lines above. Rows and cells get their lines and pipes.
static void cmark_adapter_table(CmarkWork const& work, std::vector<Node>& siblings, std::size_t index) {
  Node& table = siblings[index];
  if (!table.position || table.children.empty())
    return;
  std::string_view text = work.text;
  std::size_t start = table.position->start.offset;
  std::size_t start_line = work.lines.line_of(start);
  std::size_t prefix = start - work.lines.start(start_line);
  std::size_t end_line = work.lines.line_of(table.position->end.offset);
  std::size_t rows = table.children.size();
  // The header is the line above the first delimiter row ("|:--|--:|");
  // without one in sight, the lines that the rows and that row take.
  std::size_t header_line = end_line > rows ? end_line - rows : start_line;
  for (std::size_t line = start_line + 1; line <= end_line; ++line) {
    std::size_t from = cmark_adapter_skip_prefix(text, work.lines.start(line), work.lines.content_end(line), true);
    std::string_view content = text.substr(from, work.lines.content_end(line) - from);
    if (content.find('-') != std::string_view::npos && content.find_first_not_of("|:- \t") == std::string_view::npos) {
      header_line = line - 1;
      break;
    }
  }
  header_line = std::max(header_line, start_line);
  if (header_line > start_line) {
    if (index > 0 && !siblings[index - 1].position && siblings[index - 1].kind == NodeKind::Paragraph) {
      std::size_t above = work.lines.content_end(header_line - 1);
      cmark_adapter_set_span(siblings[index - 1], start, cmark_adapter_trim_end(text, start, above));
    }
  }
  std::size_t row_index = 0;
  std::size_t last_end = start;
  for (Node& row : table.children) {
    std::size_t line = header_line + (row_index == 0 ? 0 : row_index + 1);
    ++row_index;
    if (line > work.lines.count())
      break;
    std::size_t line_start = work.lines.start(line);
    std::size_t line_end = work.lines.content_end(line);
    std::size_t at = line_start;
    for (std::size_t skipped = 0; skipped < prefix && at < line_end &&
                                  (cmark_adapter_is_space(text[at]) || text[at] == '>' || row_index == 1);
         ++skipped)
      ++at;
    at = cmark_adapter_skip_prefix(text, at, line_end, false);
    std::size_t row_end = cmark_adapter_trim_end(text, at, line_end);
    cmark_adapter_set_span(row, at, row_end);
    last_end = row_end;
    if (row_index == 1)
      start = at;
    // Cells between unescaped pipes.
    std::size_t p = at;
    if (p < row_end && text[p] == '|')
      ++p;
    for (Node& cell : row.children) {
      if (p >= row_end) {
        // A cell that cmark adds to fill a short row stands for no source.
        cell.position.reset();
        continue;
      }
      std::size_t q = p;
      while (q < row_end && text[q] != '|') {
        if (text[q] == '\\' && q + 1 < row_end)
          ++q;
        ++q;
      }
      std::size_t cell_start = p;
      while (cell_start < q && cmark_adapter_is_space(text[cell_start]))
        ++cell_start;
      cmark_adapter_set_span(cell, cell_start, cmark_adapter_trim_end(text, cell_start, q));
      p = q + 1;
    }
  }
  // The delimiter row belongs to the table even when no body row follows.
  if (header_line + 1 <= work.lines.count())
    last_end = std::max(last_end, cmark_adapter_trim_end(text, start, work.lines.content_end(header_line + 1)));
  cmark_adapter_set_span(table, start, last_end);
}

// A paragraph that starts with definitions: cmark took them out of its
// content but not out of its position.
static void cmark_adapter_paragraph_head(CmarkWork const& work, Node& paragraph, bool quoted,
                                         std::vector<Node>& found) {
  if (!paragraph.position)
    return;
  std::string_view text = work.text;
  std::size_t at = paragraph.position->start.offset;
  std::size_t limit = paragraph.position->end.offset;
  std::size_t content = at;
  // A paragraph that cmark turned partly into a table keeps the
  // definitions in its text.
  std::string_view first_text;
  if (!paragraph.children.empty() && paragraph.children.front().kind == NodeKind::Text)
    first_text = paragraph.children.front().value;
  while (at < limit) {
    std::optional<CmarkDefinitionRead> read = cmark_adapter_read_definition(text, at, limit, quoted);
    if (!read || read->footnote)
      break;
    if (first_text.starts_with("[" + read->label + "]:"))
      break;
    found.push_back(cmark_adapter_definition(*read));
    at = cmark_adapter_next_line(text, read->end, limit);
    at = cmark_adapter_skip_prefix(text, at, limit, quoted);
    content = at;
  }
  paragraph.position->start.offset = std::min(content, limit);
}

static bool cmark_adapter_is_container(NodeKind kind) {
  return kind == NodeKind::Root || kind == NodeKind::Blockquote || kind == NodeKind::List ||
         kind == NodeKind::ListItem || kind == NodeKind::FootnoteDefinition;
}

// Moves each footnote definition among the root's children that lies
// inside another root child into the innermost block holding it.
static void cmark_adapter_rehome_footnotes(Node& root) {
  std::vector<Node>& children = root.children;
  // The children are in source order, so a definition that lies inside
  // another child lies inside the nearest earlier child that is not a
  // footnote definition.
  std::vector<bool> inside(children.size(), false);
  bool any = false;
  Node const* container = nullptr;
  for (std::size_t i = 0; i < children.size(); ++i) {
    Node const& child = children[i];
    if (child.kind != NodeKind::FootnoteDefinition) {
      container = child.position && cmark_adapter_is_container(child.kind) ? &child : nullptr;
      continue;
    }
    inside[i] = container != nullptr && child.position &&
                container->position->start.offset <= child.position->start.offset &&
                child.position->end.offset <= container->position->end.offset;
    any = any || inside[i];
  }
  if (!any)
    return;
  std::vector<Node> moved;
  std::vector<Node> kept;
  for (std::size_t i = 0; i < children.size(); ++i)
    (inside[i] ? moved : kept).push_back(std::move(children[i]));
  children = std::move(kept);
  for (Node& footnote : moved) {
    std::size_t start = footnote.position->start.offset;
    std::size_t end = footnote.position->end.offset;
    Node* parent = &root;
    for (;;) {
      Node* deeper = nullptr;
      for (Node& child : parent->children) {
        if (child.position && cmark_adapter_is_container(child.kind) && child.kind != NodeKind::FootnoteDefinition &&
            child.position->start.offset <= start && end <= child.position->end.offset) {
          deeper = &child;
          break;
        }
      }
      if (deeper == nullptr)
        break;
      parent = deeper;
    }
    if (parent->kind == NodeKind::List) {
      // A list holds items only; the definition stays beside it.
      parent = &root;
    }
    parent->children.push_back(std::move(footnote));
    cmark_adapter_sort(parent->children);
  }
}

// Every block position fix, over the whole tree without recursion.
static void cmark_adapter_fix_blocks(CmarkWork const& work, Node& root) {
  std::string_view text = work.text;
  struct Frame {
    Node* node;
    bool quoted;
  };
  std::vector<Frame> pending{{&root, false}};
  while (!pending.empty()) {
    Frame frame = pending.back();
    pending.pop_back();
    Node& node = *frame.node;
    std::vector<Node>& children = node.children;

    std::size_t low = node.position ? node.position->start.offset : 0;
    std::size_t high =
        node.position ? work.lines.content_end(work.lines.line_of(node.position->end.offset)) : text.size();
    for (Node& child : children) {
      if (!child.position)
        continue;
      // cmark may end a block past the block around it (fenced code in a
      // quote that a line without ">" ends).
      child.position->start.offset = std::clamp(child.position->start.offset, low, high);
      child.position->end.offset = std::clamp(child.position->end.offset, child.position->start.offset, high);
      if (child.kind == NodeKind::Table)
        continue;
      std::size_t& start = child.position->start.offset;
      std::size_t& end = child.position->end.offset;
      if (child.kind == NodeKind::Code && start < text.size() && text[start] != '`' && text[start] != '~') {
        // Indented code starts at its indentation, which cmark leaves out.
        std::size_t line = work.lines.start(work.lines.line_of(start));
        std::size_t back = start;
        while (back > line && start - back < 4 && cmark_adapter_is_space(text[back - 1]) &&
               (text[back - 1] != '\t' || back == start))
          --back;
        start = back;
      }
      if (child.kind == NodeKind::Heading && start < text.size() && text[start] == '#') {
        // An ATX heading ends with its closing sequence, past cmark's end.
        end = std::max(end, work.lines.content_end(work.lines.line_of(start)));
      } else if (child.kind == NodeKind::Heading) {
        // A setext heading ends with its underline; cmark may give the
        // line of the block after it.
        std::size_t last = work.lines.line_of(std::max(start, end));
        for (std::size_t line = work.lines.line_of(start) + 1; line <= last; ++line) {
          std::size_t from = cmark_adapter_skip_prefix(text, work.lines.start(line), work.lines.content_end(line),
                                                       frame.quoted);
          std::size_t to = cmark_adapter_trim_end(text, from, work.lines.content_end(line));
          std::string_view underline = text.substr(from, to - from);
          if (!underline.empty() && (underline.find_first_not_of('=') == std::string_view::npos ||
                                     underline.find_first_not_of('-') == std::string_view::npos)) {
            end = to;
            break;
          }
        }
      }
      end = cmark_adapter_trim_end(text, start, end);
      if (child.kind == NodeKind::Math) {
        // The opening line's rest after the dollars is the meta.
        std::size_t line_end = work.lines.content_end(work.lines.line_of(start));
        std::size_t from = start;
        while (from < line_end && text[from] == '$')
          ++from;
        from = cmark_adapter_skip_prefix(text, from, line_end, false);
        std::size_t to = cmark_adapter_trim_end(text, from, line_end);
        if (to > from)
          child.ensure_attributes().meta = std::string(text.substr(from, to - from));
      }
      if (child.kind == NodeKind::FootnoteDefinition) {
        cmark_adapter_footnote_start(work, child);
        end = cmark_adapter_trim_end(text, start, end);
        if (work.known_footnotes != nullptr)
          work.known_footnotes->push_back(start);
      }
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (children[i].kind == NodeKind::Table)
        cmark_adapter_table(work, children, i);
    }
    // A block still without a position is one that cmark-gfm's table
    // reading left inconsistent (a header whose cells the delimiter row
    // does not match); it stands empty where the block before it ended.
    std::size_t previous_end = low;
    for (Node& child : children) {
      if (!child.position)
        cmark_adapter_set_span(child, previous_end, previous_end);
      if (child.position)
        previous_end = std::max(previous_end, child.position->end.offset);
    }
    if (!cmark_adapter_is_container(node.kind))
      continue;

    // cmark moves footnote definitions to the end of the document; each
    // goes back into the block it was written in, in source order.
    if (node.kind == NodeKind::Root) {
      cmark_adapter_sort(children);
      cmark_adapter_rehome_footnotes(root);
    }

    std::vector<Node> found;
    if (node.kind != NodeKind::List) {
      std::size_t begin = node.kind == NodeKind::Root ? 0 : cmark_start(node);
      std::size_t limit = node.kind == NodeKind::Root ? text.size() : cmark_end(node);
      if (node.kind == NodeKind::FootnoteDefinition)
        begin = children.empty() ? limit : cmark_start(children.front());
      std::size_t at = begin;
      bool first = true;
      auto gap = [&](std::size_t gap_end) {
        if (gap_end > at)
          cmark_adapter_read_gap(work, at, std::min(gap_end, limit), frame.quoted,
                                 first && node.kind == NodeKind::ListItem, found);
      };
      for (Node const& child : children) {
        if (!child.position)
          continue;
        gap(child.position->start.offset);
        first = false;
        at = std::max(at, child.position->end.offset);
      }
      gap(limit);
    }
    for (Node& child : children) {
      if (child.kind == NodeKind::Paragraph)
        cmark_adapter_paragraph_head(work, child, frame.quoted, found);
    }
    if (!found.empty()) {
      for (Node& definition : found)
        children.push_back(std::move(definition));
      cmark_adapter_sort(children);
    }

    for (Node& child : children) {
      if (cmark_adapter_is_container(child.kind))
        pending.push_back({&child, frame.quoted || child.kind == NodeKind::Blockquote});
    }
  }
}

// A container's span takes in its children's: cmark may end a quote or an
// item before the closing run of a heading inside it. Children come before
// their parents in the reversed pre-order.
static void cmark_adapter_grow_containers(Node& root) {
  std::vector<Node*> order;
  std::vector<Node*> pending{&root};
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    if (!cmark_adapter_is_container(node->kind))
      continue;
    order.push_back(node);
    for (Node& child : node->children)
      pending.push_back(&child);
  }
  for (auto node = order.rbegin(); node != order.rend(); ++node) {
    Position* position = (*node)->position ? &*(*node)->position : nullptr;
    if (position == nullptr)
      continue;
    for (Node const& child : (*node)->children) {
      if (!child.position)
        continue;
      position->start.offset = std::min(position->start.offset, child.position->start.offset);
      position->end.offset = std::max(position->end.offset, child.position->end.offset);
    }
  }
}

// ---------------------------------------------------------------------------
// [inlines]
//
// cmark's inline positions are wrong across soft breaks, in tables and in
// nested inlines, so they are found again: a cursor walks the block's
// source slice while the inline tree is walked in order, and each node is
// placed where its markup or text shows next.

class CmarkAligner {
 public:
  CmarkAligner(std::string_view text, std::size_t start, std::size_t limit)
      : m_text(text), m_cursor(start), m_limit(limit), m_budget(8 * (limit - start) + 1024) {}

  void align(Node& block);

 private:
  struct Frame {
    Node* node;
    std::size_t index;
    std::size_t start;
    std::size_t opener;  // How many delimiter characters opened it, or the link form.
  };

  // The next occurrence of `what` (or, with `any_of`, of any of its bytes)
  // at or after `from`, within the budget.
  std::size_t search(std::string_view what, std::size_t from, bool any_of);
  std::size_t find(std::string_view what, std::size_t from) { return search(what, from, false); }
  std::size_t find_any(std::string_view set, std::size_t from) { return search(set, from, true); }
  std::size_t skip_gap(std::size_t at) const;
  void align_text(Node& node, std::size_t from);
  // A node whose source is not found: empty, where the cursor stands.
  void empty_at_cursor(Node& node) const { cmark_adapter_set_span(node, m_cursor, m_cursor); }
  // Places a node and moves the cursor past it.
  void place(Node& node, std::size_t start, std::size_t end) {
    cmark_adapter_set_span(node, start, end);
    m_cursor = end;
  }
  void leaf(Node& node);
  Frame open(Node& node);
  void close(Frame const& frame);
  std::size_t link_tail(Node& node, std::size_t open_bracket);

  std::string_view m_text;
  std::size_t m_cursor;
  std::size_t m_limit;
  // Searches past markup stop after this many bytes in all, so text that
  // does not show in its source costs no more than a few passes.
  std::size_t m_budget;
};

static constexpr std::size_t k_link_bracket = 1;
static constexpr std::size_t k_link_angle = 2;
static constexpr std::size_t k_link_literal = 3;

std::size_t CmarkAligner::search(std::string_view what, std::size_t from, bool any_of) {
  if (from >= m_limit || what.empty())
    return std::string_view::npos;
  std::size_t window = std::min(m_limit - from, m_budget);
  std::string_view slice = m_text.substr(from, window);
  std::size_t found = any_of ? slice.find_first_of(what) : slice.find(what);
  if (found == std::string_view::npos) {
    m_budget -= window;
    return found;
  }
  m_budget -= std::min(m_budget, found);
  return from + found;
}

// Past white space and the quote markers that begin continuation lines.
std::size_t CmarkAligner::skip_gap(std::size_t at) const {
  while (at < m_limit) {
    char c = m_text[at];
    if (cmark_adapter_is_white(c)) {
      ++at;
      continue;
    }
    if (c != '>')
      break;
    std::size_t back = at;
    while (back > 0 && (cmark_adapter_is_space(m_text[back - 1]) || m_text[back - 1] == '>'))
      --back;
    if (back != 0 && !cmark_adapter_is_line_end(m_text[back - 1]))
      break;
    ++at;
  }
  return at;
}

// Places a text by its characters: each matches the source at the cursor,
// as an escape, as a character reference, or next after skipped markup.
void CmarkAligner::align_text(Node& node, std::size_t from) {
  std::string_view value = node.value;
  std::size_t c = from;
  std::optional<std::size_t> first;
  std::size_t last = c;
  std::string decoded;
  auto matched = [&](std::size_t at, std::size_t length) {
    if (!first)
      first = at;
    last = at + length;
    c = at + length;
  };
  for (std::size_t t = 0; t < value.size();) {
    std::size_t width = 1;
    auto lead = static_cast<unsigned char>(value[t]);
    if (lead >= 0xF0)
      width = 4;
    else if (lead >= 0xE0)
      width = 3;
    else if (lead >= 0xC0)
      width = 2;
    width = std::min(width, value.size() - t);
    std::string_view ch = value.substr(t, width);
    t += width;
    if (c < m_limit && ch == "\n") {
      std::size_t end = find_any("\r\n", c);
      if (end != std::string_view::npos) {
        std::size_t length = m_text[end] == '\r' && end + 1 < m_limit && m_text[end + 1] == '\n' ? 2 : 1;
        matched(end, length);
      }
      continue;
    }
    if (c < m_limit && m_text[c] == '&') {
      // A reference stands for the character it decodes to; one whose name
      // is not known here stands for whatever character is next, unless
      // that is the "&" itself, as text that only looks like a reference.
      std::size_t length = cmark_adapter_reference(m_text.substr(0, m_limit), c, &decoded);
      std::string_view raw = m_text.substr(c, length);
      bool known = length > 0 && decoded != raw;
      // Text that holds the reference as written (a bare URL) keeps it.
      bool literal = value.substr(t - width).starts_with(raw);
      if (length > 0 && !literal && (known ? std::string_view(decoded).starts_with(ch) : ch != "&")) {
        matched(c, length);
        continue;
      }
    }
    if (c < m_limit && m_text.substr(c, std::min(width, m_limit - c)) == ch) {
      matched(c, width);
      continue;
    }
    if (c + 1 < m_limit && m_text[c] == '\\' && m_text.substr(c + 1, std::min(width, m_limit - c - 1)) == ch) {
      matched(c, width + 1);
      continue;
    }
    // White space that is not at the cursor is indentation that the
    // source leaves out where the text has it; markup never hides it.
    if (ch == " " || ch == "\t")
      continue;
    std::size_t found = find(ch, c);
    if (found != std::string_view::npos)
      matched(found, width);
  }
  std::size_t start = first.value_or(from);
  cmark_adapter_set_span(node, start, std::max(start, last));
  m_cursor = std::max(m_cursor, std::max(start, last));
}

void CmarkAligner::leaf(Node& node) {
  switch (node.kind) {
    case NodeKind::Text:
      align_text(node, m_cursor);
      return;
    case NodeKind::Html: {
      std::size_t open = find("<", m_cursor);
      align_text(node, open == std::string_view::npos ? m_cursor : open);
      return;
    }
    case NodeKind::InlineCode:
    case NodeKind::InlineMath: {
      char fence = node.kind == NodeKind::InlineCode ? '`' : '$';
      std::size_t open = find(std::string_view(&fence, 1), m_cursor);
      if (open == std::string_view::npos) {
        empty_at_cursor(node);
        return;
      }
      std::size_t run = 0;
      while (open + run < m_limit && m_text[open + run] == fence)
        ++run;
      std::size_t at = open + run;
      std::size_t end = m_limit;
      while (at < m_limit) {
        if (m_text[at] != fence) {
          ++at;
          continue;
        }
        std::size_t length = 0;
        while (at + length < m_limit && m_text[at + length] == fence)
          ++length;
        if (length == run) {
          end = at + length;
          break;
        }
        at += length;
      }
      place(node, open, end);
      return;
    }
    case NodeKind::Break: {
      std::size_t end = find_any("\r\n", m_cursor);
      if (end == std::string_view::npos) {
        empty_at_cursor(node);
        return;
      }
      std::size_t start = end;
      while (start > m_cursor && (cmark_adapter_is_space(m_text[start - 1])))
        --start;
      if (start > m_cursor && m_text[start - 1] == '\\')
        --start;
      std::size_t after = cmark_adapter_next_line(m_text.substr(0, m_limit), end, m_limit);
      place(node, start, after);
      return;
    }
    case NodeKind::FootnoteReference: {
      std::size_t open = find("[", m_cursor);
      if (open == std::string_view::npos) {
        empty_at_cursor(node);
        return;
      }
      std::size_t close = find("]", open);
      std::size_t end = close == std::string_view::npos ? m_limit : close + 1;
      cmark_adapter_set_span(node, open, end);
      if (open + 2 <= end - 1 && m_text.substr(open, 2) == "[^") {
        node.ensure_attributes().label = std::string(m_text.substr(open + 2, end - 1 - (open + 2)));
        node.ensure_attributes().identifier = normalize_label(*node.ensure_attributes().label);
      }
      m_cursor = end;
      return;
    }
    default:
      empty_at_cursor(node);
      return;
  }
}

CmarkAligner::Frame CmarkAligner::open(Node& node) {
  std::size_t at = skip_gap(m_cursor);
  switch (node.kind) {
    case NodeKind::Emphasis:
    case NodeKind::Strong: {
      std::size_t found = find_any("*_", m_cursor);
      std::size_t start = found == std::string_view::npos ? at : found;
      std::size_t length = node.kind == NodeKind::Strong ? 2 : 1;
      m_cursor = std::min(start + length, m_limit);
      return {&node, 0, start, length};
    }
    case NodeKind::Delete: {
      std::size_t found = find("~", m_cursor);
      std::size_t start = found == std::string_view::npos ? at : found;
      std::size_t length = 0;
      while (start + length < m_limit && m_text[start + length] == '~' && length < 2)
        ++length;
      m_cursor = start + length;
      return {&node, 0, start, std::max<std::size_t>(length, 1)};
    }
    case NodeKind::Image: {
      std::size_t found = find("![", m_cursor);
      std::size_t start = found == std::string_view::npos ? at : found;
      m_cursor = std::min(start + 2, m_limit);
      return {&node, 0, start, k_link_bracket};
    }
    default: {
      // Links: "[text](...)", "<url>", or a bare URL in the text.
      if (at < m_limit && m_text[at] == '[') {
        m_cursor = at + 1;
        return {&node, 0, at, k_link_bracket};
      }
      if (at < m_limit && m_text[at] == '<') {
        m_cursor = at + 1;
        return {&node, 0, at, k_link_angle};
      }
      m_cursor = at;
      return {&node, 0, at, k_link_literal};
    }
  }
}

// What follows a link's closing bracket: "(destination 'title')", "[label]",
// "[]" or nothing. Sets the reference form's label and returns the end.
std::size_t CmarkAligner::link_tail(Node& node, std::size_t open_bracket) {
  std::size_t close = find("]", m_cursor);
  if (close == std::string_view::npos)
    return m_limit;
  std::size_t at = close + 1;
  if (at < m_limit && m_text[at] == '(') {
    std::size_t i = at + 1;
    int depth = 0;
    char quote = 0;
    while (i < m_limit) {
      char c = m_text[i];
      if (c == '\\' && i + 1 < m_limit) {
        i += 2;
        continue;
      }
      if (quote != 0) {
        if (c == quote)
          quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '<') {
        std::size_t gt = m_text.substr(i, m_limit - i).find('>');
        if (gt != std::string_view::npos)
          i += gt;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')') {
        if (depth == 0)
          return i + 1;
        --depth;
      }
      ++i;
    }
    return m_limit;
  }
  std::string label;
  std::size_t end = at;
  if (at < m_limit && m_text[at] == '[') {
    std::size_t label_close = find("]", at + 1);
    if (label_close != std::string_view::npos) {
      label = std::string(m_text.substr(at + 1, label_close - at - 1));
      end = label_close + 1;
    }
  }
  if (label.empty())
    label = std::string(m_text.substr(open_bracket + 1, close - open_bracket - 1));
  if (node.kind == NodeKind::Link) {
    node.kind = NodeKind::LinkReference;
    node.ensure_attributes().identifier = normalize_label(label);
    node.ensure_attributes().label = std::move(label);
  }
  return end;
}

static void cmark_adapter_plain_text(Node const& node, std::string& out) {
  std::vector<Node const*> pending{&node};
  while (!pending.empty()) {
    Node const* current = pending.back();
    pending.pop_back();
    if (current->kind == NodeKind::Text || current->kind == NodeKind::InlineCode ||
        current->kind == NodeKind::InlineMath)
      out += current->value;
    for (auto child = current->children.rbegin(); child != current->children.rend(); ++child)
      pending.push_back(&*child);
  }
}

void CmarkAligner::close(Frame const& frame) {
  Node& node = *frame.node;
  std::size_t end = m_cursor;
  switch (node.kind) {
    case NodeKind::Emphasis:
    case NodeKind::Strong:
    case NodeKind::Delete: {
      std::size_t found = find_any(node.kind == NodeKind::Delete ? "~" : "*_", m_cursor);
      end = found == std::string_view::npos ? m_cursor : std::min(found + frame.opener, m_limit);
      break;
    }
    case NodeKind::Image:
      end = link_tail(node, frame.start + 1);
      cmark_adapter_plain_text(node, node.ensure_attributes().alt);
      node.children.clear();
      break;
    default:
      if (frame.opener == k_link_bracket) {
        end = link_tail(node, frame.start);
      } else if (frame.opener == k_link_angle) {
        std::size_t found = find(">", m_cursor);
        end = found == std::string_view::npos ? m_cursor : found + 1;
      }
      break;
  }
  cmark_adapter_set_span(node, frame.start, end);
  m_cursor = std::max(m_cursor, end);
}

void CmarkAligner::align(Node& block) {
  std::vector<Frame> frames{{&block, 0, m_cursor, 0}};
  while (!frames.empty()) {
    Frame& top = frames.back();
    if (top.index >= top.node->children.size()) {
      Frame done = top;
      frames.pop_back();
      if (!frames.empty())
        close(done);
      continue;
    }
    Node& child = top.node->children[top.index++];
    switch (child.kind) {
      case NodeKind::Emphasis:
      case NodeKind::Strong:
      case NodeKind::Delete:
      case NodeKind::Link:
      case NodeKind::LinkReference:
      case NodeKind::Image:
        frames.push_back(open(child));
        break;
      default:
        leaf(child);
        break;
    }
  }
}

// Aligns the inline content of every paragraph, heading and table cell.
static void cmark_adapter_fix_inlines(CmarkWork const& work, Node& root) {
  std::string_view text = work.text;
  std::vector<Node*> pending{&root};
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    bool inline_block =
        node->kind == NodeKind::Paragraph || node->kind == NodeKind::Heading || node->kind == NodeKind::TableCell;
    if (!inline_block) {
      for (Node& child : node->children)
        pending.push_back(&child);
      continue;
    }
    if (!node->position)
      continue;
    std::size_t start = node->position->start.offset;
    std::size_t limit = node->position->end.offset;
    if (node->kind == NodeKind::Heading && start < limit && text[start] == '#') {
      while (start < limit && text[start] == '#')
        ++start;
      while (start < limit && cmark_adapter_is_space(text[start]))
        ++start;
    }
    CmarkAligner(text, start, limit).align(*node);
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

static Node cmark_adapter_parse_work(CmarkWork const& outer, std::string_view text, bool read_dropped_footnotes) {
  CmarkLines lines(text);
  std::vector<std::size_t> known_footnotes;
  CmarkWork work{text, lines, outer.options, read_dropped_footnotes, &known_footnotes};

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
    ++g_cmark_parse_count;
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
  if (options.mdx)
    return base::failure(std::string(k_mdx_unsupported));
  std::call_once(g_cmark_once, cmark_adapter_register);

  CmarkSource source(text);
  std::string_view working = source.text();
  CmarkLines lines(working);
  CmarkWork outer{working, lines, options, true};

  std::optional<std::pair<Node, std::size_t>> front;
  if (options.frontmatter)
    front = cmark_adapter_front_matter(working);
  std::size_t body = front ? front->second : 0;
  Node root = cmark_adapter_parse_work(outer, working.substr(body), true);
  if (body > 0) {
    cmark_adapter_shift(root, body);
    root.children.insert(root.children.begin(), std::move(front->first));
  }
  cmark_adapter_set_span(root, 0, working.size());
  cmark_adapter_points(source, text, root);
  return root;
}

}  // namespace fendrel_base::text::format::cmark

// The block fixes of the markdown adapter: block positions cmark gets
// wrong, the link reference definitions and footnote definitions it takes
// out of its tree, tables, and the spans of containers.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fendrel_base/text/format/cmark_internal.h"
#include "fendrel_base/text/format/entities.h"

namespace fendrel_base::text::format::cmark {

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

std::size_t cmark_adapter_reference(std::string_view text, std::size_t at, std::string* decoded) {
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
  // As cmark-gfm reads them: up to eight digits, or a name of a letter and
  // up to 31 letters and digits.
  std::size_t const longest = numeric ? 8 : 32;
  std::size_t digits = i;
  std::uint32_t code = 0;
  while (i < text.size() && i - digits < longest) {
    auto c = static_cast<unsigned char>(text[i]);
    bool ok = numeric ? (hex ? std::isxdigit(c) != 0 : (c >= '0' && c <= '9'))
                      : (i == digits ? std::isalpha(c) != 0 : std::isalnum(c) != 0);
    if (!ok)
      break;
    if (numeric) {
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
    } else if (std::optional<std::string_view> named = entities::lookup(text.substr(digits, i + 1 - digits))) {
      decoded->assign(*named);
    } else {
      // Not a name the HTML standard knows: the text as written.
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


void cmark_adapter_shift(Node& node, std::size_t by) {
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

// Past a list item's marker ("-", "+", "*" or digits and "." or ")") and,
// for a task item, its "[ ]" or "[x]": where the item's first line starts
// its content.
static std::size_t cmark_adapter_skip_item_marker(std::string_view text, std::size_t at, std::size_t limit,
                                                  bool task) {
  while (at < limit && std::isdigit(static_cast<unsigned char>(text[at])))
    ++at;
  if (at < limit && (text[at] == '-' || text[at] == '+' || text[at] == '*' || text[at] == '.' || text[at] == ')'))
    ++at;
  at = cmark_adapter_skip_prefix(text, at, limit, false);
  if (task && at + 3 <= limit && text[at] == '[' && text[at + 2] == ']' &&
      (text[at + 1] == ' ' || text[at + 1] == 'x' || text[at + 1] == 'X'))
    at = cmark_adapter_skip_prefix(text, at + 3, limit, false);
  return at;
}

// Reads the definitions over [start, limit) line by line: those that cmark
// took out of the tree. Footnote definitions read here are those cmark
// dropped because nothing refers to them; their content is parsed on its
// own. `item` is the list item whose first line the gap starts on, if any.
static void cmark_adapter_read_gap(CmarkWork const& work, std::size_t start, std::size_t limit, bool quoted,
                                   Node const* item, std::vector<Node>& found) {
  std::string_view text = work.text;
  std::size_t line = start;
  bool first = true;
  while (line < limit) {
    std::size_t at = cmark_adapter_skip_prefix(text, line, limit, quoted);
    if (first && item != nullptr)
      at = cmark_adapter_skip_item_marker(text, at, limit, item->checked.has_value());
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
    if (work.dropped_footnotes != nullptr)
      work.dropped_footnotes->push_back(read->label);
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
void cmark_adapter_fix_blocks(CmarkWork const& work, Node& root) {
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
                                 first && node.kind == NodeKind::ListItem ? &node : nullptr, found);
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
void cmark_adapter_grow_containers(Node& root) {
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

}  // namespace fendrel_base::text::format::cmark

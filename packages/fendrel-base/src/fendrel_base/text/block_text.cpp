// The text of whole blocks for copying: all of it, the selected part, and the
// selected part as markdown; and the selection queries that walk a block's
// children, cells and code.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "fendrel_base/text/block_render.h"
#include "fendrel_base/text/document.h"
#include "fendrel_base/text/node_text.h"

namespace fendrel_base::text {

namespace {

// Appends `piece` and one line feed; an empty piece adds nothing.
void block_text_append(std::string& out, std::string_view piece) {
  if (piece.empty())
    return;
  out += piece;
  out += '\n';
}

// Only line feeds go: "a\n\n" becomes "a", text made of nothing but line feeds becomes empty, and
// a trailing "\r" stops the loop.
void block_text_strip_line_feeds(std::string& text) {
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
}

// Every line of the children's markdown behind a quote marker: "> line", or
// ">" alone for an empty line.
std::string block_text_quote_source(std::string source) {
  // Blocks end their text with line feeds of their own; left in place, they would come out as
  // extra ">" lines at the end of the quote.
  block_text_strip_line_feeds(source);
  if (source.empty())
    return source;
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t line_feed = source.find('\n', at);
    std::string_view line =
        std::string_view(source).substr(at, line_feed == std::string::npos ? std::string::npos : line_feed - at);
    // For "\r\n" input the "\r" goes with the line feed it belongs to, so a line holding only "\r"
    // counts as empty. A last line without a line feed keeps its "\r".
    if (line_feed != std::string::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    // `at` is 0 only on the first pass, so the separator also comes out right when the first line
    // is empty.
    if (at > 0)
      out += '\n';
    // A bare ">" keeps paragraphs in one quote: "a\n\nb" becomes "> a\n>\n> b".
    if (line.empty()) {
      out += '>';
    } else {
      out += "> ";
      out += line;
    }
    if (line_feed == std::string::npos)
      break;
    at = line_feed + 1;
  }
  return out;
}

// The selected code inside a fence of three backticks, with the language, if there is one, right
// after the opening fence. Emptiness is tested before the line feeds are stripped, so a selection
// of line feeds alone still gives a fence around one empty line.
std::string block_text_code_source(const CodeBlock& code) {
  std::string selected = code.selected_text();
  if (selected.empty())
    return selected;
  block_text_strip_line_feeds(selected);
  std::string out = "```";
  if (code.language)
    out += code.language->view();
  out += '\n';
  out += selected;
  out += "\n```";
  return out;
}

// A paragraph's whole text, its inline pieces appended one by one.
void block_text_paragraph_all(std::string& out, const Paragraph& paragraph) {
  for (const InlineNode& node : paragraph.inlines)
    out += node.text.view();
}

// Runs `write`, then ends what it wrote with one line feed; nothing written
// adds nothing.
template <class Write>
void block_text_line(std::string& out, Write&& write) {
  // Comparing sizes lets `write` append straight to `out`, with no string of its own to test for
  // emptiness.
  const std::size_t before = out.size();
  write();
  if (out.size() > before)
    out += '\n';
}

// Rows of cells joined by spaces, each row ending in a line feed; rows
// without cells give nothing, cells without text still give their space.
void block_text_table_plain(std::string& out, const Table& table, TextKind kind) {
  for (const TableRow& row : table.rows) {
    if (row.cells.empty())
      continue;
    // The space goes in before each cell but the first, whether or not the cells have text: "a",
    // "" and "c" give "a  c" with two spaces.
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
      if (i > 0)
        out += ' ';
      const Paragraph& cell = row.cells[i].content;
      if (kind == TextKind::All)
        block_text_paragraph_all(out, cell);
      else
        out += cell.selected_text();
    }
    out += '\n';
  }
}

// A cell's selected markdown on one line, trimmed.
std::string block_text_cell_source(const TableCell& cell) {
  // A table row in markdown is a single line, so a line feed inside a cell would cut the row in
  // two.
  std::string source = cell.content.selected_source();
  for (char& c : source) {
    if (c == '\n')
      c = ' ';
  }
  return std::string(base::unicode::trim(source));
}

// The whole table as markdown made of the cells' selected markdown, when any
// cell holds some; nothing otherwise.
std::string block_text_table_source(const Table& table) {
  // The cells are gathered before anything is written, since one selected cell decides whether the
  // table is written at all. Unselected cells stay as empty strings and hold their column: a row
  // with only its second cell "b" selected becomes "|  | b |".
  std::vector<std::vector<std::string>> rows;
  rows.reserve(table.rows.size());
  bool any = false;
  for (const TableRow& row : table.rows) {
    std::vector<std::string>& cells = rows.emplace_back();
    cells.reserve(row.cells.size());
    for (const TableCell& cell : row.cells) {
      cells.push_back(block_text_cell_source(cell));
      any = any || !cells.back().empty();
    }
  }
  // Past this point there is at least one row, because `any` is set only by a cell, so
  // `rows.front()` is valid below.
  if (!any)
    return {};
  // Writes no line feed; the code below puts one between rows, and the caller's
  // `block_text_append` ends the last.
  auto write_row = [](const std::vector<std::string>& cells, std::string& out) {
    out += "| ";
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0)
        out += " | ";
      out += cells[i];
    }
    out += " |";
  };
  std::string out;
  write_row(rows.front(), out);
  out += "\n| ";
  // The first row serves as the header, and the delimiter row takes its number of columns from it,
  // as markdown tables require.
  for (std::size_t i = 0; i < rows.front().size(); ++i) {
    if (i > 0)
      out += " | ";
    out += table_alignment_marker(table.alignments, i);
  }
  out += " |";
  for (std::size_t i = 1; i < rows.size(); ++i) {
    out += '\n';
    write_row(rows[i], out);
  }
  return out;
}

void block_text_paragraph(std::string& out, const Paragraph& paragraph, TextKind kind) {
  switch (kind) {
    case TextKind::All:
      block_text_paragraph_all(out, paragraph);
      return;
    case TextKind::Selected:
      out += paragraph.selected_text();
      return;
    case TextKind::SelectedSource:
      out += paragraph.selected_source();
      return;
  }
  // Each case returns, so getting here is undefined behaviour: a new `TextKind` needs its own case
  // above.
  std::unreachable();
}

}  // namespace

// For callers that must rework the children's text as a whole, as the quote markers do; the others
// append to the shared string.
std::string BlockNode::children_text(const std::vector<BlockNode>& children, TextKind kind) {
  std::string out;
  append_children_text(out, children, kind);
  return out;
}

void BlockNode::append_children_text(std::string& out, const std::vector<BlockNode>& children, TextKind kind) {
  for (const BlockNode& child : children)
    child.append_text_by_kind(out, kind);
}

std::string BlockNode::text_by_kind(TextKind kind) const {
  std::string out;
  append_text_by_kind(out, kind);
  return out;
}

// The parameter `kind` hides the member function, hence `this->kind()`. Each case dereferences
// `get_if` unchecked, relying on the kind matching the type held.
void BlockNode::append_text_by_kind(std::string& out, TextKind kind) const {
  switch (this->kind()) {
    case Kind::Group:
      // The children end their own lines and the group adds one more, so paragraphs "a" and "b"
      // give "a\nb\n\n", with a blank line after the group.
      block_text_line(out, [&] { append_children_text(out, get_if<Group>()->children, kind); });
      break;
    case Kind::Paragraph:
      block_text_line(out, [&] { block_text_paragraph(out, *get_if<Paragraph>(), kind); });
      break;
    case Kind::Heading: {
      const Heading& heading = *get_if<Heading>();
      if (kind != TextKind::SelectedSource) {
        block_text_line(out, [&] { block_text_paragraph(out, heading.content, kind); });
        break;
      }
      std::string text = heading.content.selected_source();
      // The marker is added only to selected text, or an unselected heading would still copy its
      // "#" signs. Level 2 with "Title" gives "## Title".
      if (!text.empty())
        text.insert(0, std::string(heading.level, '#') + ' ');
      block_text_append(out, text);
      break;
    }
    case Kind::Blockquote: {
      const std::vector<BlockNode>& children = get_if<Blockquote>()->children;
      if (kind == TextKind::SelectedSource)
        block_text_append(out, block_text_quote_source(children_text(children, kind)));
      else
        block_text_line(out, [&] { append_children_text(out, children, kind); });
      break;
    }
    case Kind::List: {
      const List& list = *get_if<List>();
      if (kind == TextKind::SelectedSource)
        out += list_selected_source(list.children, list.ordered, list.start, "");
      else
        append_children_text(out, list.children, kind);
      break;
    }
    case Kind::ListItem:
      append_children_text(out, get_if<ListItem>()->children, kind);
      break;
    case Kind::CodeBlock: {
      const CodeBlock& code = *get_if<CodeBlock>();
      switch (kind) {
        case TextKind::All:
          // The line feed is added even when the code already ends in one: "a\n" comes out as
          // "a\n\n".
          block_text_append(out, code.code().view());
          break;
        case TextKind::Selected:
          block_text_append(out, code.selected_text());
          break;
        case TextKind::SelectedSource:
          block_text_append(out, block_text_code_source(code));
          break;
      }
      break;
    }
    case Kind::Custom:
      // Custom blocks take part only in a copy of the whole text; both selected forms pass over
      // them.
      if (kind == TextKind::All)
        block_text_append(out, get_if<MarkdownNode>()->text.view());
      break;
    case Kind::Table: {
      const Table& table = *get_if<Table>();
      if (kind == TextKind::SelectedSource)
        block_text_append(out, block_text_table_source(table));
      else
        block_text_line(out, [&] { block_text_table_plain(out, table, kind); });
      break;
    }
    case Kind::Break:
    case Kind::ThematicBreak:
    case Kind::Definition:
    case Kind::Unsupported:
      break;
  }
}

bool BlockNode::has_selection() const {
  if (const std::vector<BlockNode>* children = this->children()) {
    for (const BlockNode& child : *children) {
      if (child.has_selection())
        return true;
    }
    // A block with children is judged by them alone, so the leaf checks below are not reached.
    return false;
  }
  if (const auto* paragraph = get_if<Paragraph>())
    return paragraph->has_selection();
  if (const auto* heading = get_if<Heading>())
    return heading->content.has_selection();
  // Code keeps its selection in its inline state, behind a lock held only for this one expression.
  if (const auto* code = get_if<CodeBlock>())
    return code->state->lock()->selection.has_value();
  if (const auto* table = get_if<Table>()) {
    for (const TableRow& row : table->rows) {
      for (const TableCell& cell : row.cells) {
        if (cell.content.has_selection())
          return true;
      }
    }
  }
  return false;
}

// Works on a const block because the selection sits in state the block points to. It has to reach
// the same kinds as `has_selection`, or that would go on reporting a selection after a clear.
// Unlike that query it cannot stop at the first match, since a selection may span several blocks.
void BlockNode::clear_selection() const {
  if (const std::vector<BlockNode>* children = this->children()) {
    for (const BlockNode& child : *children)
      child.clear_selection();
  } else if (const auto* paragraph = get_if<Paragraph>()) {
    paragraph->clear_selection();
  } else if (const auto* heading = get_if<Heading>()) {
    heading->content.clear_selection();
  } else if (const auto* code = get_if<CodeBlock>()) {
    code->state->lock()->selection.reset();
  } else if (const auto* table = get_if<Table>()) {
    for (const TableRow& row : table->rows) {
      for (const TableCell& cell : row.cells)
        cell.content.clear_selection();
    }
  }
}

}  // namespace fendrel_base::text

/*
 * Turns a document into text that tests can compare as one string. The public functions each hand
 * an output string down a chain of helpers that append to it, so text comes out in the order of
 * the calls and nothing is buffered except the parts of a mark. Blocks recurse through their
 * children with a growing depth, while paragraphs, headings and table cells share one path for
 * their inline nodes. The helpers for blocks end their own lines; those for inline content never
 * add a line break, so the caller decides what follows.
 */
#include "text/document_dump.h"

#include <fmt/format.h>

namespace fendrel_base::text::testing {

namespace {

// Quotes and backslashes get a backslash and control bytes become escapes, so a value cannot break
// the one-line-per-block layout. Bytes from 0x80 up pass through unchanged, which leaves UTF-8
// text readable.
void dump_quoted(std::string_view text, std::string& out) {
  out += '"';
  for (char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test for
    // values below 0x20; the unsigned copy prevents that.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      out += fmt::format("\\x{:02x}", byte);
    } else {
      out += c;
    }
  }
  out += '"';
}

// A fraction is written as a percentage, so 0.5 gives 50%; an absolute length keeps its amount and
// takes the suffix of its unit.
std::string dump_length(const fendrel::DefiniteLength& length) {
  if (length.kind() == fendrel::DefiniteLength::Kind::Fraction)
    return fmt::format("{}%", length.fraction() * 100);
  const fendrel::AbsoluteLength absolute = length.absolute();
  return fmt::format("{}{}", absolute.amount(),
                     absolute.kind() == fendrel::AbsoluteLength::Kind::Pixels ? "px" : "rem");
}

// Collects the parts first and then wraps them in braces. The order of the tests below fixes the
// order in the output, so moving one changes the expected text of tests with several marks.
void dump_mark(const TextMark& mark, std::string& out) {
  if (mark.is_plain())
    return;
  std::string parts;
  // Puts a space before each part but the first, so a mark with a single part gives {b} without
  // padding.
  auto add = [&](std::string_view part) {
    if (!parts.empty())
      parts += ' ';
    parts += part;
  };
  if (mark.bold)
    add("b");
  if (mark.italic)
    add("i");
  if (mark.strikethrough)
    add("s");
  if (mark.underline)
    add("u");
  if (mark.code)
    add("code");
  if (mark.background)
    add(fmt::format("bg={},{},{},{}", mark.background->h, mark.background->s, mark.background->l, mark.background->a));
  if (mark.link) {
    add(fmt::format("link={}", mark.link->url.view()));
    if (mark.link->identifier)
      add(fmt::format("ref={}", mark.link->identifier->view()));
    // The title is quoted into a string of its own because add takes a finished part; the URL and
    // the identifier are written raw.
    if (mark.link->title) {
      std::string title = "title=";
      dump_quoted(mark.link->title->view(), title);
      add(title);
    }
  }
  out += '{';
  out += parts;
  out += '}';
}

// Walks the marked ranges in their stored order and fills the gaps between them with unmarked
// runs. For "ab cd" with marks on 0..2 and 3..5, the cursor goes to 2, the gap 2..3 is written as
// " ", then "cd" follows and the cursor ends at 5.
void dump_text_node(const InlineNode& node, std::string& out) {
  const std::string_view text = node.text.view();
  std::size_t cursor = 0;
  bool first = true;
  auto run = [&](std::size_t start, std::size_t end, const TextMark* mark) {
    if (!first)
      out += '+';
    first = false;
    dump_quoted(text.substr(start, end - start), out);
    if (mark)
      dump_mark(*mark, out);
  };
  for (const MarkedRange& marked : node.marks) {
    // Both ends are clamped to the text, since substr throws when its start lies past the end.
    const std::size_t start = std::min(marked.range.start, text.size());
    const std::size_t end = std::min(marked.range.end, text.size());
    if (cursor < start)
      run(cursor, start, nullptr);
    // Taking the larger of the two keeps the length from wrapping below zero when a range ends
    // before it starts; such a range gives an empty run.
    run(start, std::max(start, end), &marked.mark);
    cursor = std::max(cursor, end);
  }
  // Writes the unmarked tail. The test of first covers a node with neither text nor marks, which
  // still shows as "" instead of vanishing.
  if (cursor < text.size() || first)
    run(cursor, text.size(), nullptr);
}

void dump_image(const ImageNode& image, std::string& out) {
  out += "[img src=";
  out += image.url.view();
  if (image.alt) {
    out += " alt=";
    dump_quoted(image.alt->view(), out);
  }
  if (image.title) {
    out += " title=";
    dump_quoted(image.title->view(), out);
  }
  if (image.width)
    out += " w=" + dump_length(*image.width);
  if (image.height)
    out += " h=" + dump_length(*image.height);
  if (image.link) {
    out += " link=";
    out += image.link->url.view();
  }
  out += ']';
}

void dump_inline_nodes(const Paragraph& paragraph, std::string& out) {
  bool first = true;
  for (const InlineNode& node : paragraph.inlines) {
    if (!first)
      out += ' ';
    first = false;
    // A custom node is written from its kind and text alone; the continue skips the text and image
    // output below, so its text does not appear twice.
    if (node.custom) {
      out += "[custom ";
      out += node.custom->kind.view();
      // The selection flag is shared state behind a lock, so the dump shows its value at the
      // moment of the call.
      if (*node.selected->lock())
        out += " selected";
      out += ' ';
      dump_quoted(node.text.view(), out);
      out += ']';
      continue;
    }
    // A node that holds just an image writes no empty string before it, while a node with neither
    // text nor image still gives "".
    if (!node.text.empty() || !node.image)
      dump_text_node(node, out);
    if (node.image) {
      if (!node.text.empty())
        out += ' ';
      dump_image(*node.image, out);
    }
  }
}

void dump_span(const std::optional<Span>& span, std::string& out) {
  if (span)
    out += fmt::format(" @{}..{}", span->start, span->end);
}

// Declared ahead because blocks and their children call each other.
void dump_block(const BlockNode& block, int depth, std::string& out);

void dump_children(const std::vector<BlockNode>& children, int depth, std::string& out) {
  for (const BlockNode& child : children)
    dump_block(child, depth, out);
}

std::string_view dump_alignment(TableAlignment alignment) {
  switch (alignment) {
    case TableAlignment::Left:
      return "left";
    case TableAlignment::Center:
      return "center";
    case TableAlignment::Right:
      return "right";
  }
  // Reached only by a value outside the three enumerators, which then shows up in the dump as a
  // question mark.
  return "?";
}

// Writes the indent and the kind name, then lets the visitor add what belongs to the block's type.
// Each branch must end with a line break, or the next block would continue on the same line.
void dump_block(const BlockNode& block, int depth, std::string& out) {
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += block_kind_name(block.kind());
  std::visit(
      [&](const auto& node) {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, BlockNode::Group> || std::is_same_v<T, BlockNode::Blockquote>) {
          dump_span(node.span, out);
          out += '\n';
          dump_children(node.children, depth + 1, out);
        } else if constexpr (std::is_same_v<T, Paragraph>) {
          dump_span(node.span, out);
          out += ": ";
          dump_inline_nodes(node, out);
          out += '\n';
        } else if constexpr (std::is_same_v<T, BlockNode::Heading>) {
          out += fmt::format(" {}", node.level);
          dump_span(node.span, out);
          out += ": ";
          dump_inline_nodes(node.content, out);
          out += '\n';
        } else if constexpr (std::is_same_v<T, BlockNode::List>) {
          if (node.ordered)
            out += " ordered";
          if (node.start)
            out += fmt::format(" start={}", *node.start);
          dump_span(node.span, out);
          out += '\n';
          dump_children(node.children, depth + 1, out);
        } else if constexpr (std::is_same_v<T, BlockNode::ListItem>) {
          // checked has three states: true, false, and absent for an item that is no task, which
          // adds no word at all.
          if (node.checked)
            out += *node.checked ? " checked" : " unchecked";
          if (node.spread)
            out += " spread";
          dump_span(node.span, out);
          out += '\n';
          dump_children(node.children, depth + 1, out);
        } else if constexpr (std::is_same_v<T, CodeBlock>) {
          if (node.language)
            out += fmt::format(" lang={}", node.language->view());
          dump_span(node.span, out);
          out += ": ";
          dump_quoted(node.code().view(), out);
          out += '\n';
        } else if constexpr (std::is_same_v<T, MarkdownNode>) {
          out += ' ';
          out += node.kind.view();
          dump_span(node.range, out);
          out += ": ";
          dump_quoted(node.text.view(), out);
          out += '\n';
        } else if constexpr (std::is_same_v<T, Table>) {
          if (!node.alignments.empty()) {
            out += " align=";
            for (std::size_t i = 0; i < node.alignments.size(); ++i) {
              if (i > 0)
                out += ',';
              out += dump_alignment(node.alignments[i]);
            }
          }
          dump_span(node.span, out);
          out += '\n';
          for (const TableRow& row : node.rows) {
            // Rows and cells are not blocks, so their indents are written here by hand: for a
            // table at depth 0, rows get two spaces and cells four.
            out.append(static_cast<std::size_t>(depth + 1) * 2, ' ');
            out += "row\n";
            for (const TableCell& cell : row.cells) {
              out.append(static_cast<std::size_t>(depth + 2) * 2, ' ');
              out += "cell";
              if (cell.width)
                out += " width=" + dump_length(*cell.width);
              out += ": ";
              dump_inline_nodes(cell.content, out);
              out += '\n';
            }
          }
        } else if constexpr (std::is_same_v<T, BlockNode::Break>) {
          if (node.html)
            out += " html";
          dump_span(node.span, out);
          out += '\n';
        } else if constexpr (std::is_same_v<T, BlockNode::ThematicBreak>) {
          dump_span(node.span, out);
          out += '\n';
        } else if constexpr (std::is_same_v<T, BlockNode::Definition>) {
          out += fmt::format(" {} {}", node.identifier.view(), node.url.view());
          if (node.title) {
            out += ' ';
            dump_quoted(node.title->view(), out);
          }
          dump_span(node.span, out);
          out += '\n';
        } else {
          out += '\n';
        }
      },
      block.value());
}

}  // namespace

std::string dump_blocks(std::span<const BlockNode> blocks) {
  std::string out;
  for (const BlockNode& block : blocks)
    dump_block(block, 0, out);
  return out;
}

// A document without a block list gives the same empty string as one whose list is empty.
std::string dump_document(const ParsedDocument& document) {
  return document.blocks ? dump_blocks(*document.blocks) : std::string();
}

std::string dump_inlines(const Paragraph& paragraph) {
  std::string out;
  dump_inline_nodes(paragraph, out);
  return out;
}

}  // namespace fendrel_base::text::testing

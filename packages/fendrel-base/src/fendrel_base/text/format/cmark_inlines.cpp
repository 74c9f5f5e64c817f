// The inline aligner of the markdown adapter. cmark's inline positions are
// wrong across soft breaks, in tables and in nested inlines, so they are
// found again in the source.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "fendrel_base/text/format/cmark_internal.h"

namespace fendrel_base::text::format::cmark {

// A cursor walks the block's source slice while the inline tree is walked
// in order, and each node is placed where its markup or text shows next.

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

// The plain text of an image's description; an image inside it, closed
// before it, lends its alt.
static void cmark_adapter_plain_text(Node const& node, std::string& out) {
  std::vector<Node const*> pending{&node};
  while (!pending.empty()) {
    Node const* current = pending.back();
    pending.pop_back();
    if (current->kind == NodeKind::Text || current->kind == NodeKind::InlineCode ||
        current->kind == NodeKind::InlineMath)
      out += current->value;
    else if (current != &node && current->kind == NodeKind::Image)
      out += current->attributes().alt;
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
void cmark_adapter_fix_inlines(CmarkWork const& work, Node& root) {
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

}  // namespace fendrel_base::text::format::cmark

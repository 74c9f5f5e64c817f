// MDX over cmark-gfm. cmark-gfm's block parser starts HTML blocks before it
// asks any extension, and it has no switch for raw HTML, so JSX and
// expressions cannot be taught to it as a syntax extension. Instead a pass
// of our own reads them first and hands cmark a masked copy of the text of
// the same length: lines that hold only JSX tags or a braced expression
// become blank, a JSX tag inside a line becomes a plain tag that cmark reads
// as inline HTML, and an expression inside a line becomes a code span. A
// second pass over the tree puts the constructs back where they were read,
// so every position still counts bytes of the caller's text.
#include <algorithm>
#include <optional>
#include <utility>

#include "fendrel_base/text/format/cmark_internal.h"

namespace fendrel_base::text::format::cmark {

namespace {

bool mdx_name_start(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
}
bool mdx_name_char(char c) { return mdx_name_start(c) || (c >= '0' && c <= '9') || c == '-'; }

std::size_t mdx_skip_white(std::string_view text, std::size_t at, std::size_t limit) {
  while (at < limit && cmark_adapter_is_white(text[at]))
    ++at;
  return at;
}

// Whether the line ending at `line_end` starting from `at` holds a blank
// line (an empty line or one of white space) before `limit`.
bool mdx_crosses_blank_line(std::string_view text, std::size_t from, std::size_t to) {
  bool line_blank = false;
  for (std::size_t i = from; i < to; ++i) {
    if (cmark_adapter_is_line_end(text[i])) {
      if (line_blank)
        return true;
      if (text[i] == '\r' && i + 1 < to && text[i + 1] == '\n')
        ++i;
      line_blank = true;
    } else if (!cmark_adapter_is_space(text[i])) {
      line_blank = false;
    }
  }
  return false;
}

// The offset after the `}` that closes the `{` at `at`, skipping quoted
// strings; nothing when it does not close before `limit`.
std::optional<std::size_t> mdx_match_brace(std::string_view text, std::size_t at, std::size_t limit) {
  std::size_t depth = 0;
  for (std::size_t i = at; i < limit; ++i) {
    const char c = text[i];
    if (c == '"' || c == '\'' || c == '`') {
      for (++i; i < limit && text[i] != c; ++i) {
        if (text[i] == '\\')
          ++i;
      }
      if (i >= limit)
        return std::nullopt;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (--depth == 0)
        return i + 1;
    }
  }
  return std::nullopt;
}

// The name at `at`: parts joined by "." or ":"; its end, or `at` when there
// is none.
std::size_t mdx_scan_name(std::string_view text, std::size_t at, std::size_t limit) {
  std::size_t i = at;
  if (i >= limit || !mdx_name_start(text[i]))
    return at;
  for (;;) {
    while (i < limit && mdx_name_char(text[i]))
      ++i;
    if (i + 1 < limit && (text[i] == '.' || text[i] == ':') && mdx_name_start(text[i + 1])) {
      ++i;
      continue;
    }
    return i;
  }
}

// The JSX tag at `at` (a "<"), read before `limit`.
std::optional<MdxTag> mdx_scan_tag(std::string_view text, std::size_t at, std::size_t limit) {
  MdxTag tag;
  tag.start = at;
  std::size_t i = at + 1;
  if (i < limit && text[i] == '/') {
    tag.form = MdxTag::Form::Close;
    ++i;
  }
  const std::size_t name_end = mdx_scan_name(text, i, limit);
  tag.name = std::string(text.substr(i, name_end - i));
  i = name_end;
  if (tag.name.empty()) {
    // A fragment: "<>" or "</>".
    if (i < limit && text[i] == '>') {
      tag.end = i + 1;
      return tag;
    }
    return std::nullopt;
  }
  if (tag.form == MdxTag::Form::Close) {
    i = mdx_skip_white(text, i, limit);
    if (i < limit && text[i] == '>') {
      tag.end = i + 1;
      return tag;
    }
    return std::nullopt;
  }
  for (;;) {
    const std::size_t before = i;
    i = mdx_skip_white(text, i, limit);
    if (i >= limit)
      return std::nullopt;
    if (text[i] == '>') {
      tag.end = i + 1;
      return tag;
    }
    if (text[i] == '/') {
      if (i + 1 < limit && text[i + 1] == '>') {
        tag.form = MdxTag::Form::SelfClosing;
        tag.end = i + 2;
        return tag;
      }
      return std::nullopt;
    }
    // Attributes stand apart from the name and from each other.
    if (i == before)
      return std::nullopt;
    if (text[i] == '{') {
      std::optional<std::size_t> spread = mdx_match_brace(text, i, limit);
      if (!spread)
        return std::nullopt;
      i = *spread;
      continue;
    }
    if (!mdx_name_start(text[i]) && text[i] != ':')
      return std::nullopt;
    while (i < limit && (mdx_name_char(text[i]) || text[i] == ':' || text[i] == '.'))
      ++i;
    const std::size_t after_name = mdx_skip_white(text, i, limit);
    if (after_name >= limit || text[after_name] != '=')
      continue;
    i = mdx_skip_white(text, after_name + 1, limit);
    if (i >= limit)
      return std::nullopt;
    if (text[i] == '"' || text[i] == '\'') {
      const std::size_t close = text.find(text[i], i + 1);
      if (close == std::string_view::npos || close >= limit)
        return std::nullopt;
      i = close + 1;
    } else if (text[i] == '{') {
      std::optional<std::size_t> value = mdx_match_brace(text, i, limit);
      if (!value)
        return std::nullopt;
      i = *value;
    } else {
      return std::nullopt;
    }
  }
}

// A tag as cmark reads inline HTML, of the same length: the name made of
// "z" and dashes (never one of the names that start an HTML block), the
// attributes blank.
void mdx_mask_tag(std::string& masked, MdxTag const& tag) {
  std::size_t i = tag.start;
  masked[i++] = '<';
  if (tag.form == MdxTag::Form::Close)
    masked[i++] = '/';
  for (std::size_t n = 0; n < tag.name.size(); ++n)
    masked[i++] = n == 0 ? 'z' : '-';
  const std::size_t tail = tag.form == MdxTag::Form::SelfClosing ? 2 : 1;
  while (i + tail < tag.end)
    masked[i++] = ' ';
  if (tag.form == MdxTag::Form::SelfClosing)
    masked[i++] = '/';
  masked[i] = '>';
}

void mdx_blank(std::string& masked, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (!cmark_adapter_is_line_end(masked[i]))
      masked[i] = ' ';
  }
}

// The length of the run of `c` at `at`.
std::size_t mdx_run(std::string_view text, std::size_t at, std::size_t limit, char c) {
  std::size_t n = 0;
  while (at + n < limit && text[at + n] == c)
    ++n;
  return n;
}

// The end of the run of exactly `n` times `c` that closes the one ending at
// `at`, on the line, or nothing.
std::optional<std::size_t> mdx_closing_run(std::string_view text, std::size_t at, std::size_t limit, char c,
                                           std::size_t n) {
  while (at < limit) {
    if (text[at] != c) {
      ++at;
      continue;
    }
    const std::size_t run = mdx_run(text, at, limit, c);
    if (run == n)
      return at + run;
    at += run;
  }
  return std::nullopt;
}

class MdxMasker {
 public:
  MdxMasker(std::string_view text, bool math) : m_text(text), m_math(math) {
    m_mask.text = std::string(text);
  }

  MdxMask run(std::size_t from) {
    std::size_t line = from;
    bool previous_blank = true;
    bool in_indented_code = false;
    std::optional<std::pair<char, std::size_t>> fence;
    while (line < m_text.size()) {
      const std::size_t end = cmark_adapter_line_end(m_text, line, m_text.size());
      std::size_t next = cmark_adapter_next_line(m_text, end, m_text.size());
      const std::size_t content = cmark_adapter_skip_prefix(m_text, line, end, true);
      const bool blank = content >= end;
      // Fenced code and math blocks are read by cmark as they are.
      if (fence) {
        if (mdx_run(m_text, content, end, fence->first) >= fence->second &&
            cmark_adapter_rest_blank(m_text, content + mdx_run(m_text, content, end, fence->first), end))
          fence.reset();
      } else if (!blank && (m_text[content] == '`' || m_text[content] == '~' || (m_math && m_text[content] == '$')) &&
                 mdx_run(m_text, content, end, m_text[content]) >= (m_text[content] == '$' ? 2u : 3u)) {
        fence = std::pair(m_text[content], mdx_run(m_text, content, end, m_text[content]));
      } else if (!blank && content - line >= 4 && (previous_blank || in_indented_code) &&
                 m_text.substr(line, content - line).find('>') == std::string_view::npos) {
        in_indented_code = true;
      } else if (!blank) {
        in_indented_code = false;
        if (std::optional<std::size_t> after = flow(content, end))
          next = *after;
        else
          inline_constructs(content, end);
      } else {
        in_indented_code = false;
      }
      previous_blank = blank;
      line = next;
    }
    pair_elements();
    return std::move(m_mask);
  }

 private:
  // A line that holds one tag, or one expression (which may go on for
  // several lines): blanked and recorded; the start of the line after it.
  std::optional<std::size_t> flow(std::size_t at, std::size_t end) {
    if (m_text[at] == '{') {
      std::optional<std::size_t> close = mdx_match_brace(m_text, at, m_text.size());
      if (!close)
        return std::nullopt;
      const std::size_t close_end = cmark_adapter_line_end(m_text, *close, m_text.size());
      if (!cmark_adapter_rest_blank(m_text, *close, close_end))
        return std::nullopt;
      MdxFlow made;
      made.kind = MdxFlow::Kind::Expression;
      made.start = at;
      made.end = *close;
      made.value_start = at + 1;
      made.value_end = *close - 1;
      m_mask.flow.push_back(std::move(made));
      mdx_blank(m_mask.text, at, close_end);
      return cmark_adapter_next_line(m_text, close_end, m_text.size());
    }
    if (m_text[at] != '<')
      return std::nullopt;
    std::optional<MdxTag> tag = mdx_scan_tag(m_text, at, end);
    if (!tag || !cmark_adapter_rest_blank(m_text, tag->end, end))
      return std::nullopt;
    m_tags.push_back(*tag);
    mdx_blank(m_mask.text, at, end);
    return cmark_adapter_next_line(m_text, end, m_text.size());
  }

  // Tags and expressions inside a line, outside code spans and math.
  void inline_constructs(std::size_t at, std::size_t end) {
    std::size_t i = at;
    while (i < end) {
      const char c = m_text[i];
      if (c == '\\') {
        i += 2;
      } else if (c == '`' || (m_math && c == '$')) {
        const std::size_t run = mdx_run(m_text, i, end, c);
        std::optional<std::size_t> close = mdx_closing_run(m_text, i + run, end, c, run);
        i = close ? *close : i + run;
      } else if (c == '<') {
        std::optional<MdxTag> tag = mdx_scan_tag(m_text, i, end);
        if (!tag || tag->name.empty()) {
          ++i;
          continue;
        }
        mdx_mask_tag(m_mask.text, *tag);
        m_mask.inline_tags.push_back(*tag);
        i = tag->end;
      } else if (c == '{') {
        std::optional<std::size_t> close = mdx_match_brace(m_text, i, end);
        const bool fits = close && *close - i > 2 &&
                          m_text.substr(i, *close - i).find('`') == std::string_view::npos &&
                          (i == 0 || m_text[i - 1] != '`') && (*close >= m_text.size() || m_text[*close] != '`') &&
                          !mdx_crosses_blank_line(m_text, i, *close);
        if (!fits) {
          ++i;
          continue;
        }
        m_mask.text[i] = '`';
        m_mask.text[*close - 1] = '`';
        m_mask.expressions.push_back(i);
        i = *close;
      } else {
        ++i;
      }
    }
  }

  // Each opening tag line with the closing line of the same name that
  // follows at its depth makes one element; an opening tag left without one
  // stands alone, and a closing tag without an opening one is dropped.
  void pair_elements() {
    std::vector<std::size_t> open;
    std::vector<MdxFlow> elements;
    for (MdxTag const& tag : m_tags) {
      if (tag.form == MdxTag::Form::Close) {
        auto match = std::find_if(open.rbegin(), open.rend(),
                                  [&](std::size_t index) { return elements[index].name == tag.name; });
        if (match == open.rend())
          continue;
        elements[*match].end = tag.end;
        open.erase(std::next(match).base(), open.end());
        continue;
      }
      MdxFlow made;
      made.kind = MdxFlow::Kind::Element;
      made.start = tag.start;
      made.end = tag.end;
      made.name = tag.name;
      if (tag.form == MdxTag::Form::Open)
        open.push_back(elements.size());
      elements.push_back(std::move(made));
    }
    std::vector<MdxFlow> all = std::move(m_mask.flow);
    all.insert(all.end(), std::make_move_iterator(elements.begin()), std::make_move_iterator(elements.end()));
    // Outer constructs before the ones they hold.
    std::stable_sort(all.begin(), all.end(), [](MdxFlow const& a, MdxFlow const& b) {
      return a.start != b.start ? a.start < b.start : a.end > b.end;
    });
    m_mask.flow = std::move(all);
  }

  std::string_view m_text;
  bool m_math;
  MdxMask m_mask;
  std::vector<MdxTag> m_tags;
};

// ---------------------------------------------------------------------------
// The tree

bool mdx_holds_blocks(NodeKind kind) {
  return kind == NodeKind::Root || kind == NodeKind::Blockquote || kind == NodeKind::ListItem ||
         kind == NodeKind::FootnoteDefinition || kind == NodeKind::MdxJsxFlowElement;
}

bool mdx_holds_inlines(NodeKind kind) {
  switch (kind) {
    case NodeKind::Paragraph:
    case NodeKind::Heading:
    case NodeKind::TableCell:
    case NodeKind::Emphasis:
    case NodeKind::Strong:
    case NodeKind::Delete:
    case NodeKind::Link:
    case NodeKind::LinkReference:
    case NodeKind::MdxJsxTextElement:
      return true;
    default:
      return false;
  }
}

// Makes `node` end no earlier than `end`.
void mdx_reach(Node& node, std::size_t end) {
  if (cmark_end(node) < end)
    cmark_adapter_set_span(node, cmark_start(node), end);
}

class MdxRestorer {
 public:
  MdxRestorer(MdxMask const& mask, std::string_view text) : m_mask(mask), m_text(text) {}

  void run(Node& root) {
    std::vector<Node*> pending{&root};
    while (!pending.empty()) {
      Node* node = pending.back();
      pending.pop_back();
      if (mdx_holds_inlines(node->kind))
        inlines(node->children);
      else if (mdx_holds_blocks(node->kind))
        blocks(node->children);
      for (Node& child : node->children)
        pending.push_back(&child);
    }
    for (MdxFlow const& flow : m_mask.flow)
      place(root.children, flow);
  }

 private:
  MdxTag const* tag_at(std::size_t offset) const {
    auto found = std::lower_bound(m_mask.inline_tags.begin(), m_mask.inline_tags.end(), offset,
                                  [](MdxTag const& tag, std::size_t at) { return tag.start < at; });
    return found != m_mask.inline_tags.end() && found->start == offset ? &*found : nullptr;
  }

  Node source_text(Node&& from) const {
    Node text(NodeKind::Text);
    text.position = from.position;
    if (from.position)
      text.value = std::string(m_text.substr(cmark_start(from), cmark_end(from) - cmark_start(from)));
    else
      text.value = std::move(from.value);
    return text;
  }

  // Raw HTML is off: an HTML block left over reads as a paragraph of its
  // text; a paragraph that is one JSX element is a flow element holding
  // that paragraph.
  void blocks(std::vector<Node>& children) {
    for (Node& child : children) {
      if (child.kind == NodeKind::Html) {
        Node paragraph(NodeKind::Paragraph);
        paragraph.position = child.position;
        Node text(NodeKind::Text);
        text.position = child.position;
        text.value = std::move(child.value);
        while (!text.value.empty() && cmark_adapter_is_line_end(text.value.back()))
          text.value.pop_back();
        paragraph.children.push_back(std::move(text));
        child = std::move(paragraph);
        continue;
      }
      if (child.kind != NodeKind::Paragraph || !child.position)
        continue;
      inlines(child.children);
      if (child.children.size() == 1 && child.children[0].kind == NodeKind::MdxJsxTextElement &&
          child.children[0].position && cmark_start(child.children[0]) == cmark_start(child)) {
        Node element = std::move(child.children[0]);
        Node inner(NodeKind::Paragraph);
        inner.position = element.children.empty() ? element.position : element.children.front().position;
        if (!element.children.empty())
          cmark_adapter_set_span(inner, cmark_start(element.children.front()), cmark_end(element.children.back()));
        inner.children = std::move(element.children);
        element.children.clear();
        element.kind = NodeKind::MdxJsxFlowElement;
        if (!inner.children.empty())
          element.children.push_back(std::move(inner));
        child = std::move(element);
      }
    }
  }

  // Inline code that was an expression is one again; the tags pair up into
  // elements around what stands between them; other HTML is text.
  void inlines(std::vector<Node>& children) {
    if (std::none_of(children.begin(), children.end(), [](Node const& n) {
          return n.kind == NodeKind::Html || n.kind == NodeKind::InlineCode;
        }))
      return;
    std::vector<Node> out;
    out.reserve(children.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
      Node& child = children[i];
      if (child.kind == NodeKind::InlineCode && child.position &&
          std::binary_search(m_mask.expressions.begin(), m_mask.expressions.end(), cmark_start(child))) {
        child.kind = NodeKind::MdxTextExpression;
        const std::size_t start = cmark_start(child);
        const std::size_t end = cmark_end(child);
        child.value = end >= start + 2 ? std::string(m_text.substr(start + 1, end - start - 2)) : std::string();
        out.push_back(std::move(child));
        continue;
      }
      if (child.kind != NodeKind::Html) {
        out.push_back(std::move(child));
        continue;
      }
      MdxTag const* tag = child.position ? tag_at(cmark_start(child)) : nullptr;
      if (!tag || tag->form == MdxTag::Form::Close) {
        out.push_back(source_text(std::move(child)));
        continue;
      }
      Node element(NodeKind::MdxJsxTextElement);
      element.ensure_attributes().name = tag->name;
      if (tag->form == MdxTag::Form::SelfClosing) {
        element.position = child.position;
        out.push_back(std::move(element));
        continue;
      }
      std::optional<std::size_t> close;
      std::size_t depth = 0;
      for (std::size_t j = i + 1; j < children.size() && !close; ++j) {
        MdxTag const* other = children[j].kind == NodeKind::Html && children[j].position
                                  ? tag_at(cmark_start(children[j]))
                                  : nullptr;
        if (!other || other->name != tag->name || other->form == MdxTag::Form::SelfClosing)
          continue;
        if (other->form == MdxTag::Form::Open)
          ++depth;
        else if (depth == 0)
          close = j;
        else
          --depth;
      }
      if (!close) {
        out.push_back(source_text(std::move(child)));
        continue;
      }
      cmark_adapter_set_span(element, cmark_start(child), cmark_end(children[*close]));
      for (std::size_t j = i + 1; j < *close; ++j)
        element.children.push_back(std::move(children[j]));
      inlines(element.children);
      out.push_back(std::move(element));
      i = *close;
    }
    children = std::move(out);
  }

  // Puts a flow construct into the block list it was read in: into the
  // container whose span holds its start, taking the blocks that lie
  // inside its own span as its children.
  void place(std::vector<Node>& children, MdxFlow const& flow) {
    for (Node& child : children) {
      if (!child.position || cmark_start(child) > flow.start || flow.start >= cmark_end(child))
        continue;
      // cmark saw the construct's lines blank, so a container it lies in
      // may end before it does.
      if (mdx_holds_blocks(child.kind) && child.kind != NodeKind::Root) {
        mdx_reach(child, flow.end);
        place(child.children, flow);
        return;
      }
      if (child.kind == NodeKind::List) {
        for (Node& item : child.children) {
          if (item.position && cmark_start(item) <= flow.start && flow.start < cmark_end(item)) {
            mdx_reach(child, flow.end);
            mdx_reach(item, flow.end);
            place(item.children, flow);
            return;
          }
        }
      }
    }
    Node made(flow.kind == MdxFlow::Kind::Expression ? NodeKind::MdxFlowExpression : NodeKind::MdxJsxFlowElement);
    cmark_adapter_set_span(made, flow.start, flow.end);
    if (flow.kind == MdxFlow::Kind::Expression) {
      made.value = std::string(m_text.substr(flow.value_start, flow.value_end - flow.value_start));
    } else {
      made.ensure_attributes().name = flow.name;
      std::vector<Node> kept;
      for (Node& child : children) {
        if (child.position && cmark_start(child) >= flow.start && cmark_end(child) <= flow.end)
          made.children.push_back(std::move(child));
        else
          kept.push_back(std::move(child));
      }
      children = std::move(kept);
    }
    auto at = std::find_if(children.begin(), children.end(),
                           [&](Node const& child) { return child.position && cmark_start(child) >= flow.start; });
    children.insert(at, std::move(made));
  }

  MdxMask const& m_mask;
  std::string_view m_text;
};

}  // namespace

MdxMask cmark_mdx_mask(std::string_view text, std::size_t from, bool math) {
  return MdxMasker(text, math).run(from);
}

void cmark_mdx_restore(Node& root, MdxMask const& mask, std::string_view text) {
  MdxRestorer(mask, text).run(root);
}

}  // namespace fendrel_base::text::format::cmark

// What the markdown adapter's files share: the lines of the text cmark
// reads, the state of one parse, and the steps that each file owns. Only
// the adapter's own files include this header; it shows cmark-gfm's types.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include "fendrel_base/text/format/cmark_adapter.h"

namespace fendrel_base::text::format::cmark {

inline bool cmark_adapter_is_space(char c) { return c == ' ' || c == '\t'; }
inline bool cmark_adapter_is_line_end(char c) { return c == '\n' || c == '\r'; }
inline bool cmark_adapter_is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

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
  // The labels of the footnote definitions that cmark dropped, as written.
  std::vector<std::string>* dropped_footnotes = nullptr;
};

inline void cmark_adapter_set_span(Node& node, std::size_t start, std::size_t end) {
  Position position;
  position.start.offset = start;
  position.end.offset = std::max(start, end);
  node.position = position;
}

inline std::size_t cmark_start(Node const& node) { return node.position ? node.position->start.offset : 0; }
inline std::size_t cmark_end(Node const& node) { return node.position ? node.position->end.offset : 0; }

// Moves `end` back over white space, never before `start`.
inline std::size_t cmark_adapter_trim_end(std::string_view text, std::size_t start, std::size_t end) {
  while (end > start && cmark_adapter_is_white(text[end - 1]))
    --end;
  return end;
}

// Skips the prefix of a line: spaces and tabs, and the quote markers of
// the block quotes around (`quoted`).
inline std::size_t cmark_adapter_skip_prefix(std::string_view text, std::size_t at, std::size_t limit, bool quoted) {
  while (at < limit && (cmark_adapter_is_space(text[at]) || (quoted && text[at] == '>')))
    ++at;
  return at;
}

inline std::size_t cmark_adapter_line_end(std::string_view text, std::size_t at, std::size_t limit) {
  while (at < limit && !cmark_adapter_is_line_end(text[at]))
    ++at;
  return at;
}

inline std::size_t cmark_adapter_next_line(std::string_view text, std::size_t at, std::size_t limit) {
  at = cmark_adapter_line_end(text, at, limit);
  if (at < limit && text[at] == '\r')
    ++at;
  if (at < limit && text[at] == '\n')
    ++at;
  return at;
}

inline bool cmark_adapter_rest_blank(std::string_view text, std::size_t at, std::size_t limit) {
  while (at < limit && cmark_adapter_is_space(text[at]))
    ++at;
  return at >= limit || cmark_adapter_is_line_end(text[at]);
}

// cmark_math.cpp: the `$` and `$$` syntax extension, made once per process.
cmark_syntax_extension* cmark_math_new();
// Tells the math extension that a new parse's inline stage begins; called
// under the lock of that stage.
void cmark_math_next_parse();

// cmark_blocks.cpp: block positions cmark gets wrong, the definitions and footnotes
// it takes out of the tree, tables, and container spans.
void cmark_adapter_fix_blocks(CmarkWork const& work, Node& root);
void cmark_adapter_grow_containers(Node& root);
// Moves every position of the tree by `by` bytes.
void cmark_adapter_shift(Node& node, std::size_t by);

// The length of a character reference's syntax at `at` ("&name;",
// "&#123;", "&#x1F;"), or 0; with `decoded`, what it stands for, or the
// reference as written when its name is not one the HTML standard knows.
std::size_t cmark_adapter_reference(std::string_view text, std::size_t at, std::string* decoded);

// cmark_inlines.cpp: inline positions aligned inside their block's slice.
void cmark_adapter_fix_inlines(CmarkWork const& work, Node& root);

// cmark_adapter.cpp: parses one text with a parser of its own; footnote definitions
// that cmark dropped are read back from the source (and their content
// parsed the same way) when `read_dropped_footnotes` is set.
Node cmark_adapter_parse_work(CmarkWork const& work, std::string_view text, bool read_dropped_footnotes);

// cmark_mdx.cpp: MDX read around cmark.
//
// A JSX tag as written: where it starts ("<") and ends (after ">"), its
// name (empty for a fragment) and its form.
struct MdxTag {
  enum class Form : std::uint8_t { Open, Close, SelfClosing };
  std::size_t start = 0;
  std::size_t end = 0;
  std::string name;
  Form form = Form::Open;
};
// A flow construct: an element from its opening tag to the end of its
// closing one (or of its only tag), or an expression from "{" to after "}".
struct MdxFlow {
  enum class Kind : std::uint8_t { Element, Expression };
  Kind kind = Kind::Element;
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t value_start = 0;
  std::size_t value_end = 0;
  std::string name;
};
// The text that cmark reads in place of the caller's, of the same length,
// and what was masked in it, each list in source order.
struct MdxMask {
  std::string text;
  std::vector<MdxFlow> flow;
  std::vector<MdxTag> inline_tags;
  // Where the "{" of each expression inside a line stands.
  std::vector<std::size_t> expressions;
};
// Reads the JSX and expressions of `text` from byte `from` on.
MdxMask cmark_mdx_mask(std::string_view text, std::size_t from, bool math);
// Puts what `mask` took out back into the tree cmark made of its text.
void cmark_mdx_restore(Node& root, MdxMask const& mask, std::string_view text);

}  // namespace fendrel_base::text::format::cmark

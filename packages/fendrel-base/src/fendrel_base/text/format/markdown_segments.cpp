// Source segments of the markdown reader: a greedy walk over the shown text
// that finds each character's bytes in the source, skipping markup, and the
// choice of source slice for code.
#include "fendrel_base/text/format/markdown_segments.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>

#include "fendrel/text_system/utf8_walk.h"
#include "fendrel_base/text/format/entities.h"
#include "base/saturate.h"

namespace fendrel_base::text::format::markdown {

// ---------------------------------------------------------------------------
// Character references

static bool segments_is_digit(char c) { return c >= '0' && c <= '9'; }

static bool segments_is_alnum(char c) {
  return segments_is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

static int segments_digit_value(char c, unsigned radix) {
  int value = -1;
  if (segments_is_digit(c))
    value = c - '0';
  else if (c >= 'a' && c <= 'z')
    value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'Z')
    value = c - 'A' + 10;
  return value >= 0 && static_cast<unsigned>(value) < radix ? value : -1;
}

// `digits` read as an unsigned 32-bit number in `radix`; no digits, any
// other character or a value past 32 bits give nothing.
static std::optional<std::uint32_t> segments_parse_number(std::string_view digits, unsigned radix) {
  if (digits.empty())
    return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    int digit = segments_digit_value(c, radix);
    if (digit < 0)
      return std::nullopt;
    if (__builtin_mul_overflow(value, radix, &value) ||
        __builtin_add_overflow(value, static_cast<std::uint32_t>(digit), &value))
      return std::nullopt;
  }
  return value;
}

std::size_t character_reference(std::string_view source, std::size_t at, std::string& decoded) {
  decoded.clear();
  if (at >= source.size() || source[at] != '&')
    return 0;
  // The run of letters, digits and "#" after the "&", which must end at a
  // ";" (so a sign, as in "&#+35;", ends it). The run holds no "&", so
  // scanning it at every "&" stays linear.
  std::size_t end = at + 1;
  while (end < source.size() && (segments_is_alnum(source[end]) || source[end] == '#'))
    ++end;
  if (end >= source.size() || source[end] != ';')
    return 0;
  std::string_view run = source.substr(at + 1, end - at - 1);
  std::size_t length = end + 1 - at;
  if (run.starts_with('#')) {
    bool hex = run.size() >= 2 && (run[1] == 'x' || run[1] == 'X');
    std::optional<std::uint32_t> number = segments_parse_number(run.substr(hex ? 2 : 1), hex ? 16 : 10);
    if (!number || *number > 0x10FFFF || (*number >= 0xD800 && *number <= 0xDFFF))
      return 0;
    char bytes[4];
    std::size_t count = fendrel::utf8::encode(static_cast<char32_t>(*number), bytes);
    decoded.assign(bytes, count);
    return length;
  }
  std::optional<std::string_view> named = entities::lookup(source.substr(at + 1, end - at));
  if (!named)
    return 0;
  decoded.assign(*named);
  return length;
}

// ---------------------------------------------------------------------------
// Alignment

namespace {

// Where each character of the source occurs, from some offset on: built the
// first time a forward search finds nothing, so that a text with many
// characters missing from its source stays linear apart from the binary
// searches. A character is keyed by its bytes; a byte that is not ASCII is
// also listed on its own at every offset, so a lookup finds exactly what a
// byte search of the source would.
class SegmentsCharacterIndex {
 public:
  SegmentsCharacterIndex(std::string_view source, std::size_t from) {
    for (std::size_t at = from; at < source.size(); ++at) {
      auto byte = static_cast<unsigned char>(source[at]);
      m_offsets[key(source.substr(at, 1))].push_back(at);
      if (byte < 0x80)
        continue;
      fendrel::utf8::Char character = fendrel::utf8::char_at(source, at);
      if (character.length > 1)
        m_offsets[key(source.substr(at, character.length))].push_back(at);
    }
  }

  // The first offset at or after `from` where `character` (1 to 4 bytes)
  // occurs.
  std::optional<std::size_t> find(std::string_view character, std::size_t from) const {
    auto found = m_offsets.find(key(character));
    if (found == m_offsets.end())
      return std::nullopt;
    std::vector<std::size_t> const& offsets = found->second;
    auto next = std::lower_bound(offsets.begin(), offsets.end(), from);
    if (next == offsets.end())
      return std::nullopt;
    return *next;
  }

 private:
  static std::uint64_t key(std::string_view character) {
    std::uint64_t packed = character.size();
    for (char c : character)
      packed = (packed << 8) | static_cast<unsigned char>(c);
    return packed;
  }

  std::unordered_map<std::uint64_t, std::vector<std::size_t>> m_offsets;
};

// The walk's state: both cursors, the segments so far and what later steps
// reuse (the end of the last run of blanks, the last reference read, the
// character index).
class SegmentsAligner {
 public:
  SegmentsAligner(std::string_view source, std::string_view text, std::size_t base, bool decode)
      : m_source(source), m_text(text), m_base(base), m_decode(decode) {
    if (!source.empty() && source.back() == '\n') {
      m_ends_with_newline = true;
      std::size_t previous = source.size() >= 2 ? source.rfind('\n', source.size() - 2) : std::string_view::npos;
      m_last_line_start = previous == std::string_view::npos ? 0 : previous + 1;
    }
  }

  std::vector<SourceSegment> run() {
    while (m_t < m_text.size()) {
      if (m_decode && take_reference())
        continue;
      std::size_t width = fendrel::utf8::char_at(m_text, m_t).length;
      std::string_view character = m_text.substr(m_t, width);
      if (auto found = locate(character)) {
        emit(width, found->first, found->second);
      } else {
        m_t += width;
      }
    }
    return std::move(m_segments);
  }

 private:
  // A character reference at the source cursor whose decoded text comes
  // next in the shown text maps to the whole reference.
  bool take_reference() {
    if (m_source.size() - m_c < 2 || m_source[m_c] != '&')
      return false;
    if (m_reference_at != m_c) {
      m_reference_at = m_c;
      m_reference_length = character_reference(m_source, m_c, m_reference);
    }
    if (m_reference_length == 0 || m_reference.empty() || !m_text.substr(m_t).starts_with(m_reference))
      return false;
    emit(m_reference.size(), 0, m_reference_length);
    return true;
  }

  // Where the character's source lies: bytes skipped from the cursor and
  // bytes taken, or nothing when it is not in the rest of the source.
  std::optional<std::pair<std::size_t, std::size_t>> locate(std::string_view character) {
    std::string_view rest = m_source.substr(m_c);
    // A hard break's line feed: the rest of the source (trailing spaces or
    // backslash, then the line ending).
    if (character == "\n" && !rest.empty() && m_ends_with_newline && m_c >= m_last_line_start)
      return std::pair{std::size_t{0}, rest.size()};
    // A soft line break shown as a space: the line ending, past the blanks
    // before it.
    if (character == " ") {
      if (m_blank_end == k_none || m_c > m_blank_end) {
        m_blank_end = m_c;
        while (m_blank_end < m_source.size() && (m_source[m_blank_end] == ' ' || m_source[m_blank_end] == '\t'))
          ++m_blank_end;
      }
      if (m_blank_end < m_source.size() && (m_source[m_blank_end] == '\r' || m_source[m_blank_end] == '\n')) {
        std::size_t ending = m_source.substr(m_blank_end).starts_with("\r\n") ? 2 : 1;
        return std::pair{m_blank_end - m_c, ending};
      }
    }
    // An escaped character: the backslash and the character.
    if (rest.starts_with('\\') && rest.substr(1).starts_with(character))
      return std::pair{std::size_t{0}, 1 + character.size()};
    if (rest.starts_with(character))
      return std::pair{std::size_t{0}, character.size()};
    // Skipped markup: the next occurrence.
    std::optional<std::size_t> next;
    if (m_index) {
      next = m_index->find(character, m_c);
    } else if (std::size_t found = m_source.find(character, m_c); found != std::string_view::npos) {
      next = found;
    } else {
      m_index.emplace(m_source, m_c);
    }
    if (!next)
      return std::nullopt;
    return std::pair{*next - m_c, character.size()};
  }

  // The piece of `width` text bytes at the text cursor and `taken` source
  // bytes after `skipped` ones, joined to the last segment when both map one
  // to one and meet it.
  void emit(std::size_t width, std::size_t skipped, std::size_t taken) {
    std::size_t source_start = m_base + m_c + skipped;
    SourceSegment piece{{m_t, m_t + width}, {source_start, source_start + taken}};
    bool joined = false;
    if (!m_segments.empty() && width == taken) {
      SourceSegment& last = m_segments.back();
      if (last.text.end == piece.text.start && last.source.end == piece.source.start &&
          last.text.end - last.text.start == last.source.end - last.source.start) {
        last.text.end = piece.text.end;
        last.source.end = piece.source.end;
        joined = true;
      }
    }
    if (!joined)
      m_segments.push_back(piece);
    m_t += width;
    m_c += skipped + taken;
  }

  static constexpr std::size_t k_none = std::numeric_limits<std::size_t>::max();

  std::string_view m_source;
  std::string_view m_text;
  std::size_t m_base;
  bool m_decode;
  bool m_ends_with_newline = false;
  std::size_t m_last_line_start = 0;
  std::size_t m_t = 0;
  std::size_t m_c = 0;
  std::size_t m_blank_end = k_none;
  std::size_t m_reference_at = k_none;
  std::size_t m_reference_length = 0;
  std::string m_reference;
  std::optional<SegmentsCharacterIndex> m_index;
  std::vector<SourceSegment> m_segments;
};

}  // namespace

std::vector<SourceSegment> aligned_source_segments(std::string_view source, std::string_view text, std::size_t base,
                                                   bool decode) {
  if (text.empty())
    return {};
  return SegmentsAligner(source, text, base, decode).run();
}

// ---------------------------------------------------------------------------
// Code

static bool segments_is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

static std::string_view segments_trim(std::string_view text) {
  while (!text.empty() && segments_is_blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && segments_is_blank(text.back()))
    text.remove_suffix(1);
  return text;
}

// The slice of `text` from `start` to `end`, when both are character
// positions of it in order.
static std::optional<std::string_view> segments_slice(std::string_view text, std::size_t start, std::size_t end) {
  if (start > end || end > text.size() || !fendrel::utf8::is_char_boundary(text, start) ||
      !fendrel::utf8::is_char_boundary(text, end))
    return std::nullopt;
  return text.substr(start, end - start);
}

std::vector<SourceSegment> code_source_segments(std::string_view text, std::string_view code,
                                                std::optional<Span> span, std::size_t base) {
  if (!span || span->start < base || span->end < base)
    return {};
  std::optional<std::string_view> node = segments_slice(text, span->start - base, span->end - base);
  if (!node)
    return {};
  std::size_t start = 0;
  std::size_t end = node->size();
  std::string_view opening = *node;
  while (!opening.empty() && segments_is_blank(opening.front()))
    opening.remove_prefix(1);
  char fence = opening.empty() ? '\0' : opening.front();
  std::size_t fence_length = 0;
  if (fence == '`' || fence == '~')
    fence_length = std::min(opening.find_first_not_of(fence), opening.size());
  if (fence_length >= 3) {
    // The code's lines lie between the opening fence's line and the closing
    // fence, or run to the end while the closing fence has not arrived.
    std::size_t first_newline = node->find('\n');
    start = first_newline == std::string_view::npos ? node->size() : first_newline + 1;
    std::size_t last_newline = node->rfind('\n');
    std::size_t last_line = last_newline == std::string_view::npos ? start : last_newline + 1;
    last_line = std::max(last_line, start);
    std::string_view closing = segments_trim(node->substr(last_line));
    if (closing.size() >= fence_length && closing.find_first_not_of(fence) == std::string_view::npos)
      end = last_line;
  }
  return aligned_source_segments(node->substr(start, end - start), code,
                                 ::base::saturate_cast<std::size_t>(span->start + start), false);
}

// ---------------------------------------------------------------------------
// Inline nodes and positions

InlineNode mapped_inline(std::string_view text, std::string shown, cmark::Node const& node, std::size_t base) {
  std::vector<SourceSegment> segments;
  if (node.position) {
    std::size_t start = node.position->start.offset;
    if (auto slice = segments_slice(text, start, node.position->end.offset)) {
      segments = aligned_source_segments(*slice, shown, ::base::saturating_add(start, base), true);
      // The backslash that escapes a text node's first character belongs to
      // the node.
      if (node.kind == cmark::NodeKind::Text && start != 0 && text[start - 1] == '\\' && !segments.empty() &&
          segments.front().source.start > 0)
        segments.front().source.start -= 1;
    }
  }
  InlineNode inline_node(shown);
  inline_node.segments = std::move(segments);
  return inline_node;
}

// The kinds whose children are walked: the containers of blocks and of
// inline content.
static bool segments_has_children(cmark::NodeKind kind) {
  using cmark::NodeKind;
  switch (kind) {
    case NodeKind::Root:
    case NodeKind::Blockquote:
    case NodeKind::FootnoteDefinition:
    case NodeKind::List:
    case NodeKind::ListItem:
    case NodeKind::Delete:
    case NodeKind::Emphasis:
    case NodeKind::Strong:
    case NodeKind::Link:
    case NodeKind::LinkReference:
    case NodeKind::Heading:
    case NodeKind::Table:
    case NodeKind::TableRow:
    case NodeKind::TableCell:
    case NodeKind::Paragraph:
    case NodeKind::MdxJsxFlowElement:
    case NodeKind::MdxJsxTextElement:
      return true;
    case NodeKind::MdxFlowExpression:
    case NodeKind::MdxTextExpression:
    case NodeKind::ThematicBreak:
    case NodeKind::Html:
    case NodeKind::Code:
    case NodeKind::Math:
    case NodeKind::Definition:
    case NodeKind::Yaml:
    case NodeKind::Toml:
    case NodeKind::Text:
    case NodeKind::InlineCode:
    case NodeKind::InlineMath:
    case NodeKind::Break:
    case NodeKind::Image:
    case NodeKind::FootnoteReference:
      return false;
  }
  return false;
}

// Lines and columns count from 1, so moving by `at` adds `at` less one,
// clamped to the 32-bit range.
static std::uint32_t segments_shifted(std::uint32_t value, std::uint32_t at) {
  return ::base::saturate_cast<std::uint32_t>(static_cast<std::int64_t>(value) + static_cast<std::int64_t>(at) - 1);
}

static void segments_shift_point(cmark::Point& point, cmark::Point at) {
  point.offset = ::base::saturating_add(point.offset, at.offset);
  if (point.line == 1)
    point.column = segments_shifted(point.column, at.column);
  point.line = segments_shifted(point.line, at.line);
}

void shift_positions(cmark::Node& node, cmark::Point at) {
  // A stack, not recursion: a parsed slice may nest deeply.
  std::vector<cmark::Node*> pending{&node};
  while (!pending.empty()) {
    cmark::Node* current = pending.back();
    pending.pop_back();
    if (current->position) {
      segments_shift_point(current->position->start, at);
      segments_shift_point(current->position->end, at);
    }
    if (!segments_has_children(current->kind))
      continue;
    for (cmark::Node& child : current->children)
      pending.push_back(&child);
  }
}

}  // namespace fendrel_base::text::format::markdown

// Character widths and line breaking of the line wrapper.
#include "fendrel/text_system/line_wrapper.h"

#include <algorithm>

#include "fendrel/text_system/utf8_walk.h"

namespace fendrel {

// Characters not listed here, such as '/', '(' and CJK ideographs, answer false, and `next` may
// break before them even with no space in between. In "a/b" a break can come before the slash but
// not before the b.
bool LineWrapper::is_word_char(char32_t c) {
  if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9'))
    return true;
  // Latin-1 upper half, Latin Extended-A and -B, combining diacritical marks,
  // Cyrillic, Bengali, Latin Extended Additional.
  if ((c >= 0xC0 && c <= 0x24F) || (c >= 0x300 && c <= 0x36F) || (c >= 0x400 && c <= 0x4FF) ||
      (c >= 0x980 && c <= 0x9FF) || (c >= 0x1E00 && c <= 0x1EFF))
    return true;
  switch (c) {
    // Punctuation that stays with the word before it.
    case U'!': case U'"': case U'#': case U'$': case U'%': case U'\'': case U')': case U',':
    case U'-': case U'.': case U':': case U';': case U'=': case U'@': case U']': case U'^':
    case U'_': case U'}': case U'~':
    // No-break spaces, closing quotes, ellipses and the non-breaking hyphen.
    case 0xA0: case 0xBB: case 0x2011: case 0x2018: case 0x2019: case 0x201D: case 0x2026:
    case 0x202F: case 0x22EF:
      return true;
    default:
      return false;
  }
}

Pixels LineWrapper::width_for_char(char32_t character) {
  if (character < 0x80) {
    // The bound of 0x80 matches the array's 128 entries. The optional tells an unmeasured
    // character from one measured as zero wide.
    std::optional<Pixels>& entry = m_ascii_widths[character];
    if (!entry)
      entry = m_text_system->layout_width(m_font_id, m_font_size, character);
    return *entry;
  }
  auto found = m_other_widths.find(character);
  if (found != m_other_widths.end())
    return found->second;
  Pixels width = m_text_system->layout_width(m_font_id, m_font_size, character);
  m_other_widths.emplace(character, width);
  return width;
}

// Unlike `next`, this also measures newlines, and it fills the same width caches.
Pixels LineWrapper::text_width(std::string_view text) {
  Pixels width;
  for (std::size_t at = 0; at < text.size();) {
    utf8::Char c = utf8::char_at(text, at);
    width += width_for_char(c.value);
    at += c.length;
  }
  return width;
}

// ---------------------------------------------------------------------------
// Wrapping

std::optional<Boundary> WrapLineSequence::next() {
  while (m_fragment < m_fragments.size()) {
    const WrapFragment& fragment = m_fragments[m_fragment];
    const std::size_t ix = m_index;
    Pixels item_width;
    char32_t previous_after = m_previous;

    // An inline object leaves `m_previous` alone, so after "a " both the object and a word right
    // behind it are places to break.
    if (fragment.kind == WrapFragment::Kind::Inline) {
      ++m_fragment;
      m_index += fragment.len;
      if (m_previous == U' ' && m_first_non_space) {
        m_last_candidate_index = ix;
        m_last_candidate_width = m_width;
      }
      if (!m_first_non_space)
        m_first_non_space = ix;
      item_width = fragment.width;
    } else {
      if (m_offset >= fragment.text.size()) {
        ++m_fragment;
        m_offset = 0;
        continue;
      }
      utf8::Char c = utf8::char_at(fragment.text, m_offset);
      m_offset += c.length;
      m_index += c.length;
      // A newline advances the byte index but adds no width and is never a break candidate.
      if (c.value == U'\n')
        continue;
      bool word = LineWrapper::is_word_char(c.value);
      // A word character opens a candidate only after a space; other non-space characters do so
      // anywhere. Both need an earlier non-space item, so leading spaces are never split from the
      // first word this way.
      bool candidate = word ? (m_previous == U' ' && m_first_non_space.has_value())
                            : (c.value != U' ' && m_first_non_space.has_value());
      if (candidate) {
        m_last_candidate_index = ix;
        m_last_candidate_width = m_width;
      }
      if (c.value != U' ' && !m_first_non_space)
        m_first_non_space = ix;
      item_width = m_wrapper.width_for_char(c.value);
      previous_after = c.value;
    }

    m_width += item_width;
    // The index test keeps at least one item on each row, so an item wider than the wrap width
    // cannot cause a break before itself.
    if (total_cmp(m_width, m_wrap_width) > 0 && ix > m_last_wrap_index) {
      // The indent is fixed at the first break that has seen a non-space, and later rows reuse it.
      // "  aa bb" gives 2.
      if (!m_indent && m_first_non_space) {
        auto indent = static_cast<std::uint32_t>(*m_first_non_space - m_last_wrap_index);
        m_indent = std::min<std::uint32_t>(indent, 256);
      }
      // Index 0 means no candidate. With characters 10 wide and a limit of 45, "aa bbb" overflows
      // at 50 on the second b; the candidate at byte 3 was stored with width 30, so the new row
      // starts with 20 already used.
      if (m_last_candidate_index != 0) {
        m_last_wrap_index = m_last_candidate_index;
        m_width -= m_last_candidate_width;
        m_last_candidate_index = 0;
      } else {
        // With no candidate the word itself is split, and the overflowing item opens the new row.
        m_last_wrap_index = ix;
        m_width = item_width;
      }
      // The indent takes up room on the new row, so it counts towards the next overflow.
      if (m_indent)
        m_width += m_wrapper.width_for_char(U' ') * static_cast<float>(*m_indent);
      return Boundary{m_last_wrap_index, m_indent.value_or(0)};
    }
    m_previous = previous_after;
  }
  return std::nullopt;
}

// Starts from wherever earlier `next` calls stopped and leaves the sequence exhausted.
std::vector<Boundary> WrapLineSequence::collect() {
  std::vector<Boundary> boundaries;
  while (auto boundary = next())
    boundaries.push_back(*boundary);
  return boundaries;
}

}  // namespace fendrel

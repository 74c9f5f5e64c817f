#include "desktop/ai/status.h"

#include <fmt/format.h>

namespace desktop::ai::status {

std::string span(std::int64_t s) {
  if (s < 3'600)
    return fmt::format("{}m", s / 60);
  if (s <= 86'399)
    return fmt::format("{}h", s / 3'600);
  if (s <= 604'799)
    return fmt::format("{}d", s / 86'400);
  if (s <= 2'591'999)
    return fmt::format("{}w", s / 604'800);
  if (s <= 31'535'999)
    return fmt::format("{}mo", s / 2'592'000);
  return fmt::format("{}y", s / 31'536'000);
}

namespace {

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The byte length of the UTF-8 sequence starting with `lead`, 1 for a byte
// that starts none.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4)
    return 4;
  if (lead >= 0xE0)
    return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2)
    return 2;
  return 1;
}

// Unicode white space beyond ASCII that splits words: NEL, NBSP, the
// U+2000 block's spaces, line and paragraph separators and the ideographic
// space.
std::size_t unicode_space(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  unsigned a = byte(at), b = byte(at + 1), c = byte(at + 2);
  if (a == 0xC2 && (b == 0x85 || b == 0xA0))
    return 2;
  if (a == 0xE1 && b == 0x9A && c == 0x80)
    return 3;
  if (a == 0xE2 && b == 0x80 && ((c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF))
    return 3;
  if (a == 0xE2 && b == 0x81 && c == 0x9F)
    return 3;
  if (a == 0xE3 && b == 0x80 && c == 0x80)
    return 3;
  return 0;
}

}  // namespace

std::string excerpt(std::string_view text) {
  constexpr std::size_t k_limit = 80;
  std::string out;
  std::size_t characters = 0;
  bool pending_blank = false;
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    if (is_space(lead)) {
      pending_blank = !out.empty();
      ++i;
      continue;
    }
    if (std::size_t wide = unicode_space(text, i)) {
      pending_blank = !out.empty();
      i += wide;
      continue;
    }
    std::size_t length = sequence_length(lead);
    if (i + length > text.size())
      length = 1;
    // A character beyond the limit means the text is longer: cut there.
    // White space at the end alone never does.
    if (pending_blank) {
      if (characters == k_limit)
        return out + "…";
      out += ' ';
      ++characters;
      pending_blank = false;
    }
    if (characters == k_limit)
      return out + "…";
    out.append(text.substr(i, length));
    ++characters;
    i += length;
  }
  return out;
}

}  // namespace desktop::ai::status

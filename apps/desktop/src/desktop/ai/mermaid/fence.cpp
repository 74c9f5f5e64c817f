/*
 * Looks for the word "mermaid" at or after a byte offset and steps back over blanks to a fence
 * mark.
 */
#include "desktop/ai/mermaid/fence.h"

namespace desktop::ai::mermaid {

bool has_fence_from(std::string_view text, std::size_t from) {
  constexpr std::string_view k_word = "mermaid";
  for (std::size_t at = text.find(k_word, from); at != std::string_view::npos; at = text.find(k_word, at + 1)) {
    std::size_t before = at;
    while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t'))
      --before;
    // With fewer than three bytes left there is no room for a mark, and before - 3 would wrap
    // around.
    if (before < 3)
      continue;
    const std::string_view mark = text.substr(before - 3, 3);
    if (mark == "```" || mark == "~~~")
      return true;
  }
  return false;
}

bool has_fence(std::string_view text) { return has_fence_from(text, 0); }

}  // namespace desktop::ai::mermaid

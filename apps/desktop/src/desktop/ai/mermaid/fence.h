// The cheap test that tells whether a reply may hold a diagram block, so
// that only such replies get the diagram plug-in.
//
// Threading: pure, safe anywhere.
#pragma once

#include <cstddef>
#include <string_view>

namespace desktop::ai::mermaid {

// Whether some "mermaid" in `text` follows three backticks or three tildes
// with only spaces and tabs between. It looks neither at line starts nor at
// what follows the word; an occurrence at the very start never counts.
bool has_fence(std::string_view text);
// The same for the occurrences that start at or after byte `from` (those
// may still look back before it): what text appended after `from` bytes
// can add.
bool has_fence_from(std::string_view text, std::size_t from);

}  // namespace desktop::ai::mermaid

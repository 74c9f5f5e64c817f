// Where a node of a rich-text document came from in its source text.
#pragma once

#include <cstdint>

namespace fendrel_base::text {

// The start and end byte offsets of a node in the document's source text,
// half-open. Readers leave it absent (an empty optional) on nodes they did
// not place. Plain value.
struct Span {
  std::uint64_t start = 0;
  std::uint64_t end = 0;

  friend constexpr bool operator==(Span, Span) = default;
};

}  // namespace fendrel_base::text

// Moving tracked auto-closed pairs through an edit.
#include "fendrel_base/input/base/auto_close.h"

#include <algorithm>

#include "fendrel_base/input/base/change.h"

namespace fendrel_base::input {

const AutoClosedPairs& AutoClosedPairs::empty() {
  static const AutoClosedPairs k_empty;
  return k_empty;
}

// Typing one byte between open 3..4 and close 4..5 is the edit 4..4 with delta 1, so only the
// closing part moves, to 5..6. Deleting 3..4 matches none of the three cases and drops the pair.
void AutoClosedPairs::adjust(ByteRange edit, std::ptrdiff_t delta) {
  const std::size_t s = edit.start;
  const std::size_t e = edit.end;
  std::erase_if(m_pairs, [&](AutoClosedPair& pair) {
    if (e <= pair.open.start) {
      pair.open = shift_range(pair.open, delta);
      pair.close = shift_range(pair.close, delta);
      return false;
    }
    if (s >= pair.open.end && e <= pair.close.start) {
      pair.close = shift_range(pair.close, delta);
      return false;
    }
    // An insertion right at the end of the closing part still counts as after the pair.
    if (s >= pair.close.end)
      return false;
    return true;
  });
}

}  // namespace fendrel_base::input

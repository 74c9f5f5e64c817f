// Shortening a line that does not fit: the side that is cut, and the text and
// runs that result. The cutting itself is done by `LineWrapper`, which
// measures the characters.
#pragma once

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "fendrel/shared_string/shared_string.h"
#include "fendrel/text_system/text_system.h"

namespace fendrel {

// Where text is cut, and so which part is kept.
enum class TruncateSide : std::uint8_t {
  // The end of the text is kept: affix, then the kept tail.
  Start,
  // The beginning is kept: the kept head, then the affix.
  End,
  // Both ends are kept: head, affix, tail.
  Middle,
};

// The text after truncation and its runs: the caller's own run list when
// nothing was cut (the text is then the line given), else new runs that cover
// the new text. Plain value; while it borrows the caller's runs it must not
// outlive them.
struct TruncatedLine {
  SharedString text;
  std::variant<std::span<const TextRun>, std::vector<TextRun>> runs_storage;

  std::span<const TextRun> runs() const {
    if (const auto* borrowed = std::get_if<std::span<const TextRun>>(&runs_storage))
      return *borrowed;
    return std::get<std::vector<TextRun>>(runs_storage);
  }
  // Whether a cut was made (the runs are then owned).
  bool is_cut() const { return std::holds_alternative<std::vector<TextRun>>(runs_storage); }
};

// What `should_truncate_line` decides: whether to cut, and the byte index of
// the first dropped character (`End`) or the last dropped one (`Start`).
// Plain value.
struct TruncationPoint {
  bool cut = false;
  std::size_t index = 0;

  friend bool operator==(const TruncationPoint&, const TruncationPoint&) = default;
};

}  // namespace fendrel

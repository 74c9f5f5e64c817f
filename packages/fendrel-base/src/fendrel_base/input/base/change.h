// One edit of one range of an input's text, as the undo history keeps it,
// and the kinds of edit that decide whether consecutive edits share an undo
// step. Offsets are bytes of the UTF-8 text; texts are owned strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "fendrel/style/highlight.h"

namespace fendrel_base::input {

using fendrel::ByteRange;

// The inline-token spans an edit removed and inserted. The inline-token
// store defines it; the history only keeps and copies it.
struct TokenDelta;

// Whether consecutive edits may join one undo step. One byte; the values
// are stable.
enum class EditKind : std::uint8_t {
  Typing = 0,          // non-empty text without CR or LF inserted at carets
  DeleteBackward = 1,  // Backspace with every selection empty
  DeleteForward = 2,   // Delete with every selection empty
  Other = 3,           // everything else; never joins a neighbour
};

// `offset` moved by `amount`, held inside 0..SIZE_MAX instead of wrapping.
constexpr std::size_t shift_offset(std::size_t offset, std::ptrdiff_t amount) {
  if (amount < 0) {
    const auto back = static_cast<std::size_t>(-(amount + 1)) + 1;
    return offset > back ? offset - back : 0;
  }
  const auto forward = static_cast<std::size_t>(amount);
  return std::numeric_limits<std::size_t>::max() - offset < forward ? std::numeric_limits<std::size_t>::max()
                                                                    : offset + forward;
}

constexpr ByteRange shift_range(ByteRange range, std::ptrdiff_t amount) {
  return {shift_offset(range.start, amount), shift_offset(range.end, amount)};
}

// Plain value. `old_range` is in the text just before the edit, `new_range`
// (starting where `old_range` starts, as long as `new_text`) in the text
// just after it.
struct Change {
  ByteRange old_range;
  std::string old_text;
  ByteRange new_range;
  std::string new_text;
  // Absent unless the input keeps inline tokens.
  std::shared_ptr<const TokenDelta> token_delta;

  Change() = default;
  // The texts are taken by value so that a caller that moves them in (a
  // large paste) hands over its buffer instead of copying it.
  Change(ByteRange old_range, std::string old_text, ByteRange new_range, std::string new_text)
      : old_range(old_range), old_text(std::move(old_text)), new_range(new_range), new_text(std::move(new_text)) {}

  // A copy with all four offsets moved by `amount`, none below 0.
  Change shifted(std::ptrdiff_t amount) const {
    Change out = *this;
    out.old_range = shift_range(old_range, amount);
    out.new_range = shift_range(new_range, amount);
    return out;
  }

  // Replaces a range by exactly what stood there and touches no token.
  bool is_noop() const { return !token_delta && old_range == new_range && old_text == new_text; }
};

}  // namespace fendrel_base::input

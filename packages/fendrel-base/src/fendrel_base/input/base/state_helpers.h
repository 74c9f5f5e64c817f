// Small rules the input state's source files share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/json/writer.h"

#include "fendrel/app/app.h"
#include "fendrel/entity/entity.h"
#include "fendrel_base/input/base/blink_cursor.h"
#include "fendrel_base/input/base/cursor.h"
#include "fendrel_base/input/base/mask_pattern.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/base/rope_ext.h"

namespace fendrel_base::input {
class DisplayMap;
}

namespace fendrel_base::input::state_detail {

// One step of the caret's blink (start, pause, stop) in an update of its
// entity.
inline void update_blink(fendrel::App& app, const fendrel::Entity<BlinkCursor>& blink,
                         void (BlinkCursor::*step)(fendrel::Context<BlinkCursor>&)) {
  app.update_entity(blink, [&](BlinkCursor& cursor, fendrel::Context<BlinkCursor>& cx) { (cursor.*step)(cx); });
}

// A step back (a caret moving left, a Backspace) that lands on a line a
// collapsed fold hides reaches the end of the fold's first line: the caret
// never hides inside a fold, and a deletion takes the hidden body whole.
std::size_t out_of_fold_leftwards(const Rope& text, const DisplayMap& map, std::size_t target);

inline CursorSelection caret_at(std::size_t offset, std::size_t id) {
  CursorSelection caret;
  caret.start = caret.end = offset;
  caret.id = id;
  return caret;
}

// A replacement with its range on character boundaries of `text`, widened
// outwards, and never reversed.
inline fendrel::ByteRange clipped(const Rope& text, fendrel::ByteRange range) {
  if (range.end < range.start)
    range.end = range.start;
  return {clip_offset(text, range.start, fendrel::Bias::Left), clip_offset(text, range.end, fendrel::Bias::Right)};
}

// A mask that shapes the text: the number mask, or a pattern with slots.
inline bool has_real_mask(const MaskPattern& mask) {
  const MaskPattern::Pattern* pattern = mask.as_pattern();
  return !mask.is_none() && !(pattern && pattern->tokens.empty());
}

// Text from outside (typed, committed, pasted, set by the program) that is
// not UTF-8, which the rope refuses, repaired with U+FFFD into `storage`;
// valid text, nearly all of it and a large paste included, is not copied.
inline std::string_view repaired_utf8(std::string_view text, std::string& storage) {
  if (base::json::valid_utf8(text))
    return text;
  storage = base::json::lossy_utf8(text);
  return storage;
}

}  // namespace fendrel_base::input::state_detail

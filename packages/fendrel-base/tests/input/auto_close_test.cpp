// Tracked auto-closed pairs through edits before, between, after and over
// their two parts.
#include "fendrel_base/input/base/auto_close.h"

#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

namespace fendrel_base::input {
namespace {

// `edit` is the replaced byte range in the old text and `delta` the change in length. `after` is
// the whole expected list, so a dropped pair is simply absent.
struct AdjustCase {
  const char* name;
  ByteRange edit;
  std::ptrdiff_t delta;
  std::vector<AutoClosedPair> after;
};

TEST(AutoClosedPairs, AdjustMovesOrDropsEachPair) {
  // "(" at 5..6 with its ")" at 6..7, and "[" at 10..11 with "]" at 14..15.
  const std::vector<AutoClosedPair> before = {{{5, 6}, {6, 7}}, {{10, 11}, {14, 15}}};
  // Parts behind the edit move by `delta`: replacing 4..8 with two bytes gives -2, so 10..11
  // becomes 8..9. An insertion at a part's start moves it, while one at its end doesn't, which is
  // why typing at 6 leaves 5..6 and shifts 6..7. Offsets never go below zero.
  const std::vector<AdjustCase> cases = {
      {"typing at the opening shifts both parts", {5, 5}, 1, {{{6, 7}, {7, 8}}, {{11, 12}, {15, 16}}}},
      {"typing between the parts shifts the closing part", {6, 6}, 1, {{{5, 6}, {7, 8}}, {{11, 12}, {15, 16}}}},
      {"typing after the closing part changes nothing", {7, 7}, 1, {{{5, 6}, {6, 7}}, {{11, 12}, {15, 16}}}},
      {"deleting the opening drops the pair", {5, 6}, -1, {{{9, 10}, {13, 14}}}},
      {"deleting the closing drops the pair", {6, 7}, -1, {{{9, 10}, {13, 14}}}},
      {"replacing across both parts drops the pair", {4, 8}, -2, {{{8, 9}, {12, 13}}}},
      {"an edit inside the second pair moves its closing part only", {11, 13}, 3, {{{5, 6}, {6, 7}}, {{10, 11}, {17, 18}}}},
      {"an edit at the end of the text keeps everything", {30, 30}, 4, before},
      {"a shrink larger than the offsets stops at zero", {0, 0}, -100, {{{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}}},
  };
  for (const AdjustCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from its own copy, since `adjust` changes the pairs in place.
    AutoClosedPairs pairs(before);
    pairs.adjust(c.edit, c.delta);
    EXPECT_EQ(pairs.pairs(), c.after);
  }
  AutoClosedPairs none = AutoClosedPairs::empty();
  none.adjust({0, 3}, 2);
  EXPECT_TRUE(none.is_empty());
  EXPECT_TRUE(AutoClosedPairs::empty().is_empty());
}

}  // namespace
}  // namespace fendrel_base::input

// Refining edges: exactly the set sides change, later refinements win, and a
// merged refinement acts like its parts applied in turn.
#include "fendrel/geometry/edges.h"

#include <gtest/gtest.h>

#include "fendrel/geometry/length.h"
#include "fendrel/geometry/pixels.h"

namespace fendrel {
namespace {

using Margin = Edges<Length>;
using MarginRefinement = EdgesRefinement<Length>;

// Three refinements hit the same margin in turn, so each expectation builds on the state left by
// the one before. Setting left to auto replaces 1 px, because auto is a value here and not an
// absent side.
TEST(EdgesRefinement, ReplacesExactlyTheSetSides) {
  Margin margin = Margin::all(px(1));
  margin.refine({.left = auto_length()});
  EXPECT_EQ(margin, (Margin{px(1), px(1), px(1), auto_length()}));

  margin.refine(MarginRefinement{});
  EXPECT_EQ(margin, (Margin{px(1), px(1), px(1), auto_length()})) << "an empty refinement changes nothing";

  margin.refine(MarginRefinement::all(rems(2)));
  EXPECT_EQ(margin, Margin::all(rems(2)));
}

// Runs each ordered pair from the table, including a refinement paired with itself. For top 3
// followed by top 5 with left 0.5, both routes turn (1, 2, 3, 4) into (5, 2, 3, 50%).
TEST(EdgesRefinement, MergingEqualsApplyingInTurn) {
  const MarginRefinement refinements[] = {
      {},
      {.top = px(3)},
      {.top = px(5), .left = relative(0.5f)},
      {.right = auto_length(), .bottom = rems(1)},
      MarginRefinement::all(px(7)),
  };
  const Margin start{px(1), px(2), px(3), px(4)};
  for (const MarginRefinement& first : refinements) {
    for (const MarginRefinement& second : refinements) {
      Margin in_turn = start;
      in_turn.refine(first);
      in_turn.refine(second);

      // Merges into a copy, since refine changes its receiver and first is used again with the
      // next second.
      MarginRefinement merged = first;
      merged.refine(second);
      Margin at_once = start;
      at_once.refine(merged);
      EXPECT_EQ(at_once, in_turn);
    }
  }
}

// The later refinement leaves bottom unset, which must keep the earlier 4 px rather than erase it.
TEST(EdgesRefinement, NeverClearsASetSide) {
  MarginRefinement earlier{.top = px(3), .bottom = px(4)};
  earlier.refine({.top = px(9)});
  EXPECT_EQ(earlier, (MarginRefinement{.top = px(9), .bottom = px(4)}));
  EXPECT_FALSE(earlier.is_empty());
  EXPECT_TRUE(MarginRefinement{}.is_empty());
}

}  // namespace
}  // namespace fendrel

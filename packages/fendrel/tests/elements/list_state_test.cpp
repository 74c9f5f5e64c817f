// The list state outside a frame: the gravity's default position, splices
// moving the position, scrolling by a distance, revealing an item, the
// end-of-list answers, the scrollbar's view and its drag.
#include "fendrel/elements/list_state.h"

#include <gtest/gtest.h>

namespace fendrel {
namespace {

// A position is an item index plus pixels into that item. An index equal to the item count is the
// end of the list, so `at(5)` is valid for five items.
ListOffset at(std::size_t ix, float offset = 0) { return {ix, Pixels(offset)}; }

// A state whose items all have a known height and which was laid out once
// in a viewport of `viewport` pixels, as a frame would leave it.
ListState laid_out(std::size_t count, float item_height, float viewport, ListGravity gravity = ListGravity::Top,
                   Edges<Pixels> padding = {}) {
  ListState state(count, gravity, px(0));
  // Gives the items heights without marking them measured: totals and scroll arithmetic work from
  // here on, but a test that needs measured records must put them in itself.
  state.apply_uniform_item_height(px(item_height));
  auto inner = state.inner()->borrow_mut();
  // Scrollbar offsets and end-of-list answers depend on the viewport's height, so without these
  // bounds the state would count as never laid out.
  inner->last_bounds = Bounds<Pixels>{{px(0), px(0)}, {px(200), px(viewport)}};
  inner->last_padding = padding;
  return state;
}

// Nothing is stored here, so the answer is derived on each call: the item count for a bottom list,
// zero for a top list. An empty bottom list therefore reports 0, which is both its start and its
// end.
TEST(ListState, WithoutAStoredPositionTheGravityDecides) {
  EXPECT_EQ(ListState(0, ListGravity::Bottom, px(0)).scroll_position(), at(0));
  EXPECT_EQ(ListState(5, ListGravity::Bottom, px(0)).scroll_position(), at(5));
  EXPECT_EQ(ListState(5, ListGravity::Top, px(0)).scroll_position(), at(0));
}

TEST(ListState, ASpliceMovesAPositionAfterItAndCollapsesOneInsideIt) {
  struct Case {
    ListOffset before;
    ListOffset after;
  };
  const Case cases[] = {
      {at(5, 7), at(6, 7)},  // after the range: moved by 3 − 2
      {at(3, 7), at(2, 0)},  // inside: to the range's start
      {at(1, 7), at(1, 7)},  // before: unchanged
      {at(4, 7), at(5, 7)},  // at the range's end: moved
  };
  for (const Case& c : cases) {
    ListState state(10, ListGravity::Top, px(0));
    // The position is written directly, so each case starts from exactly this offset without going
    // through a scrolling method.
    state.inner()->borrow_mut()->scroll_top = c.before;
    // Replaces items 2 and 3 with three new ones. The range is half-open, so a position in item 4
    // counts as after it, and the length becomes 10 − 2 + 3 = 11.
    state.splice(2, 4, 3);
    EXPECT_EQ(state.scroll_position(), c.after) << c.before.item_ix;
    EXPECT_EQ(state.len(), 11u);
  }
}

TEST(ListState, ASpliceKeepsTheRecordsAroundTheRange) {
  ListState state(6, ListGravity::Top, px(0));
  state.apply_uniform_item_height(px(10));
  // Items 2 and 3 give way to one new record, so the old items 4 and 5 are now 3 and 4, and 6 − 2
  // + 1 = 5 remain.
  state.splice(2, 4, 1);
  const std::vector<ListItem> items = state.items().items();
  ASSERT_EQ(items.size(), 5u);
  EXPECT_TRUE(items[0].size.has_value());
  EXPECT_FALSE(items[2].size.has_value()) << "the new item has no size";
  EXPECT_TRUE(items[3].size.has_value());
  // The four kept items give 4 × 10 = 40; the new one adds nothing to the total until it has a
  // size. One such item is enough to set `unsized` for the whole list.
  EXPECT_FLOAT_EQ(state.inner()->borrow()->total_height(), 40.0f);
  EXPECT_TRUE(state.items().summary().unsized);
  EXPECT_EQ(state.items().invariant_violation(), "");
}

TEST(ListState, ScrollByMovesByPixelsAndStopsAtTheTop) {
  ListState state = laid_out(100, 20, 200);
  struct Case {
    ListOffset from;
    float distance;
    ListOffset to;
  };
  // With 20 px items, 10 − 50 would be −40 and stops at 0; 10 + 45 = 55 is two items and 15 px;
  // 100 − 30 = 70 is three items and 10 px. The bottom has no such stop: 1980 + 100 = 2080 is 80
  // px past the 2000 px of content, kept as an offset on the end index.
  const Case cases[] = {
      {at(0, 10), -50, at(0, 0)},
      {at(0, 10), 45, at(2, 15)},
      {at(5, 0), -30, at(3, 10)},
      {at(99, 0), 100, at(100, 80)},  // past the end: the next layout pulls it back
  };
  for (const Case& c : cases) {
    state.inner()->borrow_mut()->scroll_top = c.from;
    state.scroll_by(px(c.distance));
    EXPECT_EQ(state.scroll_position(), c.to) << c.from.item_ix << " by " << c.distance;
  }
}

TEST(ListState, ScrollByZeroChangesNothingNotEvenFollowing) {
  ListState state = laid_out(10, 20, 100);
  state.follow_end();
  // Must run while the list still follows, since the one-pixel scroll after it pauses following
  // and would hide the difference.
  state.scroll_by(px(0));
  EXPECT_TRUE(state.is_following_end());
  state.scroll_by(px(-1));
  EXPECT_EQ(state.end_following(), EndFollowing::Paused);
}

TEST(ListState, JumpingBeforeTheEndPausesFollowingAndIndicesAreLimited) {
  ListState state = laid_out(10, 20, 100);
  state.follow_end();
  // Index 50 is clamped to the count, 10, which is the end position, so this jump doesn't pause
  // following as the jump to item 3 does.
  state.jump_to_item(50);
  EXPECT_EQ(state.scroll_position(), at(10));
  EXPECT_TRUE(state.is_following_end()) << "the end itself keeps following";
  state.jump_to_item(3);
  EXPECT_EQ(state.scroll_position(), at(3));
  EXPECT_EQ(state.end_following(), EndFollowing::Paused);
}

TEST(ListState, RevealingAnItem) {
  // 20 px items in a 100 px viewport with 10 px of padding above and below.
  struct Case {
    ListOffset from;
    std::size_t item;
    ListOffset to;
  };
  // For an item below the top one, the goal is top padding + the item's bottom − viewport + bottom
  // padding, and the view moves only if the goal isn't before the top item. For item 10 that is 10
  // + 220 − 100 + 10 = 140. A goal on a boundary is given as the end of the earlier item, hence
  // `at(6, 20)` and not `at(7, 0)`.
  const Case cases[] = {
      {at(5, 4), 3, at(3, 0)},    // above: to the top
      {at(5, 4), 5, at(5, 0)},    // the top item itself: to the top
      {at(5, 4), 6, at(5, 4)},    // goal 10 + 140 − 100 + 10 = 60, before item 5
      {at(5, 4), 10, at(6, 20)},  // goal 140: item 6 ends there (biased left)
      {at(5, 4), 9, at(5, 20)},   // goal 120: the top item's bottom
      {at(5, 4), 7, at(5, 4)},    // goal 80: item 3 ends there, before the top item
  };
  for (const Case& c : cases) {
    ListState state = laid_out(50, 20, 100, ListGravity::Top, {px(10), px(0), px(10), px(0)});
    state.inner()->borrow_mut()->scroll_top = c.from;
    state.scroll_to_reveal_item(c.item);
    EXPECT_EQ(state.scroll_position().item_ix, c.to.item_ix) << c.item;
    EXPECT_FLOAT_EQ(state.scroll_position().offset_in_item.value(), c.to.offset_in_item.value()) << c.item;
  }
  // A goal inside the top item gives its remainder, even when that moves
  // the view back: 5 + 160 − 100 + 5 = 70 lies 10 px into item 3.
  ListState state = laid_out(50, 20, 100, ListGravity::Top, {px(5), px(0), px(5), px(0)});
  // This position is 3 × 20 + 15 = 75 px down, so the goal of 70 moves the view back by 5 px. The
  // goal still lies in the top item; a goal in an earlier item would have left the position alone.
  state.inner()->borrow_mut()->scroll_top = at(3, 15);
  state.scroll_to_reveal_item(7);
  EXPECT_EQ(state.scroll_position(), at(3, 10));
}

TEST(ListState, ScrolledToEndIsUnknownUntilHeightsAreKnownAndContentOverflows) {
  ListState fresh(10, ListGravity::Top, px(0));
  fresh.apply_uniform_item_height(px(20));
  EXPECT_EQ(fresh.is_scrolled_to_end(), std::nullopt) << "never laid out";

  ListState unsized(10, ListGravity::Top, px(0));
  unsized.inner()->borrow_mut()->last_bounds = Bounds<Pixels>{{}, {px(100), px(50)}};
  EXPECT_EQ(unsized.is_scrolled_to_end(), std::nullopt) << "an item has neither size nor hint";

  // Three items take 60 px of the 100 px viewport, so there is nothing to scroll, and the answer
  // is empty instead of true.
  EXPECT_EQ(laid_out(3, 20, 100).is_scrolled_to_end(), std::nullopt) << "everything fits";

  ListState state = laid_out(10, 20, 100);
  EXPECT_EQ(state.is_scrolled_to_end(), false);
  state.jump_to_end();
  EXPECT_EQ(state.is_scrolled_to_end(), true);
  // A position needn't be the end index to count as the end: item 5 starts at 100 px, which is the
  // 200 px of content less the viewport.
  state.inner()->borrow_mut()->scroll_top = at(5, 0);  // 100 = 200 − 100
  EXPECT_EQ(state.is_scrolled_to_end(), true);
}

// A height given in advance and a measurement are separate facts: the total becomes 100 × 24 =
// 2400 and no item is left unsized, yet none counts as measured.
TEST(ListState, UniformHeightMakesTheTotalKnownWhileItemsStayUnmeasured) {
  ListState state(100, ListGravity::Top, px(0));
  EXPECT_TRUE(state.items().summary().unsized);
  state.apply_uniform_item_height(px(24));
  EXPECT_FLOAT_EQ(state.items().summary().height, 2400.0f);
  EXPECT_FALSE(state.items().summary().unsized);
  EXPECT_EQ(state.items().summary().measured_count, 0u);
}

TEST(ListState, RemeasuringRecordsAnAnchorOnlyForTheTopItem) {
  ListState state = laid_out(20, 20, 100);
  state.inner()->borrow_mut()->scroll_top = at(8, 6);
  // The top item is 8, outside items 2 to 4, so no anchor is recorded. The next call covers items
  // 7 to 9 and stores the top item's index and offset, not the start of the range.
  state.remeasure_items_with_scroll_anchor(2, 5);
  EXPECT_FALSE(state.inner()->borrow()->pending_anchor.has_value());
  state.remeasure_items_with_scroll_anchor(7, 10);
  ASSERT_TRUE(state.inner()->borrow()->pending_anchor.has_value());
  EXPECT_EQ(state.inner()->borrow()->pending_anchor->item_ix, 8u);
  EXPECT_FLOAT_EQ(state.inner()->borrow()->pending_anchor->offset_in_item.value(), 6.0f);
  EXPECT_FLOAT_EQ(state.items().summary().height, 400.0f) << "hints keep the heights";
}

// A row that grew below the top of the view is measured again without the
// anchored form's pull: neither the position nor an anchor already pending
// moves, whichever range is asked for.
TEST(ListState, RemeasuringWithoutAnAnchorLeavesThePositionAndAnyAnchorAlone) {
  struct Case {
    std::size_t from, to;
    bool pending;
    const char* why;
  };
  const Case cases[] = {
      {8, 9, false, "the top item itself records no anchor"},
      {2, 12, false, "a range around the top item"},
      {8, 9, true, "an anchor already pending stays where it was"},
      {15, 40, false, "a range past the end is clamped"},
      {5, 5, true, "an empty range does nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ListState state = laid_out(20, 20, 100);
    {
      auto inner = state.inner()->borrow_mut();
      inner->scroll_top = at(8, 6);
      // Differs from the scroll position in both item and offset, so an anchor rewritten from the
      // top item would show up as item 8 instead of 3.
      if (c.pending)
        inner->pending_anchor = PendingAnchor{3, px(4)};
    }
    state.remeasure_items(c.from, c.to);
    EXPECT_EQ(state.scroll_position(), at(8, 6));
    const std::optional<PendingAnchor> anchor = state.inner()->borrow()->pending_anchor;
    ASSERT_EQ(anchor.has_value(), c.pending);
    if (anchor) {
      EXPECT_EQ(anchor->item_ix, 3u);
    }
    const std::vector<ListItem> items = state.items().items();
    // Mirrors the clamping to the 20 items, which keeps the loop inside the vector for the range
    // 15 to 40. The empty range gives no iterations.
    const std::size_t to = std::min<std::size_t>(c.to, 20);
    for (std::size_t i = c.from; i < to; ++i)
      EXPECT_FALSE(items[i].measured) << i;
    EXPECT_FLOAT_EQ(state.items().summary().height, 400.0f) << "the last sizes stay as estimates";
  }
}

TEST(ListState, AnEstimatedSpliceGivesOnlyTheNewItemsTheEstimate) {
  ListState state = laid_out(6, 20, 100);
  // Two items leave and three arrive, so 6 − 2 + 3 = 7. The estimate belongs to items 2 to 4,
  // while the old item 4 moves to index 5 and keeps its 20 px, as does item 1 before the range.
  state.splice_estimated(2, 4, 3, px(100));
  const std::vector<ListItem> items = state.items().items();
  ASSERT_EQ(items.size(), 7u);
  EXPECT_FLOAT_EQ(items[1].height(), 20.0f);
  for (std::size_t i = 2; i < 5; ++i) {
    EXPECT_FALSE(items[i].measured);
    EXPECT_FLOAT_EQ(items[i].height(), 100.0f);
  }
  EXPECT_FLOAT_EQ(items[5].height(), 20.0f);
}

TEST(ListState, ScrollingMovesAPendingAnchorWithThePosition) {
  ListState state = laid_out(20, 20, 100);
  state.inner()->borrow_mut()->scroll_top = at(8, 6);
  state.remeasure_items_with_scroll_anchor(8, 9);
  // The position goes from 8 × 20 + 6 = 166 to 196 px, which is item 9 plus 16 px. The pending
  // anchor has to move to the same place, though only item 8 was remeasured.
  state.scroll_by(px(30));
  ASSERT_TRUE(state.inner()->borrow()->pending_anchor.has_value());
  EXPECT_EQ(state.inner()->borrow()->pending_anchor->item_ix, 9u);
  EXPECT_FLOAT_EQ(state.inner()->borrow()->pending_anchor->offset_in_item.value(), 16.0f);
  state.jump_to_item(20);
  EXPECT_FALSE(state.inner()->borrow()->pending_anchor.has_value()) << "the end has no item to anchor to";
}

TEST(ListState, TheScrollbarDragResumesFollowingOnlyWithinAPixelOfTheEnd) {
  // 10 items of 20 px in 100 px: the end is at 100.
  struct Case {
    float offset;
    EndFollowing follow;
    std::optional<ListOffset> position;
  };
  // Offsets are negative distances from the top. At −99.5 the view is half a pixel from the end
  // and snaps to the end index; −500 is limited to the end as well. At −98 it is 2 px away, so it
  // stays at 4 × 20 + 18 and following remains paused.
  const Case cases[] = {
      {-99.5f, EndFollowing::Following, at(10)},
      {-100, EndFollowing::Following, at(10)},
      {-500, EndFollowing::Following, at(10)},
      {-98, EndFollowing::Paused, at(4, 18)},
      {0, EndFollowing::Paused, at(0)},
  };
  for (const Case& c : cases) {
    ListState state = laid_out(10, 20, 100);
    state.follow_end();
    // Pauses following first, so that a `Following` result can only come from the drag and not
    // from the earlier `follow_end`.
    state.scroll_by(px(-50));
    ASSERT_EQ(state.end_following(), EndFollowing::Paused);
    state.begin_scrollbar_drag();
    state.set_offset_from_scrollbar({px(0), px(c.offset)});
    state.end_scrollbar_drag();
    EXPECT_EQ(state.end_following(), c.follow) << c.offset;
    EXPECT_EQ(state.inner()->borrow()->scroll_top, c.position) << c.offset;
  }
}

TEST(ListState, TheScrollbarAtTheEndOfABottomListForgetsThePosition) {
  ListState state = laid_out(10, 20, 100, ListGravity::Bottom);
  state.set_offset_from_scrollbar({px(0), px(-40)});
  // 40 px is a boundary, and here it is given as the start of item 2, not as the end of item 1,
  // unlike a reveal goal.
  EXPECT_EQ(state.scroll_position(), at(2));
  EXPECT_EQ(state.scroll_px_offset_for_scrollbar().y.value(), -40.0f);
  state.set_offset_from_scrollbar({px(0), px(-100)});
  // At the maximum offset, 200 − 100 = 100, a bottom list drops its stored position and lets the
  // gravity supply it. The scrollbar still reads −100 from that default.
  EXPECT_FALSE(state.inner()->borrow()->scroll_top.has_value());
  EXPECT_EQ(state.scroll_px_offset_for_scrollbar().y.value(), -100.0f);
  EXPECT_FLOAT_EQ(state.max_scroll_offset().value(), 100.0f);
}

TEST(ListState, TheScrollbarDoesNothingBeforeTheFirstLayout) {
  ListState state(10, ListGravity::Top, px(0));
  // Without bounds from a layout the call returns with nothing stored, so the gravity goes on
  // deciding the position.
  state.set_offset_from_scrollbar({px(0), px(-40)});
  EXPECT_FALSE(state.inner()->borrow()->scroll_top.has_value());
}

TEST(ListState, BoundsOfAnItemFollowThePosition) {
  ListState state = laid_out(10, 20, 100);
  {
    // Measured records, as a layout leaves them.
    auto inner = state.inner()->borrow_mut();
    std::vector<ListItem> items;
    for (int i = 0; i < 10; ++i)
      items.push_back(ListItem::measured_at({px(200), px(20)}, std::nullopt));
    // Replaces the records made by `laid_out`, which have heights but aren't measured;
    // `bounds_for_item` answers only for measured items.
    inner->items = ListItems::from_items(items);
    // The origin is away from zero so that the result shows whether the list's own place is added
    // to the item's.
    inner->last_bounds = Bounds<Pixels>{{px(5), px(50)}, {px(200), px(100)}};
    inner->scroll_top = at(2, 5);
  }
  EXPECT_EQ(state.bounds_for_item(1), std::nullopt) << "above the top item";
  EXPECT_EQ(state.bounds_for_item(10), std::nullopt) << "no such item";
  const std::optional<Bounds<Pixels>> bounds = state.bounds_for_item(3);
  ASSERT_TRUE(bounds);
  EXPECT_FLOAT_EQ(bounds->origin.x.value(), 5.0f);
  // Item 3 starts 60 px into the content and the view is 2 × 20 + 5 = 45 px down, so it appears 15
  // px below the list's top, at 65.
  EXPECT_FLOAT_EQ(bounds->origin.y.value(), 50.0f + 60 - 45);
  EXPECT_FLOAT_EQ(bounds->size.height.value(), 20.0f);
  state.remeasure_items_with_scroll_anchor(3, 4);
  EXPECT_EQ(state.bounds_for_item(3), std::nullopt) << "not measured since";
}

TEST(ListState, ResetForgetsThePositionButKeepsFollowing) {
  ListState state = laid_out(10, 20, 100);
  state.follow_end();
  // Starts a drag so that the reset has a `drag_start_height` to clear.
  state.begin_scrollbar_drag();
  state.reset_items(4);
  // This borrow lasts to the end of the test, so the checks read the fields through it and call
  // nothing on `state`.
  auto inner = state.inner()->borrow();
  EXPECT_EQ(inner->len(), 4u);
  EXPECT_TRUE(inner->reset);
  EXPECT_FALSE(inner->scroll_top.has_value());
  EXPECT_FALSE(inner->drag_start_height.has_value());
  EXPECT_EQ(inner->follow, EndFollowing::Following);
}

}  // namespace
}  // namespace fendrel

// The uniform list as a user meets it: it scrolls exactly like a div holding
// the same rows (wheel lines with their glide, touchpad pixels, item
// requests), moves before an enclosing scroll area, and keeps a focused row
// alive while it is scrolled out, so that keys still reach it and Tab walks
// the rows past the edge of the viewport.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/uniform_list.h"
#include "fendrel/testing/pointer_fixture.h"

namespace fendrel {
namespace {

using namespace std::chrono_literals;
using testing::PointerWindow;
using testing::size_of;

// One hundred rows of 20 px make 2000 px of content, so a 200 px viewport can scroll by at most
// 1800 px. That limit is the -1800 in the table of cases below.
constexpr std::size_t k_side_rows = 100;

// The hue is the index modulo 50, divided by 50: row 5 gets 0.1, and so does row 55. A colour read
// from the screen therefore tells rows apart only up to a multiple of 50.
Hsla row_shade(std::size_t ix) { return Hsla{static_cast<float>(ix % 50) / 50.0f, 1, 0.5f, 1}; }

// A row takes the full width of its parent and refuses to shrink. Otherwise a flex column of 200
// px would squeeze its hundred rows until they fit, and nothing would be left to scroll.
Div twenty_pixel_row(std::size_t ix) {
  return div()
      .size(Size<Length>{Length(DefiniteLength::from_fraction(1)), Length(px(20))})
      .flex_shrink(0.0f)
      .background(Fill(row_shade(ix)));
}

// Builds the half-open range [from, to), so 50 to 60 gives ten rows. The indices count from the
// start of the whole list, not of the range, which keeps a row's shade the same wherever it is
// drawn.
std::vector<AnyElement> twenty_pixel_rows(std::size_t from, std::size_t to) {
  std::vector<AnyElement> rows;
  for (std::size_t ix = from; ix < to; ++ix)
    rows.push_back(into_any_element(twenty_pixel_row(ix)));
  return rows;
}

// Lines of the wheel are 20 px in both scroll areas.
TextStyleRefinement twenty_pixel_lines() {
  TextStyleRefinement text;
  text.line_height = DefiniteLength(px(20));
  return text;
}

// The handles go into the view by value, yet the tests set and read offsets through their own
// copies. This works because copies of a handle share one scroll state.
struct SideBySide {
  UniformListScrollHandle list;
  ScrollHandle column;
};

// A uniform list at (0, 0) and a div column of the same rows at (200, 0),
// both 200 × 200.
PointerWindow::Build list_beside_column(SideBySide handles) {
  // Captures by value, because the returned builder is used after the parameter is gone.
  return [handles](Window&, App&) {
    // The list is told how many rows there are and fetches them by range, while the column below
    // must be given its rows up front. Both use the same row builder, so a difference in where
    // they land cannot come from the rows.
    UniformList rows = uniform_list(ElementId("rows"), k_side_rows, [](std::size_t from, std::size_t to, Window&,
                                                                        App&) { return twenty_pixel_rows(from, to); })
                           .track_scroll(handles.list)
                           .size(size_of(200, 200));
    Div column = div()
                     .id("column")
                     .size(size_of(200, 200))
                     .display(Display::Flex)
                     .flex_direction(FlexDirection::Column)
                     .overflow_y_scroll()
                     .track_scroll(handles.column);
    // The children are pushed in index order because the column's scroll_to_item takes the same
    // item numbers as the list: item 30 has to be row 30 in both for one expectation to fit both.
    for (std::size_t ix = 0; ix < k_side_rows; ++ix)
      column.push_child(into_any_element(twenty_pixel_row(ix)));
    return into_any_element(div()
                                .size(size_of(400, 200))
                                .display(Display::Flex)
                                .text(twenty_pixel_lines())
                                .child(std::move(rows))
                                .child(std::move(column)));
  };
}

// Each case puts both areas at the same start, does the same thing to both, and holds both to one
// pair of expected offsets.
TEST(UniformListLikeADiv, LandsWhereADivWithTheSameRowsLands) {
  // ToItem asks through the scroll handle inside the list's handle, ListRequest through the list's
  // own request. The column has one way of asking, so it gets the same call in both.
  enum class Act { Wheel, ToItem, ListRequest };
  struct Case {
    const char* name;
    // Offsets are zero at the top and become more negative as the view moves down the content.
    float start;
    Act act;
    // The delta is read by Wheel alone, the item and strategy by the two item acts. The remaining
    // act leaves them at filler values.
    ScrollDelta delta;
    std::size_t item;
    ScrollStrategy strategy;
    bool reduced_motion;
    // Where both are right after the event, and where they come to rest.
    float at_once;
    float at_rest;
  };
  const ScrollDelta none = ScrollDelta::pixels({px(0), px(0)});
  // An item to the top lands at minus its index times 20, so item 50 gives -1000, and item 99
  // would give -1980 but stops at -1800. Nearest moves just far enough: item 30 ends at 620, and
  // 620 less the 200 px viewport gives -420, while item 10, above the view, goes to its own top at
  // -200. Ten lines from -1700 would reach -1900 and stop at the same limit.
  const Case cases[] = {
      {"three lines glide", 0, Act::Wheel, ScrollDelta::lines({0, -3}), 0, {}, false, 0, -60},
      {"three lines with reduced motion", 0, Act::Wheel, ScrollDelta::lines({0, -3}), 0, {}, true, -60, -60},
      {"touchpad pixels", -20, Act::Wheel, ScrollDelta::pixels({px(0), px(-37.5f)}), 0, {}, false, -57.5f, -57.5f},
      {"lines past the end", -1700, Act::Wheel, ScrollDelta::lines({0, -10}), 0, {}, true, -1800, -1800},
      {"pixels past the top", -30, Act::Wheel, ScrollDelta::pixels({px(0), px(100)}), 0, {}, false, 0, 0},
      {"item 50 to the top", 0, Act::ToItem, none, 50, ScrollStrategy::Top, false, -1000, -1000},
      {"the last item to the top is clamped", 0, Act::ToItem, none, 99, ScrollStrategy::Top, false, -1800, -1800},
      {"an item in view to the top", -1000, Act::ToItem, none, 52, ScrollStrategy::Top, false, -1040, -1040},
      {"nearest below", 0, Act::ToItem, none, 30, ScrollStrategy::Nearest, false, -420, -420},
      {"nearest above", -1000, Act::ToItem, none, 10, ScrollStrategy::Nearest, false, -200, -200},
      {"nearest in view", -1000, Act::ToItem, none, 55, ScrollStrategy::Nearest, false, -1000, -1000},
      {"the list's own nearest request", 0, Act::ListRequest, none, 30, ScrollStrategy::Nearest, false, -420, -420},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Handles and window are made anew for each case, so no offset, pending request or unfinished
    // glide carries over into the next one.
    SideBySide handles;
    PointerWindow h(list_beside_column(handles));
    if (c.reduced_motion)
      h.set_reduced_motion(true);
    // The start offsets are set before the frame, so the event meets areas that have already been
    // laid out at that position.
    handles.list.set_offset({px(0), px(c.start)});
    handles.column.set_offset({px(0), px(c.start)});
    h.frame();
    switch (c.act) {
      case Act::Wheel:
        // The x of 100 falls in the list and 300 in the column, so each area gets its own wheel
        // event. No frame is run afterwards: the offsets at once are those the event itself leaves
        // behind.
        h.wheel(100, 100, c.delta);
        h.wheel(300, 100, c.delta);
        break;
      case Act::ToItem:
        // A request for an item is served while a frame is drawn, hence the frame here before the
        // offsets are compared.
        handles.list.base_handle().scroll_to_item(c.item, c.strategy);
        handles.column.scroll_to_item(c.item, c.strategy);
        h.frame();
        break;
      case Act::ListRequest:
        // The list's own request has its own alignment type, so the strategy is translated.
        // Whatever is not Top becomes Nearest; a case with another strategy would need a branch of
        // its own here.
        handles.list.request_scroll_to_item(
            c.item, c.strategy == ScrollStrategy::Top ? ItemScrollAlignment::Top : ItemScrollAlignment::Nearest);
        handles.column.scroll_to_item(c.item, c.strategy);
        h.frame();
        break;
    }
    EXPECT_FLOAT_EQ(handles.list.offset().y.value(), c.at_once) << "the list, at once";
    EXPECT_FLOAT_EQ(handles.column.offset().y.value(), c.at_once) << "the div, at once";
    // Half a second is enough for the glide of three lines to end. The offsets at rest are
    // compared with a small tolerance because a glide arrives through fractional steps, whereas
    // the offsets at once are compared as plain floats.
    h.advance(500ms);
    EXPECT_NEAR(handles.list.offset().y.value(), c.at_rest, 1e-3) << "the list, at rest";
    EXPECT_NEAR(handles.column.offset().y.value(), c.at_rest, 1e-3) << "the div, at rest";
    // A request left pending would be served again by a later frame and pull the list back after
    // the user had moved it.
    EXPECT_FALSE(handles.list.has_pending_scroll());
  }
}

TEST(UniformListLikeADiv, AGlideMovesItOverSeveralFramesAndShowsTheRowsItPasses) {
  SideBySide handles;
  PointerWindow h(list_beside_column(handles));
  // Five lines down at 20 px each put the resting offset at -100.
  h.wheel(100, 100, ScrollDelta::lines({0, -5}));
  std::vector<float> seen;
  // Stops as soon as the list is within a thousandth of a pixel of -100. The limit of 40 frames,
  // 640 ms in all, ends the loop even if the glide never gets there, and the check of the final
  // offset then fails.
  for (int frame = 0; frame < 40 && handles.list.offset().y.value() > -100 + 1e-3f; ++frame) {
    h.advance(16ms);
    seen.push_back(handles.list.offset().y.value());
  }
  ASSERT_GT(seen.size(), 3u) << "over several frames";
  // Read backwards, the offsets have to ascend: -20, -60, -90 becomes -90, -60, -20. That means no
  // frame moved the list back up, though two equal neighbours are allowed.
  EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend())) << "only ever downwards";
  EXPECT_NEAR(handles.list.offset().y.value(), -100, 1e-3);
  // One more frame draws the rows at the final offset before a pixel is read. At -100 the view
  // starts at 100 / 20 = row 5, and y = 5 lies within it.
  h.frame();
  EXPECT_EQ(h.color_at(100, 5), row_shade(5)) << "row 5 at the top after five lines";
}

TEST(UniformListLikeADiv, InsideAScrollingDivTheListMovesFirst) {
  auto outer = std::make_shared<ScrollHandle>();
  UniformListScrollHandle inner;
  auto seen = std::make_shared<std::vector<std::pair<float, float>>>();
  PointerWindow h([outer, inner, seen](Window&, App&) {
    UniformList rows = uniform_list(ElementId("inner"), 30, [](std::size_t from, std::size_t to, Window&,
                                                                App&) { return twenty_pixel_rows(from, to); })
                           .track_scroll(inner)
                           .size(size_of(100, 50))
                           .flex_shrink(0.0f)
                           .on_scroll_wheel([outer, inner, seen](const ScrollWheelEvent&, Window&, App&) {
                             // Records both offsets at the moment the list's own wheel listener
                             // runs. The expected pair (-10, 0) shows that the list has already
                             // moved by then and the outer area has not.
                             seen->emplace_back(inner.offset().y.value(), outer->offset().y.value());
                           });
    // The content is 50 px of list and a 300 px filler in a 100 px area, so the outer area can
    // scroll by up to 250 px. Neither child may shrink, or the content would fit and the outer
    // offset would stay at zero.
    Div area = div()
                   .id("outer")
                   .size(size_of(100, 100))
                   .display(Display::Flex)
                   .flex_direction(FlexDirection::Column)
                   .overflow_y_scroll()
                   .track_scroll(*outer)
                   .child(std::move(rows))
                   .child(div().size(size_of(10, 300)).flex_shrink(0.0f));
    return into_any_element(div().size(size_of(400, 300)).child(std::move(area)));
  });
  // The point lies in the list and so also in the area around it. The single event moves both by
  // 10 px: the list does not keep the event to itself while it still has room to scroll.
  h.wheel(50, 20, ScrollDelta::pixels({px(0), px(-10)}));
  EXPECT_EQ(inner.offset().y.value(), -10);
  EXPECT_EQ(outer->offset().y.value(), -10);
  ASSERT_EQ(seen->size(), 1u);
  EXPECT_EQ(seen->front(), std::pair(-10.0f, 0.0f)) << "the list moved before the area around it";
}

// ---------------------------------------------------------------------------
// Clicks on rows

// The list measures its first row from a copy of it that it only lays out;
// a frame drawn between a press and its release (the press focused
// something, or the pointer's hover redrew the row) must not lose the press
// of that row.
TEST(UniformListClicks, EveryRowTakesAClickWithAFrameBetweenPressAndRelease) {
  auto clicked = std::make_shared<std::vector<std::size_t>>();
  PointerWindow h([clicked](Window&, App&) {
    UniformList rows = uniform_list(ElementId("clicked rows"), 3, [clicked](std::size_t from, std::size_t to, Window&, App&) {
                         std::vector<AnyElement> out;
                         // The id of a row is its index and so is the same in every rebuild, which
                         // lets a press on one frame's row be matched with the release on the next
                         // frame's row.
                         for (std::size_t ix = from; ix < to; ++ix)
                           out.push_back(into_any_element(
                               twenty_pixel_row(ix)
                                   .on_click([clicked, ix](const ClickEvent&, Window&, App&) { clicked->push_back(ix); })
                                   .id(ElementId::integer(ix))));
                         return out;
                       }).size(size_of(200, 100));
    return into_any_element(div().size(size_of(200, 100)).child(std::move(rows)));
  });
  // These are the middles of rows 0, 1 and 2, then row 0 again, because the first row is the one
  // that also exists as a measured copy.
  for (const float y : {10.0f, 30.0f, 50.0f, 10.0f}) {
    h.move(100, y);
    h.click(100, y);
  }
  EXPECT_EQ(*clicked, (std::vector<std::size_t>{0, 1, 2, 0}));
}

// The copy of the first row that only gives the list its row height is
// never a second first row: each row's hover turns on and off once per
// entry of the pointer (a second copy would report it twice over), only the
// row under the pointer is hovered, and a click there is taken once.
TEST(UniformListClicks, TheMeasuredCopyOfTheFirstRowTakesNoHoverAndNoClick) {
  // Holds the last hover state reported for each row, the number of reports that changed nothing,
  // and the rows clicked in order.
  struct Seen {
    std::map<std::size_t, bool> hovered;
    std::size_t repeated = 0;
    std::vector<std::size_t> clicks;
  };
  auto seen = std::make_shared<Seen>();
  PointerWindow h([seen](Window&, App&) {
    UniformList rows = uniform_list(ElementId("hovered rows"), 3, [seen](std::size_t from, std::size_t to, Window&, App&) {
                         std::vector<AnyElement> out;
                         for (std::size_t ix = from; ix < to; ++ix)
                           out.push_back(into_any_element(
                               twenty_pixel_row(ix)
                                   .id(ElementId::integer(ix))
                                   .on_hover([seen, ix](bool hovered, Window&, App&) {
                                     // The comparison must come before the assignment in the next
                                     // line, or every report would count as a repeat. A row not
                                     // seen before starts as false in the map, so a first report
                                     // of true is a change and adds 0.
                                     seen->repeated += seen->hovered[ix] == hovered;
                                     seen->hovered[ix] = hovered;
                                   })
                                   .on_click([seen, ix](const ClickEvent&, Window&, App&) { seen->clicks.push_back(ix); })));
                         return out;
                       }).size(size_of(200, 100));
    return into_any_element(div().size(size_of(200, 100)).child(std::move(rows)));
  });
  // The rows come out in ascending order because the map is sorted by index, so a plain vector
  // comparison is enough.
  const auto hovered_rows = [&] {
    std::vector<std::size_t> rows;
    for (const auto& [ix, hovered] : seen->hovered)
      if (hovered)
        rows.push_back(ix);
    return rows;
  };
  // The steps enter row 0, pass to row 1 and back, leave the list altogether (y = 250 is below its
  // 100 px), and enter row 0 again. Each expectation is the full set, so a row whose hover was
  // never switched off shows up too.
  const struct {
    float y;
    std::vector<std::size_t> hovered;
  } steps[] = {{10, {0}}, {30, {1}}, {10, {0}}, {250, {}}, {10, {0}}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.y);
    h.move(100, step.y);
    EXPECT_EQ(hovered_rows(), step.hovered);
  }
  h.click(100, 10);
  EXPECT_EQ(hovered_rows(), (std::vector<std::size_t>{0}));
  EXPECT_EQ(seen->repeated, 0u) << "a hover reported twice comes from a second copy of the row";
  EXPECT_EQ(seen->clicks, (std::vector<std::size_t>{0}));
}

// ---------------------------------------------------------------------------
// Focus in rows

// Rows of 20 px, each tracking its own focus handle (a Tab stop) and logging
// the keys it receives.
struct FocusRows {
  UniformListScrollHandle scroll;
  std::shared_ptr<std::vector<FocusHandle>> handles = std::make_shared<std::vector<FocusHandle>>();
  std::shared_ptr<std::vector<std::string>> keys = std::make_shared<std::vector<std::string>>();
  // Holds one entry per call of the row callback, whether the call was for the visible rows or for
  // a single row.
  std::shared_ptr<std::vector<std::pair<std::size_t, std::size_t>>> ranges =
      std::make_shared<std::vector<std::pair<std::size_t, std::size_t>>>();
};

PointerWindow::Build focusable_rows(FocusRows rows) {
  return [rows](Window&, App& app) {
    // The handles need the App and are therefore made in the first build. Later builds find 100 of
    // them and add none, so a row keeps its focus identity from frame to frame.
    while (rows.handles->size() < k_side_rows)
      rows.handles->push_back(FocusHandle(app.focus_handles()).tab_stop(true));
    UniformList list =
        uniform_list(ElementId("focus rows"), k_side_rows,
                     [rows](std::size_t from, std::size_t to, Window&, App&) {
                       rows.ranges->emplace_back(from, to);
                       std::vector<AnyElement> out;
                       for (std::size_t ix = from; ix < to; ++ix) {
                         auto keys = rows.keys;
                         out.push_back(into_any_element(
                             twenty_pixel_row(ix)
                                 .id(ElementId::integer(ix))
                                 .track_focus((*rows.handles)[ix])
                                 .on_key_down([keys, ix](const KeyDownEvent& event, Window&, App&) {
                                   keys->push_back(std::to_string(ix) + ":" + event.keystroke.key);
                                 })));
                       }
                       return out;
                     })
            .track_scroll(rows.scroll)
            .size(size_of(200, 200));
    return into_any_element(div().size(size_of(400, 300)).child(std::move(list)));
  };
}

// Sends a key press without a release, straight to the window; which row gets it depends on the
// focus alone.
void type_key(PointerWindow& h, const char* key) {
  Keystroke keystroke;
  keystroke.key = key;
  h.input(KeyDownEvent{keystroke, false, false});
}

TEST(UniformListFocus, AFocusedRowScrolledOutStaysRenderedAndKeepsItsKeys) {
  FocusRows rows;
  PointerWindow h(focusable_rows(rows));
  // At offset 0, y = 50 falls in row 2, which spans 40 to 60.
  h.click(100, 50);
  ASSERT_EQ(h.focused(), (*rows.handles)[2].id()) << "a press focuses the row under it";
  h.wheel(100, 100, ScrollDelta::pixels({px(0), px(-1000)}));
  // Forgets the calls made so far, so that the search below sees only those of the next frame.
  rows.ranges->clear();
  h.frame();
  EXPECT_EQ(h.color_at(100, 50), row_shade(52)) << "the view shows rows 50 to 59";
  // The kept row is asked for in a call of its own, as the range 2 to 3, apart from the visible
  // range 50 to 60. Drawing everything from row 2 to row 60 would not satisfy this.
  EXPECT_NE(std::find(rows.ranges->begin(), rows.ranges->end(), std::pair<std::size_t, std::size_t>{2, 3}),
            rows.ranges->end())
      << "the focused row is still rendered";
  EXPECT_EQ(h.focused(), (*rows.handles)[2].id());
  type_key(h, "x");
  EXPECT_EQ(*rows.keys, (std::vector<std::string>{"2:x"})) << "keys still reach the focused row";
  // The path ends with the focused element. Finding row 2 there shows that it takes part in key
  // dispatch although it is out of view.
  const std::vector<FocusId> path =
      testing::in_window(h.cx, h.handle, [](Window& window, App&) { return window.focus_path(); });
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.back(), (*rows.handles)[2].id());
  EXPECT_FLOAT_EQ(rows.scroll.offset().y.value(), -1000) << "keeping the row alive does not scroll back to it";

  // With the focus gone, the row goes with the rest.
  h.with_window([](Window& window, App&) { window.blur(); });
  // Cleared once more, since the earlier frame did render row 2 and would spoil the check that it
  // is now gone.
  rows.ranges->clear();
  h.frame();
  EXPECT_EQ(std::find(rows.ranges->begin(), rows.ranges->end(), std::pair<std::size_t, std::size_t>{2, 3}),
            rows.ranges->end());
}

TEST(UniformListFocus, TabWalksTheRowsAndBringsAFocusedRowIntoView) {
  FocusRows rows;
  PointerWindow h(focusable_rows(rows));
  // y = 170 falls in row 8, which spans 160 to 180.
  h.click(100, 170);
  ASSERT_EQ(h.focused(), (*rows.handles)[8].id());
  struct Step {
    bool forward;
    std::size_t row;
    float offset;
  };
  // Row 10 spans 200 to 220, so its bottom edge fits at -20, and row 11 fits at -40. From there
  // the view covers rows 2 to 11, so walking back to row 7 scrolls nothing. Row 1 starts at 20 and
  // pulls the offset to -20.
  const Step steps[] = {
      {true, 9, 0},     // the last row in view
      {true, 10, -20},  // one past the bottom: rendered beside the focus, then scrolled in
      {true, 11, -40},
      {false, 10, -40},
      {false, 9, -40},
      {false, 8, -40},
      {false, 7, -40},
      {false, 1, -20},  // after six more steps back
  };
  std::size_t done = 0;
  for (const Step& step : steps) {
    // Row 1 marks the step that takes six moves, from row 7 down to row 1; the other steps take
    // one.
    const std::size_t times = step.row == 1 ? 6 : 1;
    for (std::size_t i = 0; i < times; ++i) {
      h.with_window([&](Window& window, App&) {
        if (step.forward)
          window.focus_next();
        else
          window.focus_prev();
      });
      // The frame after each move brings the focused row into view and renders the rows around it,
      // so that the next move finds a neighbour to go to.
      h.frame();
    }
    SCOPED_TRACE(::testing::Message() << "step " << done++ << " to row " << step.row);
    EXPECT_EQ(h.focused(), (*rows.handles)[step.row].id());
    EXPECT_FLOAT_EQ(rows.scroll.offset().y.value(), step.offset);
  }
}

TEST(UniformListFocus, AClickOnARowCutByTheEdgeDoesNotScroll) {
  FocusRows rows;
  PointerWindow h(focusable_rows(rows));
  // At -10 the first row spans -10 to 10, so the click at y = 5 hits its visible half. Bringing it
  // fully into view would set the offset to 0; focus from a click must not do that, unlike focus
  // from Tab.
  rows.scroll.set_offset({px(0), px(-10)});
  h.frame();
  h.click(100, 5);
  // The second frame gives a scroll asked for by the click the chance to take effect before the
  // offset is compared.
  h.frame();
  EXPECT_EQ(h.focused(), (*rows.handles)[0].id());
  EXPECT_FLOAT_EQ(rows.scroll.offset().y.value(), -10);
}

}  // namespace
}  // namespace fendrel

namespace fendrel {
namespace {

// Two groups painted in the order A, B, with B's tab index below A's: Tab
// walks B's stops first, and each group keeps its own stops together, in
// the order they were painted.
TEST(TabOrder, AGroupPlacesItsStopsTogetherAtItsIndex) {
  struct Case {
    bool grouped;
    std::vector<std::string> order;
  } const cases[] = {
      {true, {"b1", "b2", "a1", "a2"}},
      {false, {"a1", "a2", "b1", "b2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grouped ? "grouped" : "plain");
    auto handles = std::make_shared<std::vector<std::pair<std::string, FocusHandle>>>();
    const bool grouped = c.grouped;
    PointerWindow h([handles, grouped](Window&, App& app) {
      // The handles are made once and kept, so rebuilding the view does not change the ids the
      // walk is compared with.
      if (handles->empty()) {
        for (const char* name : {"a1", "a2", "b1", "b2"})
          handles->emplace_back(name, FocusHandle(app.focus_handles()).tab_stop(true));
      }
      // Makes a box with the given tab index that holds two stops, the handles at first and first
      // + 1.
      auto group = [&](std::int64_t index, std::size_t first) {
        Div box = div().size(size_of(100, 40)).tab_index(index);
        // The auto(...) makes a new value of the moved box, so the result of the call never refers
        // to the very object being assigned to.
        if (grouped)
          box = auto(std::move(box)).tab_group();
        for (std::size_t ix = first; ix < first + 2; ++ix)
          box.push_child(into_any_element(div().size(size_of(40, 40)).track_focus((*handles)[ix].second)));
        return box;
      };
      return into_any_element(div().size(size_of(400, 300)).child(group(1, 0)).child(group(0, 2)));
    });
    std::vector<std::string> walked;
    // Nothing has the focus at first, so the first move lands on the first stop, and four moves
    // visit all four.
    for (std::size_t step = 0; step < c.order.size(); ++step) {
      h.with_window([](Window& window, App&) { window.focus_next(); });
      // The focus is turned back into a name. A move that lands on none of the four adds nothing,
      // which leaves the walk too short and fails the comparison.
      for (const auto& [name, handle] : *handles) {
        if (h.focused() == handle.id())
          walked.push_back(name);
      }
    }
    EXPECT_EQ(walked, c.order);
  }
}

}  // namespace
}  // namespace fendrel

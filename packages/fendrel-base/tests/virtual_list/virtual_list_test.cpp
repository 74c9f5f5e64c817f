// The virtual list: its steps as tables (the position table and its mend
// for unusable sizes, item requests, clamping, the visible range), and the
// list in a window on the test platform: what is rendered and where, with
// 100,000 rows, requests through the handle, bad offsets and sizes, lists
// that keep or rebuild their table, callbacks that return too few or too
// many elements, horizontal lists and lists sized by their content.
#include "fendrel_base/virtual_list/virtual_list.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/window_fixture.h"

namespace fendrel_base::virtual_list {
namespace {

using namespace fendrel;
using fendrel::testing::open_view;
using fendrel::testing::size_of;
using fendrel::testing::test_window;

// Compares unequal to everything, itself included, which is what the test of kept tables relies
// on.
constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();
// Serves as an unusable size, and as an offset also as a way to ask for the very end.
constexpr float k_inf = std::numeric_limits<float>::infinity();

// Makes a new shared list at each call, so two calls with the same sizes give equal contents
// behind different pointers.
ItemSizes sizes_of(const std::vector<Size<Pixels>>& sizes) {
  return std::make_shared<const std::vector<Size<Pixels>>>(sizes);
}
// The height comes before the width here, the other way round from `Size`. The default width of
// 100 is less than the 200 px window, so a vertical list of such rows has nothing to scroll
// sideways.
ItemSizes rows(std::size_t count, float height, float width = 100) {
  return sizes_of(std::vector<Size<Pixels>>(count, Size<Pixels>{px(width), px(height)}));
}

std::vector<float> values(const std::vector<Pixels>& list) {
  std::vector<float> out;
  for (Pixels p : list)
    out.push_back(p.value());
  return out;
}

// Starts from an empty layout, so there is no earlier table to keep and the result depends on the
// arguments alone.
ItemSizeLayout table(const ItemSizes& sizes, Axis axis = Axis::Vertical, float gap = 0, Size<Pixels> sample = {}) {
  return update_item_size_layout(ItemSizeLayout{}, sizes, axis, px(gap), sample);
}

// A request for `index` with `strategy`, made at offset `from`; `to` is the
// offset it leads to.
struct RequestCase {
  const char* why;
  std::size_t index;
  ItemScrollAlignment strategy;
  // Offsets are zero or negative once the list has scrolled: -300 means that the content has moved
  // up by 300 and the viewport begins at 300.
  float from;
  float to;
};

// ---------------------------------------------------------------------------
// Steps

TEST(VirtualListTable, ExtentsOriginsAndContent) {
  struct Case {
    const char* why;
    std::vector<Size<Pixels>> sizes;
    Axis axis;
    float gap;
    // An item's extent includes the gap after it, except for the last one. Heights of 10, 20 and
    // 30 with a gap of 5 give 15, 25 and 30.
    std::vector<float> extents;
    // Each origin is the sum of the extents before it: 0, then 15, then 15 + 25 = 40. The content
    // ends at 40 + 30 = 70.
    std::vector<float> origins;
    float content;
  };
  const Case cases[] = {
      {"heights with a gap, none after the last",
       {{px(50), px(10)}, {px(50), px(20)}, {px(50), px(30)}},
       Axis::Vertical, 5, {15, 25, 30}, {0, 15, 40}, 70},
      {"a horizontal list uses the widths",
       {{px(10), px(99)}, {px(20), px(99)}},
       Axis::Horizontal, 2, {12, 20}, {0, 12}, 32},
      {"one item gets no gap", {{px(1), px(8)}}, Axis::Vertical, 5, {8}, {0}, 8},
      {"no items", {}, Axis::Vertical, 5, {}, {}, 0},
      {"negative and not-finite sizes count as 0",
       {{px(0), px(-5)}, {px(0), px(k_nan)}, {px(0), px(k_inf)}, {px(0), px(-k_inf)}, {px(0), px(10)}},
       Axis::Vertical, 1, {1, 1, 1, 1, 10}, {0, 1, 2, 3, 4}, 14},
      {"a negative gap counts as 0", {{px(0), px(10)}, {px(0), px(10)}}, Axis::Vertical, -4, {10, 10}, {0, 10}, 20},
      {"a not-a-number gap counts as 0", {{px(0), px(10)}, {px(0), px(10)}}, Axis::Vertical, k_nan, {10, 10}, {0, 10}, 20},
  };
  for (const Case& c : cases) {
    const ItemSizeLayout layout = table(sizes_of(c.sizes), c.axis, c.gap);
    EXPECT_EQ(values(*layout.extents), c.extents) << c.why;
    EXPECT_EQ(values(*layout.origins), c.origins) << c.why;
    // Reads the content size along the list's own axis, so the same check serves vertical and
    // horizontal cases.
    EXPECT_FLOAT_EQ(along(layout.content_size, c.axis).value(), c.content) << c.why;
  }
}

// Two items of 3e38 already add up to more than a float can hold, so plain addition would give
// infinity from the second item on. Positions have to stay finite and in order for a search among
// them to work.
TEST(VirtualListTable, HugeSizesSaturateSoThePositionsStayOrderedAndFinite) {
  const ItemSizeLayout layout =
      table(sizes_of({{px(0), px(3e38f)}, {px(0), px(3e38f)}, {px(0), px(3e38f)}, {px(0), px(20)}}));
  float last_end = 0;
  for (std::size_t i = 0; i < layout.count(); ++i) {
    const float end = ((*layout.origins)[i] + (*layout.extents)[i]).value();
    EXPECT_TRUE(std::isfinite(end)) << i;
    // Equality is allowed: once the sum has saturated, later items may end at the same place.
    EXPECT_GE(end, last_end) << i;
    last_end = end;
  }
  EXPECT_TRUE(std::isfinite(layout.content_size.height.value()));
}

TEST(VirtualListTable, KeptForTheSameListOrAnEqualCopyRebuiltForAChange) {
  const ItemSizes sizes = rows(3, 20);
  // The sample is 80 wide here and 90 in the updates below, so a cross size left over from this
  // table would show.
  const ItemSizeLayout first = table(sizes, Axis::Vertical, 0, {px(80), px(20)});
  struct Case {
    const char* why;
    ItemSizes next;
    float gap;
    bool kept;
  };
  // Both lists start out equal to `sizes` and then differ in one height, so a rebuild can be due
  // to that item alone.
  std::vector<Size<Pixels>> changed(3, {px(100), px(20)});
  changed[1].height = px(25);
  std::vector<Size<Pixels>> with_nan(3, {px(100), px(20)});
  with_nan[2].height = px(k_nan);
  const Case cases[] = {
      {"the same list", sizes, 0, true},
      {"an equal copy", rows(3, 20), 0, true},
      {"a change of the gap alone", sizes, 7, true},
      {"one height changed", sizes_of(changed), 0, false},
      {"one item more", rows(4, 20), 0, false},
      {"no list at all counts as empty", nullptr, 0, false},
  };
  for (const Case& c : cases) {
    const ItemSizeLayout next = update_item_size_layout(first, c.next, Axis::Vertical, px(c.gap), {px(90), px(20)});
    // Extents and origins are held by pointer, and it is the pointers that are compared: equal
    // means the same arrays were taken over, not just arrays with the same numbers.
    EXPECT_EQ(next.extents == first.extents, c.kept) << c.why;
    EXPECT_EQ(next.origins == first.origins, c.kept) << c.why;
    EXPECT_FLOAT_EQ(next.content_size.width.value(), 90) << c.why << ": the cross size is the new sample's";
    // A null list has no reference to expect, so in that case the field is compared with itself.
    EXPECT_EQ(next.sizes, c.next ? c.next : next.sizes) << c.why << ": the table knows the list by its new reference";
  }
  // A list with a NaN never equals another, even an identical copy.
  const ItemSizeLayout nan_table = table(sizes_of(with_nan));
  // Comparing the lists item by item meets NaN against NaN, which is unequal, so the table is
  // built anew and its arrays have a new address.
  EXPECT_NE(update_item_size_layout(nan_table, sizes_of(with_nan), Axis::Vertical, px(0), {}).extents,
            nan_table.extents);
}

TEST(VirtualListSteps, ItemRequests) {
  // Twenty items of 40 (origin 400 for item 10) in a viewport of 200.
  const ItemSizeLayout layout = table(rows(20, 40));
  // Item 10 spans 400 to 440. Centred, its middle at 420 less half the viewport gives 320, so the
  // offset is -320. From below, its end meets the bottom at 440 - 200 = 240. At -300 the viewport
  // covers 300 to 500 and holds the whole item, so nothing changes.
  const RequestCase cases[] = {
      {"centre, before clamping", 10, ItemScrollAlignment::Center, 0, -320},
      {"centre on the first item goes past the start", 0, ItemScrollAlignment::Center, -300, 80},
      {"nearest, fully visible: unchanged", 10, ItemScrollAlignment::Nearest, -300, -300},
      {"top, fully visible: unchanged too", 10, ItemScrollAlignment::Top, -300, -300},
      {"bottom, fully visible: unchanged too", 10, ItemScrollAlignment::Bottom, -300, -300},
      {"nearest, above the viewport: its start at the top", 10, ItemScrollAlignment::Nearest, -500, -400},
      {"nearest, partly above", 10, ItemScrollAlignment::Nearest, -410, -400},
      {"nearest, below the viewport: its end at the bottom", 10, ItemScrollAlignment::Nearest, 0, -240},
      {"nearest, partly below", 10, ItemScrollAlignment::Nearest, -230, -240},
      {"past the end: dropped", 500, ItemScrollAlignment::Nearest, -100, -100},
      {"centre past the end: dropped", 500, ItemScrollAlignment::Center, -100, -100},
      {"just past the last item: dropped", 20, ItemScrollAlignment::Nearest, 0, 0},
      {"the last item", 19, ItemScrollAlignment::Nearest, 0, -600},
  };
  for (const RequestCase& c : cases) {
    // The middle field is an offset added to the index; it stays 0 in these cases and is used in
    // the last check of this test.
    const PendingItemScroll request{c.index, 0, c.strategy};
    EXPECT_FLOAT_EQ(serve_item_scroll(request, layout, px(c.from), px(200)).value(), c.to) << c.why;
  }
  // With no items even a small index is past the end, and -7 comes back untouched.
  EXPECT_FLOAT_EQ(serve_item_scroll({3, 0, ItemScrollAlignment::Center}, table(rows(0, 40)), px(-7), px(200)).value(),
                  -7)
      << "an empty table leaves the offset";
  // The largest index plus 5 wraps round to 4, which is a real item in this table. Without a check
  // for the wrap the list would jump to item 4.
  EXPECT_FLOAT_EQ(serve_item_scroll({std::numeric_limits<std::size_t>::max(), 5, ItemScrollAlignment::Nearest}, layout,
                                    px(-40), px(200))
                      .value(),
                  -40)
      << "an index offset that wraps counts as past the end";
}

TEST(VirtualListSteps, Clamping) {
  struct Case {
    const char* why;
    Point<Pixels> offset;
    Size<Pixels> content;
    Point<Pixels> clamped;
  };
  // The furthest offset on an axis is the viewport less the content, but never above 0. For 300 ×
  // 2000 of content that is 100 - 300 = -200 across and 200 - 2000 = -1800 down.
  const Size<Pixels> viewport{px(100), px(200)};
  const Case cases[] = {
      {"within range", {px(0), px(-300)}, {px(100), px(2000)}, {px(0), px(-300)}},
      {"positive offsets go to 0", {px(40), px(120)}, {px(300), px(2000)}, {px(0), px(0)}},
      {"past the end stops at the end", {px(-500), px(-5000)}, {px(300), px(2000)}, {px(-200), px(-1800)}},
      {"content that fits holds at 0", {px(-10), px(-10)}, {px(60), px(150)}, {px(0), px(0)}},
      {"no content holds at 0", {px(-10), px(-10)}, {px(0), px(0)}, {px(0), px(0)}},
      {"not a number counts as 0", {px(k_nan), px(k_nan)}, {px(300), px(2000)}, {px(0), px(0)}},
      {"infinities go to the ends", {px(k_inf), px(-k_inf)}, {px(300), px(2000)}, {px(0), px(-1800)}},
  };
  for (const Case& c : cases) {
    const Point<Pixels> clamped = clamp_scroll_offset(c.offset, viewport, c.content);
    // The axes are clamped independently, so both are checked in each case, even where one of them
    // has nothing to scroll.
    EXPECT_FLOAT_EQ(clamped.x.value(), c.clamped.x.value()) << c.why;
    EXPECT_FLOAT_EQ(clamped.y.value(), c.clamped.y.value()) << c.why;
  }
}

TEST(VirtualListSteps, VisibleRanges) {
  struct Case {
    const char* why;
    ItemSizes sizes;
    // At -50 the viewport covers 50 to 150. Item 2 spans 40 to 60 and still shows, item 7 spans
    // 140 to 160, and one more makes the range end at 9.
    float offset;
    float viewport;
    // A top padding widens the view backwards. At -45 with a padding of 10, content from 35 on can
    // show, so item 1, which spans 20 to 40, comes back into the range.
    float padding;
    // The end is one past the last item. An item that starts exactly on the far edge counts as
    // reached: at offset 0, item 5 starts at 100, item 6 is the one more, and the range ends at 7.
    ItemRange range;
  };
  const Case cases[] = {
      {"items 2 to 7 show, 7 crosses the far edge, 8 is the one more", rows(100, 20), -50, 100, 0, {2, 9}},
      {"a top padding shows the end of item 1 in its band", rows(100, 20), -45, 100, 10, {1, 9}},
      {"without it item 1 is gone", rows(100, 20), -45, 100, 0, {2, 9}},
      {"at the start", rows(100, 20), 0, 100, 0, {0, 7}},
      {"at the end, nothing beyond the last", rows(100, 20), -1900, 100, 0, {95, 100}},
      {"fewer items than the viewport holds", rows(3, 20), 0, 100, 0, {0, 3}},
      {"no items", rows(0, 20), 0, 100, 0, {0, 0}},
      {"zero-size items before a real one", sizes_of({{px(0), px(0)}, {px(0), px(0)}, {px(0), px(30)}}), 0, 100, 0,
       {2, 3}},
      {"an offset far past the end", rows(100, 20), -1e7f, 100, 0, {100, 100}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(visible_item_range(table(c.sizes), px(c.offset), px(c.viewport), px(c.padding)), c.range) << c.why;
}

// ---------------------------------------------------------------------------
// In a window

// What the owner hands the list, and what the list asked of it.
struct Owner {
  // 100 rows of 20 make 2,000 px of content in a 200 px viewport, so the furthest offset is -1,800
  // unless a test changes the sizes.
  ItemSizes sizes = rows(100, 20);
  Axis axis = Axis::Vertical;
  VirtualListSizing sizing = VirtualListSizing::ByStyle;
  // The item to lay out as the sample for the cross size; left empty, the list chooses.
  std::optional<std::size_t> measured_item;
  std::optional<DefiniteLength> padding;
  std::optional<DefiniteLength> gap;
  std::optional<float> border;
  // Exposed to assistive technology as a list with this label.
  std::optional<const char*> a11y_label;
  // How many elements the callback returns: as many as asked, or this many
  // whatever was asked.
  std::optional<std::size_t> returned;
  // The list sits in a 200 × 200 box, or in one 200 wide with no height.
  bool open_height = false;
  // One entry for each call of the callback. With items in the list, the sample's range comes
  // first and the visible range after it.
  std::vector<ItemRange> ranges;
  // Includes the sample, so it runs one ahead of the length of the visible range.
  std::size_t rendered = 0;
};

// Keeps no list between frames: `render` builds one from the owner's fields each time, so a test
// changes the owner and draws again. What has to last, such as the offset and a pending request,
// is reached through the handle.
struct ListView {
  // A copy of the test's handle. Copies share their state, which is how the test reads offsets
  // that were settled during the frame.
  VirtualListScrollHandle handle;
  std::shared_ptr<Owner> owner;
  // Read by the callback inside its update of this view.
  int marker = 7;

  Div render(Window&, Context<ListView>& cx) {
    Owner& o = *owner;
    VirtualList list = virtual_list(
        cx.entity(), ElementId::name(SharedString("items")), o.axis, o.sizes,
        [](ListView& view, ItemRange range, Window&, Context<ListView>&) {
          // Reaches the owner through the view it is given instead of capturing a reference to the
          // local in `render`, which is gone if the callback runs after `render` has returned.
          Owner& o = *view.owner;
          EXPECT_EQ(view.marker, 7) << "the callback gets the view's value";
          o.ranges.push_back(range);
          // Applies to the sample's call as well: when `returned` is 0, the list gets no sample
          // either.
          const std::size_t count = o.returned.value_or(range.size());
          std::vector<Div> items;
          for (std::size_t k = 0; k < count; ++k) {
            // Past the range (too many returned) the last size serves.
            const std::size_t index = std::min(range.start + k, o.sizes->size() - 1);
            // The owner draws an unusable size as nothing.
            auto usable = [](Pixels p) { return std::isfinite(p.value()) && p.value() > 0 ? p : px(0); };
            const Size<Pixels> size{usable((*o.sizes)[index].width), usable((*o.sizes)[index].height)};
            // A fixed size and a fill of its own give each visible item a quad in the scene, which
            // is what `drawn` reads back.
            items.push_back(div()
                                .size(Size<Length>{Length(size.width), Length(size.height)})
                                .background(Fill(Hsla{0.1f * static_cast<float>(index % 10), 1, 0.5f, 1})));
          }
          o.rendered += items.size();
          return items;
        });
    VirtualList tracked = std::move(list).track_scroll(handle).with_sizing(o.sizing);
    // An option consumes the list and its result goes through a second variable, so `tracked` is
    // never assigned from itself.
    if (o.measured_item) {
      VirtualList measured = std::move(tracked).with_measured_item(*o.measured_item);
      tracked = std::move(measured);
    }
    if (o.padding) {
      VirtualList padded = std::move(tracked).padding(*o.padding);
      tracked = std::move(padded);
    }
    if (o.gap) {
      VirtualList spaced = std::move(tracked).gap(*o.gap);
      tracked = std::move(spaced);
    }
    if (o.border) {
      VirtualList bordered = std::move(tracked).border_widths(AbsoluteLength(px(*o.border)));
      tracked = std::move(bordered);
    }
    if (o.a11y_label) {
      VirtualList labelled = std::move(tracked)
                                 .role(A11yRole::List)
                                 .aria_label(SharedString::from_static(*o.a11y_label))
                                 .aria_value(SharedString::from_static("first rows"));
      tracked = std::move(labelled);
    }
    // The inner box has a width but no height, so the height has to come from the list inside it.
    // This is where sizing by style and by content differ.
    if (o.open_height) {
      Div box = div();
      box.style().size.width = Length(px(200));
      return div().size(size_of(200, 200)).child(std::move(box).child(std::move(tracked)));
    }
    return div().size(size_of(200, 200)).child(std::move(tracked));
  }
};

// A 200 × 200 window on `owner`'s list, scrolling through `scroll`.
class ListWindow {
 public:
  // The handle is copied into the view, so the caller can go on steering the list through its own.
  // The window is as large as the list's box, so window positions are also positions in the list.
  ListWindow(std::shared_ptr<Owner> owner, VirtualListScrollHandle scroll) : m_owner(std::move(owner)) {
    m_window = open_view<ListView>(m_cx, [&](Context<ListView>&) { return ListView{scroll, m_owner}; },
                                   {px(200), px(200)});
  }
  // One frame, with the owner's record of it started afresh.
  void draw() {
    // Opening a window may already have drawn, so without this the record could mix several
    // frames.
    m_owner->ranges.clear();
    m_owner->rendered = 0;
    // Rendering is forced, because a change to the owner or its fields does not mark the window as
    // needing a new frame.
    test_window(m_cx, m_window).simulate_request_frame({.must_present = false, .must_render = true});
  }
  // The painted items: one quad each, in paint order.
  std::vector<Bounds<Pixels>> drawn() {
    std::vector<Bounds<Pixels>> out;
    for (const Quad& quad : test_window(m_cx, m_window).last_drawn_scene()->quads())
      out.push_back({{px(quad.bounds.origin.x.value()), px(quad.bounds.origin.y.value())},
                     {px(quad.bounds.size.width.value()), px(quad.bounds.size.height.value())}});
    return out;
  }
  std::vector<float> drawn_tops() {
    std::vector<float> tops;
    for (const Bounds<Pixels>& b : drawn())
      tops.push_back(b.origin.y.value());
    return tops;
  }
  fendrel::testing::TestAppContext& cx() { return m_cx; }
  AnyWindowHandle window() const { return m_window; }

 private:
  fendrel::testing::TestAppContext m_cx;
  std::shared_ptr<Owner> m_owner;
  AnyWindowHandle m_window;
};

// Tests set up `owner` and `scroll` first, then call `open`, then `draw`. The other helpers reach
// into the opened window, so they must not be called before `open`.
class VirtualListWindow : public ::testing::Test {
 protected:
  // Builds the window late, so that the first render already sees what the test put into the
  // owner.
  void open() { m_list.emplace(owner, scroll); }
  void draw() { m_list->draw(); }
  std::vector<Bounds<Pixels>> drawn() { return m_list->drawn(); }
  std::vector<float> drawn_tops() { return m_list->drawn_tops(); }
  fendrel::testing::TestAppContext& cx() { return m_list->cx(); }
  AnyWindowHandle window() const { return m_list->window(); }

  VirtualListScrollHandle scroll;
  std::shared_ptr<Owner> owner = std::make_shared<Owner>();

 private:
  // Empty until `open`; the accessors dereference it without a check.
  std::optional<ListWindow> m_list;
};

TEST_F(VirtualListWindow, AHundredThousandRowsRenderOnlyTheVisibleOnesOneMoreAndTheSample) {
  owner->sizes = rows(100000, 20);
  open();
  // Row 50,000 starts at 1,000,000; 10 px further, rows 50,000 to 50,010
  // show and 50,010 crosses the bottom edge.
  scroll.set_offset({px(0), px(-1000010)});
  // The second frame has to ask for the same two ranges again: rows are rendered afresh each time,
  // and their number stays the same.
  for (int frame = 0; frame < 2; ++frame) {
    draw();
    // The checks that follow index the list, so a wrong count ends the test here.
    ASSERT_EQ(owner->ranges.size(), 2u) << frame;
    EXPECT_EQ(owner->ranges[0], (ItemRange{0, 1})) << "the sample";
    EXPECT_EQ(owner->ranges[1], (ItemRange{50000, 50012})) << "eleven visible and one more";
    // Twelve rows for the range 50,000 to 50,012 and one for the sample.
    EXPECT_EQ(owner->rendered, 13u);
    // The one more lies below the viewport, clipped away, and the sample is
    // never painted.
    EXPECT_EQ(drawn().size(), 11u);
  }
  ASSERT_FALSE(drawn_tops().empty());
  // Row 50,000 starts at 1,000,000 and the list has scrolled by 1,000,010, so the row begins 10 px
  // above the viewport.
  EXPECT_FLOAT_EQ(drawn_tops().front(), -10);
  EXPECT_FLOAT_EQ(scroll.content_size().height.value(), 2000000);
  EXPECT_FLOAT_EQ(scroll.viewport_bounds().size.height.value(), 200);
  EXPECT_EQ(scroll.items_count(), 100000u);
  // Jumping to the middle centres the row there.
  scroll.scroll_to_item(50000, ItemScrollAlignment::Center);
  draw();
  // The row's middle is at 1,000,010; less half the viewport, 100, that makes 999,910.
  EXPECT_FLOAT_EQ(scroll.offset().y.value(), -999910);
  EXPECT_EQ(owner->ranges.back(), (ItemRange{49995, 50007}));
}

TEST_F(VirtualListWindow, RequestsAreServedAtTheNextFrameAndClamped) {
  open();
  // A first frame gives the handle a layout, so the requests below start from a list that is
  // already on screen.
  draw();
  // Row 30 ends at 620, and 620 - 200 = 420. Row 40 has its middle at 810, and 810 - 100 = 710.
  // Centring row 0 would ask for +90, which is clamped to 0.
  const RequestCase steps[] = {
      {"nearest, below: its end at the bottom", 30, ItemScrollAlignment::Nearest, 0, -420},
      {"nearest, already visible: unchanged", 25, ItemScrollAlignment::Nearest, -420, -420},
      {"centre", 40, ItemScrollAlignment::Center, 0, -710},
      {"centre on the first item clamps to the start", 0, ItemScrollAlignment::Center, -300, 0},
      {"top, above: its start at the top", 10, ItemScrollAlignment::Top, -600, -200},
      {"past the end is dropped without scrolling", 5000, ItemScrollAlignment::Nearest, -300, -300},
  };
  for (const RequestCase& s : steps) {
    scroll.set_offset({px(0), px(s.from)});
    scroll.scroll_to_item(s.index, s.strategy);
    // The request waits for the next layout, where the sizes and the viewport are known; until
    // then the offset reads as it was set.
    EXPECT_FLOAT_EQ(scroll.offset().y.value(), s.from) << s.why << ": never at once";
    draw();
    EXPECT_FLOAT_EQ(scroll.offset().y.value(), s.to) << s.why;
    // A request is used up by the frame that meets it, even when its index is past the end and
    // nothing scrolls.
    EXPECT_FALSE(scroll.pending_scroll()) << s.why;
  }
}

TEST_F(VirtualListWindow, AnEmptyListDrawsNothingAndDropsItsRequest) {
  owner->sizes = rows(0, 20);
  open();
  scroll.scroll_to_item(30, ItemScrollAlignment::Center);
  // An offset that was possible before the list became empty must not remain.
  scroll.set_offset({px(0), px(-50)});
  draw();
  EXPECT_TRUE(owner->ranges.empty()) << "not even a sample";
  EXPECT_TRUE(drawn().empty());
  EXPECT_FALSE(scroll.pending_scroll());
  EXPECT_FLOAT_EQ(scroll.offset().y.value(), 0);
  EXPECT_FLOAT_EQ(scroll.content_size().height.value(), 200) << "the viewport, nothing to scroll";
  owner->sizes = rows(100, 20);
  draw();
  // Had the request for row 30 survived, centring it now would have given 600 + 10 - 100 = 510, an
  // offset of -510.
  EXPECT_FLOAT_EQ(scroll.offset().y.value(), 0) << "the dropped request is not served later";
}

TEST_F(VirtualListWindow, BadOffsetsAndSizesDrawASaneFrame) {
  // A handle that no list has laid out yet answers zeros.
  EXPECT_FLOAT_EQ(scroll.offset().y.value(), 0);
  EXPECT_FLOAT_EQ(scroll.content_size().height.value(), 0);
  EXPECT_FLOAT_EQ(scroll.viewport_bounds().size.width.value(), 0);
  EXPECT_FALSE(scroll.viewport_size());
  // Four of the fifty sizes are unusable and count as 0 in height. The other 46 make 920 px, so
  // the furthest offset is 200 - 920 = -720.
  std::vector<Size<Pixels>> sizes(50, {px(100), px(20)});
  sizes[1].height = px(k_nan);
  sizes[2].height = px(-40);
  sizes[3].height = px(k_inf);
  sizes[4] = {px(k_nan), px(k_nan)};
  owner->sizes = sizes_of(sizes);
  open();
  struct Case {
    const char* why;
    Point<Pixels> offset;
    float x;
    float y;
  };
  const Case cases[] = {
      {"not a number", {px(k_nan), px(k_nan)}, 0, 0},
      {"positive", {px(30), px(500)}, 0, 0},
      {"infinitely far", {px(-k_inf), px(-k_inf)}, 0, -720},
      {"infinitely back", {px(k_inf), px(k_inf)}, 0, 0},
  };
  for (const Case& c : cases) {
    // Written as it is, bad values included; the frame that follows brings it into range.
    scroll.set_offset(c.offset);
    draw();
    EXPECT_FLOAT_EQ(scroll.offset().x.value(), c.x) << c.why;
    EXPECT_FLOAT_EQ(scroll.offset().y.value(), c.y) << c.why;
    const std::vector<Bounds<Pixels>> items = drawn();
    // Without this the loop over the items would prove nothing for a frame that painted none.
    EXPECT_FALSE(items.empty()) << c.why;
    for (const Bounds<Pixels>& b : items) {
      EXPECT_TRUE(std::isfinite(b.origin.x.value()) && std::isfinite(b.origin.y.value())) << c.why;
      EXPECT_TRUE(std::isfinite(b.size.width.value()) && std::isfinite(b.size.height.value())) << c.why;
    }
  }
  // Items 1 to 4 take no room: item 5 follows item 0 directly.
  scroll.set_offset({px(0), px(0)});
  draw();
  EXPECT_EQ(drawn_tops(), (std::vector<float>{0, 20, 40, 60, 80, 100, 120, 140, 160, 180}))
      << "items 0 and 5 to 13; the empty ones paint nothing";
  // Item 14 starts at 200, exactly on the far edge, and counts as reached. Item 15 is the one
  // more, so the range ends at 16.
  EXPECT_EQ(owner->ranges.back(), (ItemRange{0, 16}));
}

TEST_F(VirtualListWindow, FewerOrMoreElementsThanAsked) {
  struct Case {
    const char* why;
    std::size_t count;
    std::size_t returned;
    std::vector<float> tops;
  };
  const Case cases[] = {
      {"two: at the range's first two places", 100, 2, {0, 20}},
      {"none", 100, 0, {}},
      {"eight for a range of five: the extras are dropped", 5, 8, {0, 20, 40, 60, 80}},
  };
  // One window serves all the cases, so each also follows a frame with another count of items or
  // elements.
  open();
  for (const Case& c : cases) {
    owner->sizes = rows(c.count, 20);
    // With eight elements for five rows, the callback gives the last three the size of row 4.
    // Drawn, they would show up as extra quads.
    owner->returned = c.returned;
    draw();
    EXPECT_EQ(drawn_tops(), c.tops) << c.why;
  }
}

TEST_F(VirtualListWindow, MoreItemsInViewThanTheInlineRoomHolds) {
  // Rows of 2 px: a hundred in view, more than either inline list holds.
  owner->sizes = rows(1000, 2);
  open();
  scroll.set_offset({px(0), px(-101)});
  draw();
  // The viewport covers 101 to 301. Row 50 spans 100 to 102, row 150 spans 300 to 302, and row 151
  // is the one more.
  EXPECT_EQ(owner->ranges.back(), (ItemRange{50, 152}));
  const std::vector<float> tops = drawn_tops();
  // Rows 50 to 150 are painted; row 151 is rendered below the viewport and leaves no quad.
  ASSERT_EQ(tops.size(), 101u);
  for (std::size_t i = 0; i < tops.size(); ++i)
    EXPECT_FLOAT_EQ(tops[i], -1.0f + 2.0f * static_cast<float>(i)) << i;
}

TEST_F(VirtualListWindow, ChangedSizesMoveTheItemsAndEqualOnesDoNot) {
  open();
  draw();
  EXPECT_FLOAT_EQ(drawn_tops().at(1), 20);
  owner->sizes = rows(100, 30);
  draw();
  EXPECT_FLOAT_EQ(drawn_tops().at(1), 30) << "a new list with other sizes rebuilds the table";
  EXPECT_FLOAT_EQ(scroll.content_size().height.value(), 3000);
  // A new list behind a new pointer with the same sizes, so nothing may move.
  owner->sizes = rows(100, 30);
  draw();
  EXPECT_FLOAT_EQ(drawn_tops().at(1), 30) << "an equal copy";
}

TEST_F(VirtualListWindow, PaddingAndGap) {
  struct Case {
    const char* why;
    std::optional<DefiniteLength> padding;
    std::optional<DefiniteLength> gap;
    float offset;
    std::size_t first;
    float first_top;
    float second_top;
  };
  // With a padding of 10 and an offset of -45, item 1 starts at 10 + 20 - 45 = -15 and ends at 5,
  // inside the padding band. A fractional gap is taken of the font size: 0.25 × 16 = 4, so the
  // next item starts at 24.
  const Case cases[] = {
      {"a top padding of 10 shows item 1's last 5 px in its band", DefiniteLength(px(10)), {}, -45, 1, -15, 5},
      {"without it item 2 comes first", {}, {}, -45, 2, -5, 15},
      {"a gap of 5 spaces the items by 25", {}, DefiniteLength(px(5)), 0, 0, 0, 25},
      {"a gap of a quarter of the 16 px font is 4", {}, DefiniteLength::from_fraction(0.25f), 0, 0, 0, 24},
  };
  for (const Case& c : cases) {
    // A new owner, handle and window for each case, so no padding, gap or offset carries over to
    // the next.
    auto o = std::make_shared<Owner>();
    o->padding = c.padding;
    o->gap = c.gap;
    VirtualListScrollHandle handle;
    ListWindow list(o, handle);
    handle.set_offset({px(0), px(c.offset)});
    list.draw();
    ASSERT_EQ(o->ranges.size(), 2u) << c.why;
    // Entry 0 is the sample's range and entry 1 is the visible one.
    EXPECT_EQ(o->ranges[1].start, c.first) << c.why;
    const std::vector<float> tops = list.drawn_tops();
    ASSERT_GE(tops.size(), 2u) << c.why;
    EXPECT_FLOAT_EQ(tops[0], c.first_top) << c.why;
    EXPECT_FLOAT_EQ(tops[1], c.second_top) << c.why;
  }
}

// A role and a label given to the list reach assistive technology, as a
// div's do, with the list's bounds.
TEST_F(VirtualListWindow, ARoleAndLabelMakeTheListsAccessibilityNode) {
  owner->a11y_label = "Rows";
  open();
  // The tree for assistive technology is asked for here, before the frame whose update is
  // examined.
  ASSERT_TRUE(test_window(cx(), window()).simulate_a11y_activation());
  cx().run_until_parked();
  draw();
  const auto& updates = test_window(cx(), window()).a11y_updates();
  ASSERT_FALSE(updates.empty());
  std::size_t found = 0;
  // Looks in the latest update, which is the one that describes the frame just drawn.
  for (const auto& [id, node] : updates.back()->nodes) {
    if (node.role != A11yRole::List)
      continue;
    ++found;
    EXPECT_EQ(node.label, "Rows");
    EXPECT_EQ(node.value, "first rows");
    ASSERT_TRUE(node.bounds);
    EXPECT_EQ(node.bounds->x1 - node.bounds->x0, 200);
    EXPECT_EQ(node.bounds->y1 - node.bounds->y0, 200);
  }
  // Exactly one: the label must not be lost, nor may a wrapper and the list both report themselves
  // as the list.
  EXPECT_EQ(found, 1u);
}

TEST_F(VirtualListWindow, ABorderedListScrollsToItsLastItemAndTellsTheScrollbarSo) {
  owner->border = 5;
  open();
  // Minus infinity is clamped to the furthest offset, so the test need not work out the end in
  // advance.
  scroll.set_offset({px(0), px(-k_inf)});
  draw();
  // 2,000 of rows in 190 inside the border.
  EXPECT_FLOAT_EQ(scroll.offset().y.value(), -1810);
  // The last row starts at 1,980 in the content: 5 + 1980 - 1810 = 175. It ends at 195, which is
  // the box less its lower border.
  EXPECT_FLOAT_EQ(drawn_tops().back(), 175) << "the last row ends at the inner edge of the border";
  // 200 for the box and 1,810 of scrolling. With the rows' plain 2,000, a scrollbar set against
  // the 200 px box would fall 10 px short of the end.
  EXPECT_FLOAT_EQ(scroll.content_size().height.value(), 2010) << "the box plus how far it scrolls";
}

TEST_F(VirtualListWindow, TheCrossAxisScrollsOnlyByWhatTheSampleOverhangs) {
  struct Case {
    const char* why;
    Axis axis;
    Size<Pixels> item;
    Point<Pixels> asked;
    Point<Pixels> held;
  };
  // The overhang is the item's cross size less the viewport: 260 - 200 = 60 and 300 - 200 = 100.
  // Along its own axis the horizontal list holds 100 × 30 = 3,000 px, so it stops at 3000 - 200 =
  // 2800.
  const Case cases[] = {
      {"a vertical list of wide items scrolls sideways by the overhang", Axis::Vertical, {px(260), px(20)},
       {px(-500), px(0)}, {px(-60), px(0)}},
      {"narrow items hold it at 0", Axis::Vertical, {px(120), px(20)}, {px(-500), px(0)}, {px(0), px(0)}},
      {"a horizontal list of tall items scrolls down by the overhang", Axis::Horizontal, {px(30), px(300)},
       {px(0), px(-500)}, {px(0), px(-100)}},
      {"and along its own axis to its end", Axis::Horizontal, {px(30), px(100)}, {px(-5000), px(0)},
       {px(-2800), px(0)}},
  };
  for (const Case& c : cases) {
    auto o = std::make_shared<Owner>();
    o->axis = c.axis;
    o->sizes = sizes_of(std::vector<Size<Pixels>>(100, c.item));
    VirtualListScrollHandle handle;
    ListWindow list(o, handle);
    handle.set_offset(c.asked);
    // The first frame's sample knows no viewport width yet.
    list.draw();
    // The expected offsets are those of this second frame, laid out with the viewport known from
    // the first.
    list.draw();
    EXPECT_FLOAT_EQ(handle.offset().x.value(), c.held.x.value()) << c.why;
    EXPECT_FLOAT_EQ(handle.offset().y.value(), c.held.y.value()) << c.why;
    EXPECT_EQ(handle.axis(), c.axis) << c.why;
  }
}

TEST_F(VirtualListWindow, AHorizontalListPlacesItemsAlongX) {
  owner->axis = Axis::Horizontal;
  // The items start at 0, 50, 120 and 210. Scrolled by 60, items 1 to 3 begin at -10, 60 and 150.
  owner->sizes = sizes_of({{px(50), px(40)}, {px(70), px(40)}, {px(90), px(40)}, {px(50), px(40)}});
  open();
  scroll.set_offset({px(-60), px(0)});
  draw();
  std::vector<float> lefts;
  for (const Bounds<Pixels>& b : drawn())
    lefts.push_back(b.origin.x.value());
  EXPECT_EQ(lefts, (std::vector<float>{-10, 60, 150})) << "item 0 ends at 50, inside the span from 60";
}

TEST_F(VirtualListWindow, TheSampleIsTheMeasuredItemOrTheLast) {
  owner->sizes = rows(30, 20);
  // Past the end of 30 items, so the list falls back to the last one, index 29, instead of asking
  // for a row that doesn't exist.
  owner->measured_item = 500;
  open();
  draw();
  ASSERT_FALSE(owner->ranges.empty());
  EXPECT_EQ(owner->ranges.front(), (ItemRange{29, 30}));
}

TEST_F(VirtualListWindow, SizedByStyleOrByContent) {
  struct Case {
    const char* why;
    VirtualListSizing sizing;
    float height;
  };
  // Three rows of 20 make the 60. By style the content is not consulted, so a box without a height
  // stays at 0.
  const Case cases[] = {
      {"by style, an open height leaves the box empty", VirtualListSizing::ByStyle, 0},
      {"by content, the open height is the items'", VirtualListSizing::ByContent, 60},
  };
  for (const Case& c : cases) {
    auto o = std::make_shared<Owner>();
    o->sizes = rows(3, 20);
    o->sizing = c.sizing;
    o->open_height = true;
    VirtualListScrollHandle handle;
    ListWindow list(o, handle);
    list.draw();
    // The viewport's height is that of the laid out box, so it shows what the sizing came to; the
    // width is given from outside in both cases.
    EXPECT_FLOAT_EQ(handle.viewport_bounds().size.height.value(), c.height) << c.why;
    EXPECT_FLOAT_EQ(handle.viewport_bounds().size.width.value(), 200) << c.why;
  }
}

TEST_F(VirtualListWindow, TheWheelScrollsTheListAlongItsAxisOnly) {
  open();
  // Set before the wheel turns, so the full distance can be expected after a single draw.
  cx().update([](App& app) { app.set_reduced_motion(true); });
  // The pointer has to be over the list before the frame is drawn and the wheel event is sent to
  // that spot.
  test_window(cx(), window()).simulate_mouse_position({px(50), px(50)});
  draw();
  fendrel::testing::in_window(cx(), window(), [](Window& window, App& app) {
    window.dispatch_mouse_event(ScrollWheelEvent{{px(50), px(50)}, ScrollDelta::pixels({px(0), px(-70)}), {}, {}},
                                app);
  });
  draw();
  EXPECT_FLOAT_EQ(scroll.offset().y.value(), -70);
  // The viewport covers 70 to 270: row 3 spans 60 to 80, row 13 spans 260 to 280, and row 14 is
  // the one more.
  EXPECT_EQ(owner->ranges.back(), (ItemRange{3, 15}));
  fendrel::testing::in_window(cx(), window(), [](Window& window, App& app) {
    window.dispatch_mouse_event(ScrollWheelEvent{{px(50), px(50)}, ScrollDelta::pixels({px(-40), px(0)}), {}, {}},
                                app);
  });
  draw();
  // The rows are 100 wide in a 200 px viewport, so the sideways range is 0.
  EXPECT_FLOAT_EQ(scroll.offset().x.value(), 0) << "a sideways wheel does not scroll a list of narrow items";
  EXPECT_FLOAT_EQ(scroll.offset().y.value(), -70) << "nor is it turned into vertical scrolling";
}

// Items that record their clicks; the first is also the list's measured
// sample, laid out once more each frame.
struct ClickableList {
  VirtualListScrollHandle handle;
  // Shared, so the test can go on reading it after the view has moved into the window.
  std::shared_ptr<std::vector<std::size_t>> clicked = std::make_shared<std::vector<std::size_t>>();

  Div render(Window&, Context<ClickableList>& cx) {
    VirtualList list = virtual_list(
        cx.entity(), ElementId::name(SharedString("clickable")), Axis::Vertical, rows(10, 20, 200),
        [](ClickableList& view, ItemRange range, Window&, Context<ClickableList>&) {
          std::vector<Stateful<Div>> items;
          for (std::size_t i = range.start; i < range.end; ++i)
            items.push_back(div()
                                .size(size_of(200, 20))
                                .on_click([clicked = view.clicked, i](const ClickEvent&, Window&, App&) {
                                  clicked->push_back(i);
                                })
                                .id(ElementId::integer(i)));
          return items;
        });
    return div().size(size_of(200, 200)).child(std::move(list).track_scroll(handle));
  }
};

TEST(VirtualListClicks, TheMeasuredItemTakesClicksLikeTheOthers) {
  fendrel::testing::TestAppContext cx;
  std::shared_ptr<std::vector<std::size_t>> clicked;
  const AnyWindowHandle window = open_view<ClickableList>(
      cx,
      [&](Context<ClickableList>&) {
        ClickableList view;
        // Copied before the view is handed over, since afterwards the window owns it.
        clicked = view.clicked;
        return view;
      },
      {px(200), px(200)});
  // A frame follows each event, so the next one meets a fresh layout in which the sample has been
  // measured again. An item that lost its pressed state to the sample between press and release
  // would miss its click.
  auto input = [&](PlatformInput event) {
    test_window(cx, window).simulate_input(std::move(event));
    test_window(cx, window).simulate_request_frame({.must_present = false, .must_render = true});
  };
  // Draws once before any input, so the first event finds items to hit.
  test_window(cx, window).simulate_request_frame({.must_present = false, .must_render = true});
  // With rows of 20, y 10 falls in item 0 and y 70 in item 3, which spans 60 to 80. Item 0, the
  // sample, is clicked both before and after another item.
  for (const float y : {10.0f, 70.0f, 10.0f}) {
    input(MouseMoveEvent{{px(50), px(y)}, std::nullopt, {}});
    input(MouseDownEvent{{px(50), px(y)}, MouseButton::Left, 1, {}, false});
    input(MouseUpEvent{{px(50), px(y)}, MouseButton::Left, 1, {}});
  }
  EXPECT_EQ(*clicked, (std::vector<std::size_t>{0, 3, 0}));
}

}  // namespace
}  // namespace fendrel_base::virtual_list

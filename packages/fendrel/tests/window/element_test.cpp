// The element phase machine through type-erased elements: its four fatal
// texts, measurement as a layout root and its cache, offset snapping, the
// element id stack, and elements used after their arena was cleared.
#include "fendrel/element/element.h"

#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_fatal.h"
#include "fendrel/testing/window_fixture.h"

namespace fendrel {
namespace {

using testing::TestAppContext;
using testing::in_window;
using testing::open_view;
using testing::size_of;

using testing::Blank;

// A leaf whose size its measure function answers, counting the calls.
struct MeasuredLeaf {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;

  // Shared rather than owned, so the test still reads the count after the leaf has been moved into
  // an AnyElement.
  std::shared_ptr<int> measures;
  std::optional<ElementId> element_id;
  // Null means the depths are not recorded. Otherwise each of the three phases appends one entry,
  // in call order.
  std::shared_ptr<std::vector<std::size_t>> stack_depths;

  std::optional<ElementId> id() const { return element_id; }
  std::pair<LayoutId, NoState> request_layout(const std::optional<GlobalElementId>&, Window& window, App&) {
    // Recorded at the start of the phase, so the depth is what the caller set up around it. The
    // leaf pushes nothing onto the stack itself.
    if (stack_depths)
      stack_depths->push_back(window.element_id_stack().size());
    // The measure function captures its own copy of the counter pointer, so it does not depend on
    // where the leaf object lives when layout runs.
    return {window.request_measured_layout(
                Style(),
                [measures = measures](Size<std::optional<Pixels>>, Size<AvailableSpace>, Window&, App&) {
                  ++*measures;
                  // A fixed answer that ignores the space offered, so a test can tell a measured
                  // length (12 high) from one the layout filled in (100 wide).
                  return Size<Pixels>{px(30), px(12)};
                }),
            NoState{}};
  }
  NoState prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, Window& window, App&) {
    if (stack_depths)
      stack_depths->push_back(window.element_id_stack().size());
    return {};
  }
  void paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, NoState&, Window& window, App&) {
    if (stack_depths)
      stack_depths->push_back(window.element_id_stack().size());
  }
};

Size<AvailableSpace> definite(float width, float height) {
  return {AvailableSpace::definite(px(width)), AvailableSpace::definite(px(height))};
}

class ElementPhases : public ::testing::Test {
 protected:
  // Declared before the window, whose initializer opens a view through it. Members are initialized
  // in declaration order.
  TestAppContext cx;
  AnyWindowHandle window = open_view<Blank>(cx, [](Context<Blank>&) { return Blank{}; });
};

TEST_F(ElementPhases, EachOutOfOrderCallStopsWithItsOwnText) {
  in_window(cx, window, [](Window& w, App& app) {
    AnyElement twice = into_any_element(div().size(size_of(10, 10)));
    twice.request_layout(w, app);
    EXPECT_FATAL(twice.request_layout(w, app), "must call request_layout only once");

    AnyElement fresh = into_any_element(div());
    EXPECT_FATAL(fresh.prepaint(w, app), "must call request_layout before prepaint");

    AnyElement unprepainted = into_any_element(div());
    unprepainted.request_layout(w, app);
    EXPECT_FATAL(unprepainted.paint(w, app), "must call prepaint before paint");

    // Despite its name this element is only laid out and prepainted. Being prepainted is already
    // enough for a new measurement to stop with the painting text.
    AnyElement painted = into_any_element(div().size(size_of(10, 10)));
    painted.prepaint_as_root({}, definite(100, 100), w, app);
    EXPECT_FATAL(painted.layout_as_root(definite(100, 100), w, app), "cannot measure after painting");
    AnyElement prepainted = into_any_element(div());
    prepainted.prepaint_as_root({}, definite(100, 100), w, app);
    prepainted.paint(w, app);
    // One paint uses up the prepainted state, so a second paint stops with the same text as a
    // paint that had no prepaint at all.
    EXPECT_FATAL(prepainted.paint(w, app), "must call prepaint before paint");
    AnyElement done = into_any_element(div());
    done.prepaint_as_root({}, definite(100, 100), w, app);
    done.paint(w, app);
    // A finished element does not start over: the request made inside prepaint_as_root counts as
    // its only one.
    EXPECT_FATAL(done.request_layout(w, app), "must call request_layout only once");
  });
}

TEST_F(ElementPhases, MeasuringAsARootComputesOnlyForANewSpace) {
  in_window(cx, window, [](Window& w, App& app) {
    auto measures = std::make_shared<int>(0);
    AnyElement leaf = into_any_element(MeasuredLeaf{measures, std::nullopt, nullptr});
    EXPECT_EQ(leaf.layout_as_root(definite(100, 100), w, app), (Size<Pixels>{px(100), px(12)}))
        << "a block root fills the definite width; its height is measured";
    // How often one layout calls the measure function is the layout engine's business, so the test
    // compares counts with each other and never with a fixed number.
    const int first = *measures;
    EXPECT_GT(first, 0);
    leaf.layout_as_root(definite(100, 100), w, app);
    EXPECT_EQ(*measures, first) << "the same space computes nothing";
    leaf.layout_as_root(definite(90, 100), w, app);
    const int after_new_space = *measures;
    EXPECT_GT(after_new_space, first);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    leaf.layout_as_root(definite(nan, 100), w, app);
    // Taken after the first NaN layout, so the comparison below is between two calls with the same
    // NaN space and not between a NaN and the earlier width of 90.
    const int after_nan = *measures;
    leaf.layout_as_root(definite(nan, 100), w, app);
    EXPECT_GT(*measures, after_nan) << "a NaN amount never equals itself, so it computes every time";
  });
}

TEST_F(ElementPhases, AnElementWithAnIdLeavesTheIdStackAsItFoundItAndItsChildrenSeeIt) {
  in_window(cx, window, [](Window& w, App& app) {
    auto depths = std::make_shared<std::vector<std::size_t>>();
    auto measures = std::make_shared<int>(0);
    AnyElement leaf = into_any_element(MeasuredLeaf{measures, ElementId("leaf"), depths});
    leaf.prepaint_as_root({}, definite(100, 100), w, app);
    EXPECT_TRUE(w.element_id_stack().empty());
    leaf.paint(w, app);
    EXPECT_TRUE(w.element_id_stack().empty());
    // Depth 1 is the leaf's own id. The stack is empty between the calls, so each phase has to
    // push the id again and pop it afterwards.
    EXPECT_EQ(*depths, (std::vector<std::size_t>{1, 1, 1})) << "request layout, prepaint and paint see the id";
  });
}

// A 20 × 20 box that records the bounds its prepaint gets.
struct BoundsProbe {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;

  // Shared, so the test can read the bounds after the probe itself has gone into an AnyElement.
  std::shared_ptr<Bounds<Pixels>> seen;

  std::optional<ElementId> id() const { return std::nullopt; }
  std::pair<LayoutId, NoState> request_layout(const std::optional<GlobalElementId>&, Window& window, App& app) {
    Style style;
    // A fixed size keeps the layout out of the question: only the origin may differ from case to
    // case.
    style.size = size_of(20, 20);
    return {window.request_layout(style, {}, app), NoState{}};
  }
  NoState prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds, NoState&, Window&, App&) {
    *seen = bounds;
    return {};
  }
  void paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, NoState&, Window&, App&) {}
};

// Offsets snap to the device grid with exact halves toward zero; the layout
// engine's own bounds come through unchanged.
TEST_F(ElementPhases, PrepaintSnapsTheElementOffsetToDevicePixels) {
  struct Case {
    float scale;
    float offset;
    float expected;
  };
  // The offset is scaled, rounded and scaled back. At scale 2, 10.25 is 20.5 device pixels, a
  // half, which goes to 20 and so 10.0; 10.3 is 20.6, which goes to 21 and so 10.5; -10.25 goes to
  // -20 and so -10.0. At scale 1, 1.5 goes to 1, which tells halves toward zero from halves to
  // even.
  const Case cases[] = {
      {2, 10.25f, 10.0f}, {2, 10.3f, 10.5f}, {2, -10.25f, -10.0f}, {1, 0.5f, 0.0f}, {1, 1.5f, 1.0f}, {1, 0, 0},
  };
  for (const Case& c : cases) {
    // The scale has to be in place before the prepaint, because the snapping depends on it. The
    // window stays 200 by 100 in every case.
    testing::test_window(cx, window).simulate_resize({px(200), px(100)}, c.scale);
    in_window(cx, window, [&](Window& w, App& app) {
      auto seen = std::make_shared<Bounds<Pixels>>();
      AnyElement box = into_any_element(BoundsProbe{seen});
      box.prepaint_as_root({px(c.offset), px(c.offset)}, definite(100, 100), w, app);
      EXPECT_EQ(seen->origin, (Point<Pixels>{px(c.expected), px(c.expected)}))
          << "offset " << c.offset << " at scale " << c.scale;
      // The size is checked too, so that snapping the origin cannot quietly stretch or shrink the
      // box.
      EXPECT_EQ(seen->size, (Size<Pixels>{px(20), px(20)}));
    });
  }
}

TEST_F(ElementPhases, AnElementUsedAfterItsArenaWasClearedStops) {
  // Declared outside both updates, so the element's handle outlives the arena contents it refers
  // to.
  std::optional<AnyElement> kept;
  in_window(cx, window, [&](Window&, App& app) {
    ElementArenaScope scope(app.element_arena());
    kept.emplace(into_any_element(div()));
    // The scope is left first, and what that returns is then cleared. From here on the kept
    // element refers to cleared storage.
    std::move(scope.exit(app.element_arena())).clear(app);
  });
  // A second update, so the use comes well after the scope has ended. The reference must notice
  // the clearing and stop rather than read the old storage.
  in_window(cx, window, [&](Window& w, App& app) {
    EXPECT_FATAL(kept->request_layout(w, app), "attempted to dereference an ArenaRef after its Arena was cleared");
  });
}

}  // namespace
}  // namespace fendrel

// The layout bridge: snapping of absolute edges, measured leaves, laying a
// root out twice, stretching a root, clearing, nested computations and the
// programming errors that stop the program.
#include "fendrel/tamsel/tamsel_layout_engine.h"

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fendrel/style/style.h"
#include "fendrel/testing/expect_fatal.h"
#include "fendrel/window/device_pixels.h"
#include "support/layout_environment.h"

namespace fendrel {
namespace {

// Drives one TamselLayoutEngine through its whole cycle. A test requests nodes children first,
// since a parent's request takes its children's ids, then computes a root, reads results back and
// clears. Two views of the result are compared: unrounded_layout gives device pixels relative to
// the parent, layout_bounds gives absolute snapped bounds divided back by the scale. Measured
// leaves carry a callback that the engine runs inside compute_layout, passing on the window and
// app it was given. The later tests use those callbacks to count calls, to lay out a nested root
// and to touch the root still being computed.
constexpr Pixels rem_size(16);

Style sized(Length width, Length height) {
  Style style;
  style.size = {width, height};
  return style;
}

Size<AvailableSpace> definite(float width, float height) {
  return {AvailableSpace::definite(Pixels(width)), AvailableSpace::definite(Pixels(height))};
}

class TamselLayoutEngineTest : public ::testing::Test {
 protected:
  // The window and app of the environment are passed through for measure functions, which receive
  // them as arguments.
  void compute(LayoutId root, Size<AvailableSpace> space, float scale = 1) {
    m_engine.compute_layout(root, space, scale, m_environment.window(), m_environment.app());
  }

  // Declared before the engine, so it is destroyed after it and outlives the engine and any
  // measure function still stored there.
  testing::LayoutEnvironment m_environment;
  TamselLayoutEngine m_engine;
};

// A child placed by a percentage margin and width inside a root of the given
// width, so its absolute device edges can be fractional.
TEST_F(TamselLayoutEngineTest, SnapsBothCornersToTheDevicePixelGrid) {
  // Width and position are computed from the two snapped corners, not by rounding the size. In the
  // first row the width is 10.5, which would round to 10 alone, but the corners 10 and 21 leave
  // 11.
  struct Case {
    float scale;
    float root_width;
    float margin_fraction;
    float width_fraction;
    // Expected values are logical pixels, so at scale 2 a half such as 10.5 is a whole number of
    // device pixels, 21.
    float expected_x;
    float expected_width;
    const char* why;
  } cases[] = {
      {1, 21, 0.5f, 0.5f, 10, 11, "origin 10.5 snaps to 10, far edge 21 stays: width 11"},
      {2, 20.5f, 0.5f, 0.5f, 10, 10.5f, "scale 2: device origin 20.5 snaps to 20, far edge 41: width 10.5"},
      {1, 5, -0.5f, 0.2f, -2, 1, "a negative origin of −2.5 snaps to −2; far edge −1.5 to −1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The fractions resolve against the root's width. With 21 and 0.5, both the left margin and
    // the width come to 10.5.
    Style child_style = sized(relative(c.width_fraction), Pixels(10));
    child_style.margin.left = relative(c.margin_fraction);
    LayoutId child = m_engine.request_layout(child_style, rem_size, c.scale, {});
    LayoutId root =
        m_engine.request_layout(sized(Pixels(c.root_width), Pixels(10)), rem_size, c.scale, std::vector{child});
    compute(root, definite(400, 400), c.scale);
    Bounds<Pixels> bounds = m_engine.layout_bounds(child, c.scale);
    EXPECT_EQ(bounds.origin.x, Pixels(c.expected_x));
    EXPECT_EQ(bounds.size.width, Pixels(c.expected_width));
    // Empties the tree, so each case starts without nodes or bounds from the one before.
    m_engine.clear();
  }
}

// Both corners of every node snap by the scalar rule, whatever the sign and
// fraction of its absolute edges: each node's bounds are checked against
// that rule applied to its unrounded layout and its parent's origin.
TEST_F(TamselLayoutEngineTest, SnappedBoundsFollowTheScalarRuleAtEveryEdge) {
  for (float scale : {1.0f, 1.25f, 1.5f, 2.0f, 3.0f}) {
    SCOPED_TRACE(scale);
    std::vector<LayoutId> leaves;
    for (int i = 0; i < 24; ++i) {
      // Widths run from 0.5 to 6.25 in quarter steps. Heights fall by 0.75 from 7.5, reach 0 at i
      // = 10 and go into the engine negative from i = 11 on, so empty and negative sizes are
      // covered too.
      Style leaf = sized(Pixels(0.25f * static_cast<float>(i) + 0.5f), Pixels(7.5f - 0.75f * static_cast<float>(i)));
      // The first margin cycles through five values from -1.25 to 0.75 and the last through 0,
      // -0.625 and -1.25. Since 5 and 3 share no factor, a pairing comes back only after 15
      // leaves.
      leaf.margin = {Pixels(0.5f * static_cast<float>(i % 5) - 1.25f), Pixels(0.375f), Pixels(0),
                     Pixels(-0.625f * static_cast<float>(i % 3))};
      // Without this a crowded line could shrink its leaves, and the chosen fractional widths
      // would be lost.
      leaf.flex_shrink = 0;
      leaves.push_back(m_engine.request_layout(leaf, rem_size, scale, {}));
    }
    Style row;
    row.display = Display::Flex;
    // The leaf widths add up to 81 before margins, in a root 33.3 wide, so the row needs several
    // lines and leaves get fractional offsets on both axes.
    row.flex_wrap = FlexWrap::Wrap;
    // Negative margins shift the row out over the root's edge and bring in negative coordinates,
    // where rounding half toward zero goes up: -2.5 becomes -2.
    row.margin = {Pixels(-3.5f), Length::automatic(), Length::automatic(), Pixels(-2.5f)};
    row.padding = Edges<DefiniteLength>::all(Pixels(0.3f));
    LayoutId middle = m_engine.request_layout(row, rem_size, scale, leaves);
    LayoutId root = m_engine.request_layout(sized(Pixels(33.3f), Pixels(60)), rem_size, scale, std::vector{middle});
    compute(root, definite(400, 400), scale);

    // Returns the node's absolute origin unrounded, to be passed on as the parent origin of its
    // children. Adding up snapped origins would pile up errors: offsets of 0.4 and 0.4 make 0.8,
    // which snaps to 1, while snapping each first gives 0.
    auto expect_rule = [&](LayoutId node, Point<float> parent_origin) {
      const Bounds<float> unrounded = m_engine.unrounded_layout(node);
      const Point<float> origin{unrounded.origin.x + parent_origin.x, unrounded.origin.y + parent_origin.y};
      const float ax = device_pixels::round_half_toward_zero(origin.x);
      const float ay = device_pixels::round_half_toward_zero(origin.y);
      // The far edge is summed first and rounded as one number. Rounding origin and size apart
      // could move it by a pixel.
      const float bx = device_pixels::round_half_toward_zero(origin.x + unrounded.size.width);
      const float by = device_pixels::round_half_toward_zero(origin.y + unrounded.size.height);
      const Bounds<Pixels> bounds = m_engine.layout_bounds(node, scale);
      // Comparing bits is stricter than comparing floats, because it also tells -0 from +0 and
      // allows no difference in the last digit.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(bounds.origin.x.value()), std::bit_cast<std::uint32_t>(ax / scale));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(bounds.origin.y.value()), std::bit_cast<std::uint32_t>(ay / scale));
      // The corners are subtracted before the division by the scale. Dividing each corner first
      // can give other low bits at scales such as 1.25 or 3, and the bit comparison would fail.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(bounds.size.width.value()),
                std::bit_cast<std::uint32_t>((bx - ax) / scale));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(bounds.size.height.value()),
                std::bit_cast<std::uint32_t>((by - ay) / scale));
      return origin;
    };
    // Parents have to be checked before their children, since each call needs the origin that the
    // parent's call returned.
    const Point<float> root_origin = expect_rule(root, {0, 0});
    const Point<float> middle_origin = expect_rule(middle, root_origin);
    for (LayoutId leaf : leaves)
      expect_rule(leaf, middle_origin);
    m_engine.clear();
  }
}

TEST_F(TamselLayoutEngineTest, SiblingsShareTheSnappedEdge) {
  // The width stays unset, so two empty items with equal growth split the row's 67 pixels into
  // 33.5 each.
  Style grow;
  grow.flex_grow = 1;
  grow.size.height = Pixels(10);
  LayoutId first = m_engine.request_layout(grow, rem_size, 1, {});
  LayoutId second = m_engine.request_layout(grow, rem_size, 1, {});
  Style row = sized(Pixels(67), Pixels(10));
  row.display = Display::Flex;
  LayoutId root = m_engine.request_layout(row, rem_size, 1, std::vector{first, second});
  compute(root, definite(400, 400));
  // Confirms that the shared edge really lies on a half before its snapping is tested.
  EXPECT_EQ(m_engine.unrounded_layout(second).origin.x, 33.5f);
  Bounds<Pixels> a = m_engine.layout_bounds(first, 1);
  Bounds<Pixels> b = m_engine.layout_bounds(second, 1);
  // Both siblings round the same absolute edge, 33.5, to 33. The first becomes 33 wide and the
  // second 34, so they meet without gap or overlap and still fill 67.
  EXPECT_EQ(a.right(), Pixels(33));
  EXPECT_EQ(b.left(), Pixels(33));
  EXPECT_EQ(b.right(), Pixels(67));
}

// Bounds are found walking up to the nearest ancestor already placed, or
// straight from a placed parent: the answers must not depend on the order
// in which nodes are asked for.
TEST_F(TamselLayoutEngineTest, BoundsDoNotDependOnTheOrderOfQuestions) {
  // At this scale the logical fractions stay fractional in device pixels: the width 10.3 becomes
  // 15.45 and the padding 1.3 becomes 1.95.
  constexpr float scale = 1.5f;
  // root > middle > {a, b}, with fractional offsets at every level.
  auto build = [&] {
    Style leaf = sized(Pixels(10.3f), Pixels(7.7f));
    leaf.margin.left = Pixels(0.7f);
    LayoutId a = m_engine.request_layout(leaf, rem_size, scale, {});
    LayoutId b = m_engine.request_layout(leaf, rem_size, scale, {});
    Style middle_style;
    middle_style.display = Display::Flex;
    middle_style.padding = Edges<DefiniteLength>::all(Pixels(1.3f));
    middle_style.margin.top = relative(0.013f);
    LayoutId middle = m_engine.request_layout(middle_style, rem_size, scale, std::vector{a, b});
    Style root_style = sized(Pixels(99.9f), Pixels(50));
    root_style.padding.left = Pixels(2.2f);
    LayoutId root = m_engine.request_layout(root_style, rem_size, scale, std::vector{middle});
    compute(root, definite(400, 400), scale);
    // The positions in this array are the node numbers used in the orders below: 0 root, 1 middle,
    // 2 and 3 the leaves.
    return std::array{root, middle, a, b};
  };
  // The first order goes from the root down, so every parent is already placed. The second starts
  // at a leaf with no placed ancestor, and the last two mix both situations.
  const std::array<std::array<int, 4>, 4> orders{{{0, 1, 2, 3}, {3, 2, 1, 0}, {2, 0, 3, 1}, {1, 3, 0, 2}}};
  std::array<Bounds<Pixels>, 4> expected;
  for (std::size_t o = 0; o < orders.size(); ++o) {
    SCOPED_TRACE(o);
    // Each order needs a new tree, because bounds once answered are cached and would hide the
    // effect of asking in another order.
    const std::array<LayoutId, 4> nodes = build();
    std::array<Bounds<Pixels>, 4> bounds;
    // Answers are stored by node number, not by the time of asking, so that rounds with different
    // orders can be compared directly.
    for (int node : orders[o])
      bounds[node] = m_engine.layout_bounds(nodes[node], scale);
    for (int node = 0; node < 4; ++node)
      EXPECT_EQ(m_engine.layout_bounds(nodes[node], scale), bounds[node]) << "answered again from the cache";
    // The round from the root down sets the reference for the later ones; its own comparison below
    // holds trivially.
    if (o == 0)
      expected = bounds;
    EXPECT_EQ(bounds, expected);
    m_engine.clear();
  }
}

TEST_F(TamselLayoutEngineTest, MeasuredSizesAreClampedAndRoundedUp) {
  struct Case {
    float scale;
    float measured_width;
    // In device pixels, unlike the measured width, which the function returns in logical pixels.
    float expected_device_width;
    const char* why;
  } cases[] = {
      {1, -4, 0, "a negative width counts as zero"},
      {1.5f, 10.2f, 16, "10.2 at scale 1.5 is 15.3 device pixels, rounded up to 16"},
      {1, std::numeric_limits<float>::quiet_NaN(), 0, "not a number counts as zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A local copy that the lambda captures by value, so the stored function does not depend on
    // the loop's case.
    float width = c.measured_width;
    LayoutId leaf = m_engine.request_measured_layout(
        Style{}, rem_size, c.scale, [width](Size<std::optional<Pixels>>, Size<AvailableSpace>, Window&, App&) {
          return Size<Pixels>{Pixels(width), Pixels(5)};
        });
    Style row;
    row.display = Display::Flex;
    // Keeps the leaf from being stretched across the row, so its size comes from the measure
    // function.
    row.align_items = AlignItems::FlexStart;
    LayoutId root = m_engine.request_layout(row, rem_size, c.scale, std::vector{leaf});
    compute(root, definite(100, 100), c.scale);
    // Read before any snapping, which shows that the clamping and rounding up are applied to the
    // measured size itself and not by layout_bounds.
    EXPECT_EQ(m_engine.unrounded_layout(leaf).size.width, c.expected_device_width);
    m_engine.clear();
  }
}

TEST_F(TamselLayoutEngineTest, LeafWithoutMeasureFunctionHasOnlyItsStyleSize) {
  Style padded;
  padded.padding = Edges<DefiniteLength>::all(Pixels(3));
  LayoutId leaf = m_engine.request_layout(padded, rem_size, 1, {});
  Style row;
  row.display = Display::Flex;
  row.align_items = AlignItems::FlexStart;
  LayoutId root = m_engine.request_layout(row, rem_size, 1, std::vector{leaf});
  compute(root, definite(100, 100));
  // Padding of 3 on both sides around empty content gives 3 + 0 + 3 = 6 on each axis.
  EXPECT_EQ(m_engine.layout_bounds(leaf, 1).size, (Size<Pixels>{Pixels(6), Pixels(6)}));
}

// Measured leaves count their calls, so a test can see which subtree a
// computation measured.
struct Counter {
  // Held through a shared pointer, because the engine owns the measure function while the test
  // goes on reading the count.
  int calls = 0;
};

MeasureFn counting_words(std::shared_ptr<Counter> counter, float word_width) {
  return [counter, word_width](Size<std::optional<Pixels>> known, Size<AvailableSpace> available, Window&, App&) {
    ++counter->calls;
    // A width the layout has already fixed wins. Otherwise a definite space caps the full width,
    // min-content gives one word and max-content all three.
    float width = known.width                     ? known.width->value()
                  : available.width.is_definite() ? std::min(available.width.amount().value(), 3 * word_width)
                  : available.width.kind() == AvailableSpace::Kind::MinContent ? word_width
                                                                               : 3 * word_width;
    // The divisor is never less than one word, so a width of 0 gives three lines and no division
    // by zero.
    float lines = std::ceil(3 * word_width / std::max(width, word_width));
    return Size<Pixels>{Pixels(width), Pixels(lines * 10)};
  };
}

TEST_F(TamselLayoutEngineTest, LayingOutARootAgainRemeasuresOnlyItsSubtree) {
  auto counter_a = std::make_shared<Counter>();
  auto counter_b = std::make_shared<Counter>();
  LayoutId leaf_a = m_engine.request_measured_layout(Style{}, rem_size, 1, counting_words(counter_a, 20));
  LayoutId root_a = m_engine.request_layout(Style{}, rem_size, 1, std::vector{leaf_a});
  LayoutId leaf_b = m_engine.request_measured_layout(Style{}, rem_size, 1, counting_words(counter_b, 20));
  LayoutId root_b = m_engine.request_layout(Style{}, rem_size, 1, std::vector{leaf_b});

  compute(root_a, definite(100, 100));
  compute(root_b, definite(100, 100));
  // Taken before root A is laid out again, to show at the end that B's answers did not move.
  Bounds<Pixels> b_before = m_engine.layout_bounds(leaf_b, 1);
  EXPECT_EQ(m_engine.layout_bounds(leaf_a, 1).size.height, Pixels(10));
  // The tests compare against these counts instead of fixed numbers, since one layout may measure
  // a leaf more than once.
  int a_calls = counter_a->calls;
  int b_calls = counter_b->calls;
  // Without at least one call, the comparisons of counts below would prove nothing.
  EXPECT_GT(a_calls, 0);

  // The same space again answers from the caches.
  compute(root_a, definite(100, 100));
  EXPECT_EQ(counter_a->calls, a_calls);

  // A narrower space re-measures root A's leaf, never root B's.
  compute(root_a, definite(30, 100));
  EXPECT_GT(counter_a->calls, a_calls);
  EXPECT_EQ(counter_b->calls, b_calls);
  // At 30 wide the 60 pixels of words need two lines of 10. A bound left over from the first
  // layout would still show a height of 10.
  EXPECT_EQ(m_engine.layout_bounds(leaf_a, 1).size, (Size<Pixels>{Pixels(30), Pixels(20)}))
      << "the bounds reflect the second layout";
  EXPECT_EQ(m_engine.layout_bounds(leaf_b, 1), b_before) << "another root's cached bounds are unchanged";
}

TEST_F(TamselLayoutEngineTest, StretchFillsOnlyAutoAxes) {
  // Requested at scale 1 although the stretch and the computation use 2. The fixed height was
  // converted at the request, so 40 is expected below and not 80.
  LayoutId auto_width = m_engine.request_layout(sized(Length::automatic(), Pixels(40)), rem_size, 1, {});
  m_engine.stretch_auto_size_to_fill(auto_width, {Pixels(300.5f), Pixels(200)}, 2);
  // Max-content space offers no width to fill, so the 601 can only come from the stretch: 300.5
  // times 2.
  compute(auto_width, {AvailableSpace::max_content(), AvailableSpace::max_content()}, 2);
  EXPECT_EQ(m_engine.unrounded_layout(auto_width).size, (Size<float>{601, 40}))
      << "width snapped from 601 device pixels; the fixed height keeps its value";

  LayoutId fixed = m_engine.request_layout(sized(Pixels(10), Pixels(20)), rem_size, 1, {});
  // Both axes have a size of their own, so this call must change nothing.
  m_engine.stretch_auto_size_to_fill(fixed, {Pixels(300), Pixels(200)}, 1);
  compute(fixed, definite(500, 500));
  EXPECT_EQ(m_engine.unrounded_layout(fixed).size, (Size<float>{10, 20}));
}

TEST_F(TamselLayoutEngineTest, ClearEndsEveryLayoutId) {
  LayoutId leaf = m_engine.request_layout(sized(Pixels(10), Pixels(10)), rem_size, 1, {});
  compute(leaf, definite(100, 100));
  EXPECT_EQ(m_engine.layout_bounds(leaf, 1).size.width, Pixels(10));
  m_engine.clear();
  EXPECT_EQ(m_engine.node_count(), 0u);
  // Built from the old id's value, and expected word for word from all three entry points that
  // take an id.
  std::string message = fmt::format(
      "layout id {:#x} is not a node of the current layout tree (stale since the last clear?)", leaf.value());
  EXPECT_FATAL(m_engine.layout_bounds(leaf, 1), message);
  EXPECT_FATAL(compute(leaf, definite(100, 100)), message);
  EXPECT_FATAL(m_engine.stretch_auto_size_to_fill(leaf, {Pixels(1), Pixels(1)}, 1), message);

  // The next frame's nodes work as before.
  LayoutId next = m_engine.request_layout(sized(Pixels(7), Pixels(7)), rem_size, 1, {});
  compute(next, definite(100, 100));
  EXPECT_EQ(m_engine.layout_bounds(next, 1).size.width, Pixels(7));
}

TEST_F(TamselLayoutEngineTest, LibraryErrorsStopTheProgram) {
  LayoutId child = m_engine.request_layout(Style{}, rem_size, 1, {});
  // Gives the child its first parent. A node can have only one, so the request below is refused.
  m_engine.request_layout(Style{}, rem_size, 1, std::vector{child});
  EXPECT_FATAL(m_engine.request_layout(Style{}, rem_size, 1, std::vector{child}),
               fmt::format("we should avoid tamsel layout errors by construction if possible: child {:#x} already "
                           "has a parent",
                           child.value()));
}

// A measured leaf that lays out a root of its own, as virtual lists do: the
// engine stays usable from inside the measure function.
TEST_F(TamselLayoutEngineTest, MeasureFunctionMayLayOutAnotherRoot) {
  TamselLayoutEngine* engine = &m_engine;
  // Filled in by the measure function and read after the computation. If the leaf is measured more
  // than once, it holds the id from the last call.
  LayoutId inner_leaf{};
  LayoutId list = m_engine.request_measured_layout(
      Style{}, rem_size, 1,
      [engine, &inner_leaf](Size<std::optional<Pixels>> known, Size<AvailableSpace>, Window& window, App& app) {
        // Nodes may even be created during the outer computation.
        inner_leaf = engine->request_layout(sized(Pixels(12), Pixels(8)), rem_size, 1, {});
        // The inner tree's height is the leaf's 8 plus padding of 1 above and below, which gives
        // the 10 expected for the list.
        Style column;
        column.display = Display::Flex;
        column.flex_direction = FlexDirection::Column;
        column.padding = Edges<DefiniteLength>::all(Pixels(1));
        LayoutId inner_root = engine->request_layout(column, rem_size, 1, std::vector{inner_leaf});
        // Runs while the outer compute_layout is still on the stack. That is allowed because this
        // root is a different one.
        engine->compute_layout(
            inner_root, {AvailableSpace::definite(known.width.value_or(Pixels(50))), AvailableSpace::max_content()}, 1,
            window, app);
        // The inner root is finished at this point, so its bounds can be read although the outer
        // layout is not.
        Bounds<Pixels> bounds = engine->layout_bounds(inner_root, 1);
        return bounds.size;
      });
  LayoutId root = m_engine.request_layout(Style{}, rem_size, 1, std::vector{list});
  compute(root, definite(80, 100));
  EXPECT_EQ(m_engine.layout_bounds(list, 1).size, (Size<Pixels>{Pixels(80), Pixels(10)}));
  // The inner tree has its own origin: the leaf sits at its parent's padding, with no offset from
  // the outer tree.
  EXPECT_EQ(m_engine.layout_bounds(inner_leaf, 1), (Bounds<Pixels>{{Pixels(1), Pixels(1)}, {Pixels(12), Pixels(8)}}));
}

TEST_F(TamselLayoutEngineTest, TouchingTheRootBeingComputedStopsTheProgram) {
  TamselLayoutEngine* engine = &m_engine;
  // Captured by reference, because the leaf must exist before the root that contains it and the id
  // is assigned only afterwards.
  LayoutId root{};
  // Also captured by reference, so one registered measure function can play a different forbidden
  // call in each computation.
  enum class Touch { Bounds, Compute, Stretch, Clear } touch = Touch::Bounds;
  LayoutId leaf = m_engine.request_measured_layout(
      Style{}, rem_size, 1,
      [engine, &root, &touch](Size<std::optional<Pixels>>, Size<AvailableSpace>, Window& window, App& app) {
        switch (touch) {
          case Touch::Bounds:
            engine->layout_bounds(root, 1);
            break;
          case Touch::Compute:
            engine->compute_layout(root, {}, 1, window, app);
            break;
          case Touch::Stretch:
            engine->stretch_auto_size_to_fill(root, {Pixels(1), Pixels(1)}, 1);
            break;
          case Touch::Clear:
            engine->clear();
            break;
        }
        return Size<Pixels>{};
      });
  root = m_engine.request_layout(Style{}, rem_size, 1, std::vector{leaf});
  std::string suffix = fmt::format(
      " of layout id {:#x} while its root is being laid out: a measure function may "
      "only lay out another root",
      root.value());
  touch = Touch::Bounds;
  // Each computation uses another width, from 10 to 13. A space seen before could be answered from
  // the caches without calling the measure function, and nothing would stop.
  EXPECT_FATAL(compute(root, definite(10, 10)), "layout_bounds" + suffix);
  touch = Touch::Compute;
  EXPECT_FATAL(compute(root, definite(11, 10)), "compute_layout" + suffix);
  touch = Touch::Stretch;
  EXPECT_FATAL(compute(root, definite(12, 10)), "stretch_auto_size_to_fill" + suffix);
  touch = Touch::Clear;
  // Clearing concerns every node, so it has a message of its own without a layout id.
  EXPECT_FATAL(compute(root, definite(13, 10)), "the layout engine cannot be cleared while a layout is being computed");
}

// A measure function keeps its captures alive exactly as long as it lives,
// whether it is small enough to be stored inline or boxed, and through
// moves of either kind.
TEST(MeasureFnTest, MovesCallsAndDestroysInlineAndBoxedCallables) {
  struct Case {
    bool large;
    const char* why;
  };
  const Case cases[] = {
      {false, "a small capture is stored inline"},
      {true, "a large capture is boxed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Its use count shows how many live copies of the capture exist: one here, plus one for each
    // callable holding it.
    auto token = std::make_shared<int>(7);
    testing::LayoutEnvironment environment;
    {
      // Captured only by the large lambda, where 32 floats push it past the inline storage.
      std::array<float, 32> padding{};
      padding[0] = c.large ? 1.0f : 0.0f;
      // The two lambdas have different types, so each branch wraps its own in a MeasureFn to give
      // the conditional one common type.
      MeasureFn first = c.large ? MeasureFn([token, padding](Size<std::optional<Pixels>>, Size<AvailableSpace>,
                                                             Window&, App&) {
        return Size<Pixels>{Pixels(static_cast<float>(*token) + padding[0]), Pixels(1)};
      })
                                : MeasureFn([token](Size<std::optional<Pixels>>, Size<AvailableSpace>, Window&, App&) {
                                    return Size<Pixels>{Pixels(static_cast<float>(*token)), Pixels(1)};
                                  });
      // The local token and the stored capture. A temporary that was not destroyed would make it
      // 3.
      EXPECT_EQ(token.use_count(), 2);
      MeasureFn second = std::move(first);
      EXPECT_FALSE(static_cast<bool>(first));
      ASSERT_TRUE(static_cast<bool>(second));
      // A move hands the capture over: a leftover copy in the source would count 3, a lost one 1.
      EXPECT_EQ(token.use_count(), 2);
      MeasureFn third;
      third = std::move(second);
      EXPECT_EQ(token.use_count(), 2);
      Size<Pixels> size = third({}, {}, environment.window(), environment.app());
      // The call still reads intact captures after two moves: 7 from the token, plus 1 from the
      // padding in the boxed case.
      EXPECT_EQ(size.width, Pixels(c.large ? 8 : 7));
      // Assigning an empty function must destroy the held callable at once and not at the end of
      // the scope.
      third = MeasureFn();
      EXPECT_EQ(token.use_count(), 1);
    }
    // The three emptied functions are destroyed by now, and none of them may release the capture a
    // second time.
    EXPECT_EQ(token.use_count(), 1);
  }
}

}  // namespace
}  // namespace fendrel

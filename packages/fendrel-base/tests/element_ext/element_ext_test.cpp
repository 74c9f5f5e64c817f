// The prepaint hook: one call per drawn frame with the element's bounds in
// that frame, hooks in the order added, none for an element left undrawn,
// and the element's other children where they would be without it.
#include "fendrel_base/element_ext/element_ext.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/elements/div.h"
#include "fendrel_base/button/button.h"
#include "fendrel/testing/pointer_fixture.h"

namespace fendrel_base::element_ext {
namespace {

using namespace fendrel;
using fendrel::testing::PointerWindow;

// Shared by a test body and the closures it hands out, through one shared_ptr. The test changes
// `left` or `drawn` between frames and the next build reads them. `seen` only grows, so a test
// that draws a second frame clears it first.
struct Calls {
  std::vector<std::pair<std::string, Bounds<Pixels>>> seen;
  float left = 30;
  bool drawn = true;
};

// The callback holds its own reference to `calls` and its own copy of `name`, so it stays valid
// after the element it was made for is gone. Appending makes the order of `seen` the order of the
// calls.
PrepaintCallback record(const std::shared_ptr<Calls>& calls, std::string name) {
  return [calls, name](Bounds<Pixels> bounds, Window&, App&) { calls->seen.emplace_back(name, bounds); };
}

Div box(float w, float h, Hsla color) {
  return div().size(Size<Length>{Length(px(w)), Length(px(h))}).background(Fill(color));
}

const Hsla k_red{0, 1, 0.5f, 1};
const Hsla k_blue{0.66f, 1, 0.5f, 1};

TEST(OnPrepaintTest, OneCallPerFrameWithThatFramesBoundsAndHooksInOrder) {
  auto calls = std::make_shared<Calls>();
  // Opening the window already draws one frame, so `seen` is filled before any call to `frame()`.
  PointerWindow window([calls](Window&, App&) {
    Div outer = div();
    outer.style().padding.left = DefiniteLength(px(calls->left));
    outer.style().padding.top = DefiniteLength(px(5));
    // The inner call adds "first" and the outer one adds "second" to the same box.
    Div inner = on_prepaint(on_prepaint(box(50, 20, k_red).position(Position::Relative), record(calls, "first")),
                            record(calls, "second"));
    return into_any_element(std::move(outer).child(std::move(inner)));
  });
  // The outer padding places the box: 30 from the left, 5 from the top.
  const Bounds<Pixels> first{{px(30), px(5)}, {px(50), px(20)}};
  // An assertion rather than an expectation, because the lines below index into `seen`.
  ASSERT_EQ(calls->seen.size(), 2u);
  EXPECT_EQ(calls->seen[0], std::pair(std::string("first"), first));
  EXPECT_EQ(calls->seen[1], std::pair(std::string("second"), first));

  // Without the clear, the two calls of the next frame would make four entries.
  calls->seen.clear();
  calls->left = 60;
  window.frame();
  const Bounds<Pixels> moved{{px(60), px(5)}, {px(50), px(20)}};
  ASSERT_EQ(calls->seen.size(), 2u);
  EXPECT_EQ(calls->seen[0].second, moved);
  EXPECT_EQ(calls->seen[1].second, moved);
}

TEST(OnPrepaintTest, AnUndrawnElementGetsNoCall) {
  auto calls = std::make_shared<Calls>();
  PointerWindow window([calls](Window&, App&) {
    Div hidden = on_prepaint(box(50, 20, k_red), record(calls, "hidden"));
    Div root = div();
    // `auto(...)` moves `root` into a temporary, so the chain works on a different object from the
    // one being assigned.
    if (calls->drawn)
      root = auto(std::move(root)).child(on_prepaint(box(10, 10, k_blue), record(calls, "shown")));
    return into_any_element(std::move(root).child(std::move(hidden).display(Display::None)));
  });
  for (const auto& [name, bounds] : calls->seen)
    EXPECT_EQ(name, "shown");
  calls->seen.clear();
  // With the blue box gone, the hidden box carries the only hook left, so any entry would be its
  // own.
  calls->drawn = false;
  window.frame();
  EXPECT_TRUE(calls->seen.empty());
}

TEST(OnPrepaintTest, SiblingsStayWhereTheyWouldBeWithoutTheHook) {
  // The pass without the hook sets the baseline; the same pixels must then hold with it.
  for (bool hooked : {false, true}) {
    auto calls = std::make_shared<Calls>();
    PointerWindow window([calls, hooked](Window&, App&) {
      Div row = div()
                    .display(Display::Flex)
                    .gap(Size<DefiniteLength>{DefiniteLength(px(4)), DefiniteLength(px(4))})
                    .size(Size<Length>{Length(px(100)), Length(px(20))});
      row = auto(std::move(row)).child(box(20, 20, k_red)).child(box(20, 20, k_blue));
      if (hooked)
        row = on_prepaint(std::move(row).position(Position::Relative), record(calls, "row"));
      return into_any_element(std::move(row));
    });
    // Red covers x 0 to 20 and, after the gap of 4, blue covers 24 to 44. So 10 and 30 fall inside
    // the boxes, and 50 lies past both, where the row paints nothing.
    EXPECT_EQ(window.color_at(10, 10), k_red) << hooked;
    EXPECT_EQ(window.color_at(30, 10), k_blue) << hooked;
    EXPECT_FALSE(window.color_at(50, 10).has_value()) << hooked;
    if (hooked) {
      ASSERT_EQ(calls->seen.size(), 1u);
      // The row's full 100 px, not the 44 that its children take up.
      EXPECT_EQ(calls->seen[0].second, (Bounds<Pixels>{{px(0), px(0)}, {px(100), px(20)}}));
    }
  }
}

// In a block parent an absolute child without insets would sit below the
// children before it; the probe still reports the parent's own box.
TEST(OnPrepaintTest, ABlockParentWithChildrenBeforeTheHookReportsItsOwnBounds) {
  auto calls = std::make_shared<Calls>();
  PointerWindow window([calls](Window&, App&) {
    Div column = div().position(Position::Relative).size(Size<Length>{Length(px(100)), Length(px(60))});
    // The boxes fill y 0 to 40 of the 60, so a probe placed after them would report a top of 40
    // instead of 0.
    column = auto(std::move(column)).child(box(100, 20, k_red)).child(box(100, 20, k_blue));
    return into_any_element(on_prepaint(std::move(column), record(calls, "column")));
  });
  ASSERT_EQ(calls->seen.size(), 1u);
  EXPECT_EQ(calls->seen[0].second, (Bounds<Pixels>{{px(0), px(0)}, {px(100), px(60)}}));
}

// The controls are parent elements too.
TEST(OnPrepaintTest, AButtonReportsItsBounds) {
  auto calls = std::make_shared<Calls>();
  PointerWindow window([calls](Window&, App&) {
    // The hook goes on the button itself, with no div around it, so the expected bounds are the
    // size set here.
    return into_any_element(on_prepaint(button::button("b")
                                            .position(Position::Relative)
                                            .size(Size<Length>{Length(px(40)), Length(px(16))}),
                                        record(calls, "button")));
  });
  ASSERT_EQ(calls->seen.size(), 1u);
  EXPECT_EQ(calls->seen[0].second, (Bounds<Pixels>{{px(0), px(0)}, {px(40), px(16)}}));
}

}  // namespace
}  // namespace fendrel_base::element_ext

// Where the window places a tooltip: by the pointer (one pixel past it,
// flipped at the viewport's edges) unless the tooltip asks to go beside its
// element, past the element's right or left side, level with its top.
#include <gtest/gtest.h>

#include "fendrel/window/pointer.h"

namespace fendrel {
namespace {

TEST(TooltipPlacement, PointerOrBesideTheElementWithinTheViewport) {
  struct Case {
    const char* why;
    Point<Pixels> mouse;
    std::optional<Bounds<Pixels>> beside;
    Point<Pixels> expected;
  } const cases[] = {
      {"one pixel past the pointer", {px(100), px(50)}, std::nullopt, {px(101), px(51)}},
      {"left of the pointer at the right edge", {px(950), px(50)}, std::nullopt, {px(849), px(51)}},
      {"above the pointer at the bottom", {px(100), px(390)}, std::nullopt, {px(101), px(369)}},
      {"right of a row, level with its top", {px(40), px(70)}, Bounds<Pixels>{{px(0), px(60)}, {px(280), px(28)}},
       {px(281), px(60)}},
      {"left of an element at the right edge", {px(950), px(70)},
       Bounds<Pixels>{{px(920), px(60)}, {px(80), px(28)}}, {px(819), px(60)}},
      {"moved up to stay in the viewport", {px(40), px(395)}, Bounds<Pixels>{{px(0), px(390)}, {px(280), px(10)}},
       {px(281), px(380)}},
      {"by the pointer when neither side has room", {px(40), px(70)},
       Bounds<Pixels>{{px(0), px(60)}, {px(950), px(28)}}, {px(41), px(71)}},
  };
  const Size<Pixels> viewport{px(1000), px(400)};
  const Size<Pixels> bubble{px(100), px(20)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(tooltip_origin(c.mouse, c.beside, bubble, viewport), c.expected);
  }
}

}  // namespace
}  // namespace fendrel

// The effect transition's step as the tooltip renderer uses it: each
// effect's value at the eased progress written into the style, the later
// of two effects on one property winning, more than two effects, an empty
// list, a property number past the known ones driving the height, and an
// easing that overshoots carrying the value past its end in a window.
#include <chrono>
#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "fendrel/testing/pointer_fixture.h"
#include "fendrel_base/motion/effects.h"

namespace fendrel_component::tooltip {
namespace {

using namespace fendrel;
using namespace std::chrono_literals;
using fendrel_base::motion::EffectList;
using fendrel_base::motion::TransitionEffect;
using Kind = fendrel_base::motion::TransitionEffect::Kind;

// One frame of the step: every effect in order over an empty style.
StyleRefinement effect_step(const std::vector<TransitionEffect>& effects, float progress) {
  EffectList list;
  for (const TransitionEffect& effect : effects)
    list.push_back(effect);
  StyleRefinement style;
  list.for_each([&](const TransitionEffect& effect) { effect.write(style, progress); });
  return style;
}

// The pixel length the step writes for `value`, if any.
std::optional<Length> effect_px(std::optional<float> value) {
  if (!value)
    return std::nullopt;
  return Length(px(*value));
}

TEST(EffectStepTest, EachEffectWritesItsValueAtTheEasedProgressAndTheLaterWins) {
  struct Case {
    const char* name;
    std::vector<TransitionEffect> effects;
    float progress;
    std::optional<float> top, left, opacity, width, height;
  };
  const Case cases[] = {
      {"nothing to do", {}, 0.5f, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"the start", {{Kind::OffsetTop, 4, 0}, {Kind::Opacity, 0, 1}}, 0.0f, 4.0f, std::nullopt, 0.0f, std::nullopt,
       std::nullopt},
      {"the end", {{Kind::OffsetTop, 4, 0}, {Kind::Opacity, 0, 1}}, 1.0f, 0.0f, std::nullopt, 1.0f, std::nullopt,
       std::nullopt},
      {"an overshoot passes the end", {{Kind::OffsetLeft, -100, 0}}, 1.25f, std::nullopt, 25.0f, std::nullopt,
       std::nullopt, std::nullopt},
      {"the later effect on a property wins", {{Kind::Width, 0, 10}, {Kind::Width, 100, 200}}, 0.5f, std::nullopt,
       std::nullopt, std::nullopt, 150.0f, std::nullopt},
      {"three effects",
       {{Kind::Height, 0, 8}, {Kind::OffsetLeft, 0, 8}, {Kind::OffsetTop, 8, 0}},
       0.25f,
       6.0f,
       2.0f,
       std::nullopt,
       std::nullopt,
       2.0f},
      {"a property number past the known ones drives the height",
       {{static_cast<Kind>(7), 0, 10}},
       0.5f,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StyleRefinement style = effect_step(c.effects, c.progress);
    EXPECT_EQ(style.inset.top, effect_px(c.top));
    EXPECT_EQ(style.inset.left, effect_px(c.left));
    EXPECT_EQ(style.opacity, c.opacity);
    EXPECT_EQ(style.size.width, effect_px(c.width));
    EXPECT_EQ(style.size.height, effect_px(c.height));
  }
}

TEST(EffectStepTest, AnOvershootingEasingCarriesTheElementPastItsEndWhileItRuns) {
  fendrel::testing::PointerWindow w(
      [](Window&, App&) {
        Div box = div()
                      .position(Position::Relative)
                      .size(Size<Length>{Length(px(20)), Length(px(20))})
                      .background(Fill(Hsla{0.6f, 1, 0.5f, 1}));
        return into_any_element(div().padding(DefiniteLength(px(10))).child(
            fendrel_base::motion::EffectTransition(200ms, [](float t) { return t < 1.0f ? 1.2f * t : 1.0f; })
                .effect({Kind::OffsetLeft, -12, 0})
                .apply(std::move(box), "overshoot")));
      },
      {px(100), px(100)}, false);
  w.cx.advance_clock(190ms);
  w.frame();
  float x = NAN;
  for (const Quad& quad : w.scene().quads())
    if (quad.background.solid.h > 0.5f)
      x = quad.bounds.origin.x.value();
  // -12 + 12 × 1.2 × 0.95 past the padding's 10, to the whole pixel.
  EXPECT_GT(x, 10.5f);
  EXPECT_NEAR(x, 10.0f + 1.68f, 0.5f);
}

}  // namespace
}  // namespace fendrel_component::tooltip

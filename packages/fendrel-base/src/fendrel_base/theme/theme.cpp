/*
 * Supplies the built-in theme values and access to the installed theme. A default `Theme` draws on
 * `default_motion` and `light` through its member initialisers but not on `elevations`, so it has
 * no shadows; both accessors fall back to that default.
 */
#include "fendrel_base/theme/theme.h"

#include "fendrel/app/app.h"
#include "fendrel/app/context.h"
#include "fendrel_base/motion/easing.h"

namespace fendrel_base::theme {

using namespace fendrel;

PlotMotion PlotMotion::default_motion() {
  motion::Transition eased;
  eased.easing = motion::Easing::custom(&motion::ease_out_cubic);
  motion::SpringMotion spring;
  spring.period = Duration::zero();
  spring.damping_ratio = 1;
  spring.rest_epsilon = 0.001f;
  spring.enabled = true;
  return {eased, eased, spring};
}

ShadowTokens ShadowTokens::elevations(Hsla color) {
  auto shadow = [&](float y, float blur, float spread) {
    return BoxShadow{color, {px(0), px(y)}, px(blur), px(spread), false};
  };
  // Negative spread shrinks the casting box: the large shadow blurs by 24 px from a box 4 px
  // smaller on each side.
  return {{shadow(1, 2, 0)}, {shadow(4, 8, -2)}, {shadow(12, 24, -4)}};
}

ColorTokens ColorTokens::light() {
  auto gray = [](float lightness) { return Hsla{0, 0, lightness, 1}; };
  ColorTokens c;
  c.background = gray(1.0f);
  c.foreground = gray(0.039f);
  c.popover = gray(1.0f);
  c.popover_foreground = gray(0.039f);
  c.primary = gray(0.09f);
  c.primary_foreground = gray(0.98f);
  c.secondary = gray(0.898f);
  c.secondary_foreground = gray(0.09f);
  c.muted = gray(0.961f);
  c.muted_foreground = gray(0.451f);
  c.accent = gray(0.961f);
  c.accent_foreground = gray(0.09f);
  c.danger = Hsla{0, 0.842f, 0.602f, 1};
  c.danger_foreground = gray(0.98f);
  c.border = gray(0.898f);
  c.input_border = gray(0.898f);
  c.ring = gray(0.639f);
  c.selection = Hsla{0.591816f, 0.965318f, 0.660784f, 0.3f};
  return c;
}

// Returned by value because the fallback is a temporary, which a reference would outlive.
Theme Theme::global(const App& app) { return app.has_global<Theme>() ? app.global<Theme>() : Theme(); }

Theme& Theme::global_mut(App& app) {
  // Without this check, each call would overwrite an installed theme with the defaults.
  if (!app.has_global<Theme>())
    app.set_global(Theme());
  return app.global_mut<Theme>();
}

}  // namespace fendrel_base::theme

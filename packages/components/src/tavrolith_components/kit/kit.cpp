// Kit styling and compositing.
#include "tavrolith_components/kit/kit.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "fendrel/elements/div.h"
#include "fendrel/style/style.h"
#include "tavrolith_components/theme/theme.h"

namespace tavrolith_components::kit {

using fendrel::Hsla;

// Resolves a text spec against a kit, writes the result into an element's style, and blends
// straight-alpha colours. Both text_style overloads go through one setter, which asks family_for
// and size_for; the two must keep the same precedence, mono before display, or text would get one
// family with another's size.
const fendrel::SharedString& family_for(const theme::Kit& kit, const TextSpec& spec) {
  if (spec.mono)
    return kit.fonts.mono;
  if (spec.display)
    return kit.fonts.display;
  return kit.fonts.text;
}

// With a display scale of 1.1, a display spec of size 20 gives 22; if it is mono as well, it stays
// 20.
float size_for(const theme::Kit& kit, const TextSpec& spec) {
  if (spec.display && !spec.mono)
    return spec.size * kit.display_scale;
  return spec.size;
}

namespace {

void kit_set_text_style(fendrel::StyleRefinement& style, const theme::Kit& kit, const TextSpec& spec) {
  style.text.font_family = family_for(kit, spec);
  style.text.font_size = fendrel::AbsoluteLength(fendrel::Pixels(size_for(kit, spec)));
  style.text.font_weight = fendrel::FontWeight{spec.weight};
  style.text.line_height = fendrel::DefiniteLength(fendrel::AbsoluteLength(fendrel::Pixels(spec.line_height)));
}

// A colour part clamped to 0 … 1, NaN taken as 0.
float kit_unit(float part) {
  // Written as a negation because every comparison with NaN is false: `part < 0` would let NaN
  // through to the result.
  if (!(part >= 0))
    return 0;
  return std::min(part, 1.0f);
}

}  // namespace

fendrel::Div text_style(fendrel::Div&& element, const theme::Kit& kit, const TextSpec& spec) {
  kit_set_text_style(element.style(), kit, spec);
  return std::move(element);
}

fendrel::Stateful<fendrel::Div> text_style(fendrel::Stateful<fendrel::Div>&& element, const theme::Kit& kit,
                                           const TextSpec& spec) {
  kit_set_text_style(element.style(), kit, spec);
  return std::move(element);
}

fendrel::StyleRefinement elevate(fendrel::StyleRefinement refinement, const std::vector<fendrel::BoxShadow>& shadows) {
  if (!shadows.empty())
    refinement.box_shadow = shadows;
  return refinement;
}

Hsla over(Hsla top, Hsla bottom) {
  const auto clean = [](Hsla c) { return Hsla{kit_unit(c.h), kit_unit(c.s), kit_unit(c.l), kit_unit(c.a)}; };
  top = clean(top);
  bottom = clean(bottom);
  const float alpha = top.a + (1 - top.a) * bottom.a;
  // Has to come before the mix, which divides by alpha.
  if (alpha <= 0)
    return Hsla::transparent_black();
  const fendrel::Rgba t = fendrel::rgba_from_hsla(top);
  const fendrel::Rgba b = fendrel::rgba_from_hsla(bottom);
  // Weights each colour by its share and divides by the total alpha to get a straight colour
  // again. White at alpha 0.5 over opaque black: alpha is 0.5 + 0.5 × 1 = 1, and each channel is
  // (1 × 0.5 + 0) / 1 = 0.5.
  const auto mix = [&](float tc, float bc) { return kit_unit((tc * top.a + bc * bottom.a * (1 - top.a)) / alpha); };
  Hsla result = fendrel::hsla_from_rgba({mix(t.r, b.r), mix(t.g, b.g), mix(t.b, b.b), 1});
  result = clean(result);
  // The colour was converted with an alpha of 1, so the real one is put in last.
  result.a = kit_unit(alpha);
  return result;
}

}  // namespace tavrolith_components::kit

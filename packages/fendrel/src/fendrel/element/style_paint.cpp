// Style painting.
#include "fendrel/element/style_paint.h"

#include "fendrel/geometry/pixels.h"
#include "fendrel/window/window.h"

namespace fendrel {

namespace {

// Alpha 0 hides; anything else (NaN included) shows.
bool shows(float alpha) { return !(alpha == 0); }

}  // namespace

// Caps each radius at half the shorter side, so that neighbouring corners cannot overlap: in a 100
// by 40 box the limit is 20, so a radius of 30 becomes 20 and one of 8 stays.
Corners<Pixels> clamped_corner_radii(const Style& style, Size<Pixels> size, Pixels rem_size) {
  const float smaller = size.width.value() > size.height.value() ? size.height.value() : size.width.value();
  const Pixels limit(smaller * 0.5f);
  auto clamp = [&](const AbsoluteLength& radius) {
    const Pixels value = radius.to_pixels(rem_size);
    return total_cmp(value.value(), limit.value()) > 0 ? limit : value;
  };
  const Corners<AbsoluteLength>& radii = style.corner_radii;
  return {clamp(radii.top_left), clamp(radii.top_right), clamp(radii.bottom_right), clamp(radii.bottom_left)};
}

bool background_visible(const Background& background) {
  // One showing stop is enough for a gradient; every other tag is judged by its solid colour
  // alone.
  if (background.tag == BackgroundTag::LinearGradient)
    return shows(background.colors[0].color.a) || shows(background.colors[1].color.a);
  return shows(background.solid.a);
}

bool border_visible(const Style& style) {
  // A missing colour counts as no border, whatever the widths are.
  if (!style.border_color || !shows(style.border_color->a))
    return false;
  const Edges<AbsoluteLength>& widths = style.border_widths;
  // One non-zero side is enough. The raw amounts are compared, so no rem size is needed to decide.
  return widths.top.amount() != 0 || widths.right.amount() != 0 || widths.bottom.amount() != 0 ||
         widths.left.amount() != 0;
}

// Paints back to front, so the order of calls matters: backdrop, drop shadows, fill, inset
// shadows, content, then border. Content therefore lies over the fill and inset shadows, and the
// border over the content. The box's own layers share the same bounds and clamped radii. `content`
// runs exactly once, even when neither fill nor border shows.
void paint_style(const Style& style, Bounds<Pixels> bounds, Window& window, App& app,
                 FunctionRef<void(Window&, App&)> content) {
  const Pixels rem_size = window.rem_size();
  const Corners<Pixels> radii = clamped_corner_radii(style, bounds.size, rem_size);
  if (style.backdrop)
    window.paint_backdrop(bounds, radii, *style.backdrop);
  window.paint_drop_shadows(bounds, radii, style.box_shadow);
  if (style.background && background_visible(style.background->background)) {
    const Background& fill = style.background->background;
    // This quad has zero border widths; its border colour is the fill's own colour, or a
    // gradient's first stop, at alpha 0.
    const Hsla first = fill.tag == BackgroundTag::LinearGradient ? fill.colors[0].color : fill.solid;
    window.paint_quad(
        PaintQuad{bounds, radii, fill, Edges<Pixels>::all(Pixels(0)), first.with_alpha(0), style.border_style});
  }
  window.paint_inset_shadows(bounds, radii, style.box_shadow);
  content(window, app);
  if (border_visible(style)) {
    const Hsla color = *style.border_color;
    // Clear, so that the quad shows only its border, but in the border's
    // own hue: the band's antialiased inner edge fades towards the border
    // colour, never towards black.
    Background fill;
    fill.solid = color.with_alpha(0);
    const Edges<AbsoluteLength>& widths = style.border_widths;
    // Fill and border are separate quads because the content is painted between them.
    window.paint_quad(PaintQuad{bounds, radii, fill,
                                Edges<Pixels>{widths.top.to_pixels(rem_size), widths.right.to_pixels(rem_size),
                                              widths.bottom.to_pixels(rem_size), widths.left.to_pixels(rem_size)},
                                color, style.border_style});
  }
}

}  // namespace fendrel

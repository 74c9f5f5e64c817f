// The setup screen's widget kit.
#include "desktop/shell/onboarding/kit.h"

#include <chrono>
#include <cmath>
#include <numbers>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/elements/animation.h"
#include "tavrolith_ui/components/controls.h"

namespace desktop::shell::onboarding {

using namespace fendrel;
namespace kit = tavrolith_ui::components;

namespace {

// The pill of every button of the kit.
constexpr float k_pill = 9999;

// Shared base of small_button and quiet_button. Height and side padding are in pixels, and the top
// and bottom padding stay untouched, so the fixed height alone sets how tall the pill is. Callers
// add their own border, colour or font size to the returned button's style.
Button pill(std::string_view id, std::string label, float height, float padding) {
  Button button = Button(ElementId(SharedString(id))).label(std::move(label)).ghost();
  StyleRefinement& s = button.style();
  style::radius(s, k_pill);
  s.size.height = Length(px(height));
  s.padding.left = DefiniteLength(px(padding));
  s.padding.right = DefiniteLength(px(padding));
  return button;
}

}  // namespace

// The fallback is built once, on the first call, and lives until the program ends, so the returned
// reference stays valid even while no palette is registered. The global is looked up on each call,
// so a palette registered later takes over at the next one.
const Palette& palette_of(const App& app) {
  static const Palette fallback = Palette::for_theme(tavrolith_ui::theme::ThemeChoice::Tavrolith, false);
  return app.has_global<Palette>() ? app.global<Palette>() : fallback;
}

// Scales the alpha instead of setting it, so a colour that is already translucent becomes fainter
// still: alpha 0.5 with factor 0.16 gives 0.08.
Hsla alpha(Hsla color, float factor) {
  color.a *= factor;
  return color;
}

// Hue and saturation are zero, so lightness alone carries the grey. The cast comes before the
// division, which would otherwise be lost to integer arithmetic. Nothing clamps `value`, so
// callers keep it within 0 to 255.
Hsla grey(int value) { return Hsla{0, 0, static_cast<float>(value) / 255.0f, 1}; }

// Judges by the lightness of the text, not by `p.dark` as primary does. A text lightness of
// exactly 0.5 takes the dark ground.
Hsla plain_ground(const Palette& p) { return p.text.l < 0.5f ? grey(246) : grey(6); }

Button primary(std::string_view id, std::string label, bool enabled, const Palette& p) {
  const bool dark = p.dark;
  const float l = dark ? 0.97f : 0.09f;
  // The fill and the two further colours handed to custom() share the lightness `l` and differ in
  // alpha alone: on dark 0.9, 1 and 0.76. The ink goes the opposite way, near black on the light
  // fill.
  const Hsla fill{0, 0, l, dark ? 0.9f : 0.86f};
  const Hsla ink{0, 0, dark ? 0.07f : 1.0f, 1};
  Button button = Button(ElementId(SharedString(id)))
                      .label(std::move(label))
                      .custom({fill, ink, Hsla{0, 0, l, 1}, Hsla{0, 0, l, 0.76f}, false})
                      .disabled(!enabled);
  StyleRefinement& s = button.style();
  style::radius(s, k_pill);
  s.size.height = Length(px(36));
  s.padding.left = DefiniteLength(px(18));
  s.padding.right = DefiniteLength(px(18));
  // Fill, ink and shadows are written into the style only while enabled. A disabled button keeps
  // just what custom() and disabled() give it.
  if (enabled) {
    s.background = Fill(fill);
    s.text.color = ink;
    s.box_shadow = std::vector<BoxShadow>{
        BoxShadow{Hsla{0, 0, 0, dark ? 0.45f : 0.18f}, Point<Pixels>{px(0), px(1)}, px(4), px(0), false},
        BoxShadow{Hsla{0, 0, 1, dark ? 0.9f : 0.32f}, Point<Pixels>{px(0), px(1)}, px(0), px(0), true},
        BoxShadow{Hsla{0, 0, 0, dark ? 0.16f : 0.4f}, Point<Pixels>{px(0), px(-1)}, px(0), px(0), true},
    };
  }
  return button;
}

Button small_button(std::string_view id, std::string label, const Palette& p) {
  Button button = pill(id, std::move(label), 28, 10);
  style::border(button.style(), 1, alpha(p.text, 0.16f));
  button.style().text.font_size = AbsoluteLength(px(12));
  return button;
}

Button quiet_button(std::string_view id, std::string label, const Palette& p) {
  Button button = pill(id, std::move(label), 34, 12);
  button.style().text.color = p.muted;
  return button;
}

// Both states have the same fixed size, so ticking the box doesn't move the text beside it, and
// the zero shrink keeps it square in a narrow row.
Div checkbox(bool checked, const Palette& p) {
  Div box = div();
  StyleRefinement& s = box.style();
  style::size(s, 16, 16);
  s.flex_shrink = 0.0f;
  style::radius(s, 4);
  style::center(s);
  // `s` refers into `box`, so the style must be complete before `box` is moved into the return
  // value.
  if (checked) {
    style::fill(s, p.accent);
    return std::move(box).child(icon(kit::Symbol::Check, 12, p.on_primary));
  }
  style::border(s, 1.5f, alpha(p.text, 0.35f));
  return box;
}

// A cosine dip: t = 0 gives 1, t = 0.25 gives 0.7, t = 0.5 gives 0.4, and t = 1 is back at 1, so
// the repeating cycle has no jump at its seam.
float skeleton_opacity(float t) {
  return 1.0f - 0.6f * (0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * t));
}

AnyElement skeleton_block(std::string_view name, std::size_t index, float width, float height, const Palette& p) {
  Div block = div();
  StyleRefinement& s = block.style();
  style::size(s, width, height);
  s.flex_shrink = 0.0f;
  style::radius(s, 4);
  style::fill(s, alpha(p.text, 0.16f));
  // The easing is linear because skeleton_opacity already shapes the curve; another easing would
  // bend the pulse twice.
  Animation pulse = Animation(std::chrono::duration_cast<Duration>(std::chrono::milliseconds(1200)))
                        .repeat()
                        .with_easing(&easing::linear)
                        .with_frame_rate(30);
  // `name` and `index` together form the element's id, so blocks drawn side by side under one name
  // need different indices.
  return into_any_element(with_animation(std::move(block), ElementId::named_integer(SharedString(name), index),
                                         std::move(pulse), [](Div shown, float t) {
                                           shown.style().opacity = skeleton_opacity(t);
                                           return shown;
                                         }));
}

AnyElement icon(kit::Symbol symbol, float size, Hsla color) {
  kit::Icon out = kit::icon(symbol);
  out.style().size.width = Length(px(size));
  out.style().size.height = Length(px(size));
  out.style().flex_shrink = 0.0f;
  // The icon takes its colour from `text_color` alone: its style's text
  // colour is left out, and the icon would show its parent's instead.
  return into_any_element(std::move(out).text_color(color));
}

// With no colour given, the line's style leaves it unset and the text shows its parent's.
Div text(std::string content, float size, std::optional<Hsla> color) {
  Div line = div();
  style::font(line.style(), size, color);
  return std::move(line).child(SharedString(std::move(content)));
}

namespace style {

void flex(StyleRefinement& s, bool row, float gap) {
  s.display = Display::Flex;
  s.flex_direction = row ? FlexDirection::Row : FlexDirection::Column;
  s.gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(gap)), DefiniteLength(px(gap))};
}
// Sets the flex display itself, so it works without flex(). It leaves direction and gap alone, so
// the two can be called in either order.
void center(StyleRefinement& s) {
  s.display = Display::Flex;
  s.align_items = AlignItems::Center;
  s.justify_content = AlignContent::Center;
}
void size(StyleRefinement& s, float width, float height) {
  s.size.width = Length(px(width));
  s.size.height = Length(px(height));
}
void radius(StyleRefinement& s, float value) {
  s.corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(value)));
}
void border(StyleRefinement& s, float width, Hsla color) {
  s.border_widths = EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(width)));
  s.border_color = color;
}
// Vertical comes first: pad(s, 12, 14) puts 12 above and below and 14 at the sides.
void pad(StyleRefinement& s, float vertical, float horizontal) {
  s.padding.top = DefiniteLength(px(vertical));
  s.padding.bottom = DefiniteLength(px(vertical));
  s.padding.left = DefiniteLength(px(horizontal));
  s.padding.right = DefiniteLength(px(horizontal));
}
void fill(StyleRefinement& s, Hsla color) { s.background = Fill(color); }
void cover(StyleRefinement& s) {
  s.position = Position::Absolute;
  s.inset.top = Length(px(0));
  s.inset.left = Length(px(0));
  s.size.width = Length(relative(1));
  s.size.height = Length(relative(1));
}
// Without a colour, one set earlier on the same style stays in place.
void font(StyleRefinement& s, float size, std::optional<Hsla> color) {
  s.text.font_size = AbsoluteLength(px(size));
  if (color)
    s.text.color = *color;
}

}  // namespace style

}  // namespace desktop::shell::onboarding

// The kit's small building blocks.
#include "tavrolith_ui/components/controls.h"

#include <cmath>
#include <numbers>

#include "fendrel/window/window.h"
#include "fendrel_component/shimmer.h"
#include "tavrolith_components/scroll_bar/scroll_bar.h"
#include "tavrolith_components/theme/theme.h"

namespace tavrolith_ui::components {

using namespace fendrel;
using fendrel_component::button::ButtonRounded;
using fendrel_component::button::ButtonVariant;

namespace {

Length control_px(float value) { return Length(px(value)); }

const theme::Palette& controls_palette(const App& cx) { return cx.global<theme::Palette>(); }

// Maps the spring's value to an angle in radians: 0 leaves the chevron as drawn, 0.5 gives about
// 0.785 and 1 gives about 1.571, a quarter turn. The value is not clamped, so a spring that runs
// past 1 turns the chevron a little further before it settles.
Icon chevron_turned(Icon chevron, float value) {
  SvgTransformation turn;
  turn.rotate = value * std::numbers::pi_v<float> / 2;
  return std::move(chevron).transform(turn);
}

// The hovered line, built out of line: inlined into the element's builder,
// g++ 12 at -O2 takes the moved builder's fields for uninitialised.
struct DividerHover {
  // Held by value, so the hover style does not depend on the palette reference that divider_zone
  // read it from.
  Hsla color;
  [[gnu::noinline]] StyleBuilder operator()(StyleBuilder builder) const {
    builder.style_field(&StyleRefinement::background) = Fill(color);
    return builder;
  }
};

}  // namespace

Icon icon(Symbol symbol) {
  Icon out = Icon().path(SharedString(asset_path(symbol)));
  // The default size, which a caller may overwrite through style(), as menu_row does for its check
  // mark.
  out.style().size.width = control_px(17);
  out.style().size.height = control_px(17);
  // The one symbol given a colour here; for the others the text colour is left unset. Moving out
  // into a temporary first means the builder call works on a separate object, so out is not
  // assigned from itself. The same form recurs in the builders below.
  if (symbol == Symbol::ClaudeMark)
    out = auto(std::move(out)).text_color(Hsla{0.041026f, 0.631068f, 0.596078f, 1.0f});
  return out;
}

// Builds a button holding one flex row: a text column that takes the free width, then the slot for
// the check mark. The label and detail are copied for the accessibility texts first and moved into
// the visible lines last, so that order must stay.
Button menu_row(ElementId id, SharedString label, std::optional<SharedString> detail, bool selected, const App& cx) {
  const theme::Palette& p = controls_palette(cx);
  Button button = Button(std::move(id)).ghost().accessibility_label(label);
  // The detail line is read after the name, as it is seen under it.
  if (detail && !detail->empty())
    button = auto(std::move(button)).accessibility_description(*detail);
  StyleRefinement& s = button.style();
  s.text.font_size = AbsoluteLength(px(12));
  s.flex_shrink = 0.0f;
  s.padding.left = DefiniteLength(px(10));
  s.padding.right = DefiniteLength(px(10));
  s.size.width = Length(relative(1));
  // Depends on whether a detail was passed, not on its text. An empty detail still makes the row
  // 52 high and adds its line below, though it gets no accessibility description.
  s.size.height = control_px(detail ? 52 : 34);
  s.justify_content = AlignContent::FlexStart;
  if (selected)
    s.background = Fill(p.hover);
  // A row is a menu item to a reader; only the current choice says it is
  // checked. A command row never says pressed or checked, as a toggle would.
  button = auto(std::move(button))
               .rounded(ButtonRounded::custom(px(6)))
               .role(fendrel_component::button::ButtonRole::named(fendrel::A11yRole::MenuItem))
               .highlighted(selected);
  if (selected)
    button = auto(std::move(button)).selected(true);

  // A zero basis with grow 1 gives the column whatever the slot leaves: with 180 inside the
  // padding it gets 180 - 12 - 16 = 152. The zero minimum width lets it become narrower than its
  // text, which truncate() needs to cut a long label.
  Div column = div();
  StyleRefinement& c = column.style();
  c.flex_grow = 1.0f;
  c.flex_shrink = 1.0f;
  c.flex_basis = Length(relative(0));
  c.min_size.width = control_px(0);
  c.display = Display::Flex;
  c.flex_direction = FlexDirection::Column;
  c.gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(3)), DefiniteLength(px(3))};
  column = auto(std::move(column)).child(div().truncate().child(std::move(label)));
  if (detail) {
    Div line = div().truncate();
    line.style().text.font_size = AbsoluteLength(px(11));
    line.style().text.color = p.muted;
    column = auto(std::move(column)).child(std::move(line).child(std::move(*detail)));
  }
  // Added whether or not the row is selected and not allowed to shrink, so labels keep the same
  // width and do not move when the selection changes.
  Div slot = div();
  slot.style().size = SizeRefinement<Length>{control_px(16), control_px(16)};
  slot.style().flex_shrink = 0.0f;
  if (selected) {
    Icon check = icon(Symbol::Check);
    check.style().size = SizeRefinement<Length>{control_px(16), control_px(16)};
    slot = auto(std::move(slot)).child(std::move(check));
  }
  Div row = div();
  StyleRefinement& r = row.style();
  r.size.width = Length(relative(1));
  r.min_size.width = control_px(0);
  r.display = Display::Flex;
  r.align_items = AlignItems::Center;
  r.gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(12)), DefiniteLength(px(12))};
  row = auto(std::move(row)).child(std::move(column)).child(std::move(slot));
  return std::move(button).child(std::move(row));
}

// The label is used twice, as tooltip and as accessible name, because the button shows no text of
// its own.
Button icon_button_of(ElementId id, SharedString label, Symbol symbol) {
  Button button = Button(std::move(id))
                      .ghost()
                      .icon(icon(symbol))
                      .icon_size(fendrel_component::styled::ComponentSize::custom(px(17)))
                      .tooltip(label)
                      .accessibility_label(label);
  button.style().size = SizeRefinement<Length>{control_px(36), control_px(36)};
  return std::move(button).rounded(ButtonRounded::custom(px(6)));
}

Button primary_button_of(ElementId id, SharedString label) {
  Button button = Button(std::move(id))
                      .primary()
                      .label(std::move(label))
                      .icon(icon(Symbol::FolderOpen))
                      .icon_size(fendrel_component::styled::ComponentSize::custom(px(17)));
  StyleRefinement& s = button.style();
  // Far above half the 38 height, which is 19, so the ends stay fully round even if the height
  // grows.
  s.corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(9999)));
  s.padding.left = DefiniteLength(px(16));
  s.padding.right = DefiniteLength(px(16));
  s.size.height = control_px(38);
  return button;
}

Div keycap_of(SharedString text, const App& cx) {
  const theme::Palette& p = controls_palette(cx);
  Div cap = div();
  StyleRefinement& s = cap.style();
  s.padding = EdgesRefinement<DefiniteLength>{DefiniteLength(px(2)), DefiniteLength(px(6)), DefiniteLength(px(2)),
                                              DefiniteLength(px(6))};
  s.background = Fill(p.hover);
  s.corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(4)));
  s.text.font_size = AbsoluteLength(px(11));
  s.text.color = p.muted;
  return std::move(cap).child(std::move(text));
}

// Only the target changes with `open`: 1 or 0, which chevron_turned turns into an angle. The
// spring's state is keyed by `id`, so the id must stay the same from one render to the next and
// differ between chevrons shown together.
SpringAnimationElement<Icon> disclosure_chevron_of(SharedString id, bool open, Icon chevron, const App& cx) {
  const SpringConfig spring = cx.global<tavrolith_components::theme::Active>().kit->spring();
  return with_spring(std::move(chevron), ElementId(std::move(id)),
                     SpringAnimation{std::nullopt, spring, open ? 1.0f : 0.0f, 0.001f, SpringMode::Animate},
                     &chevron_turned);
}

// The flex holder with a zero minimum width lets the text give way in a narrow parent instead of
// forcing its full width on it.
Div working_text_of(SharedString text, const App& cx) {
  const theme::Palette& p = controls_palette(cx);
  Div holder = div();
  holder.style().display = Display::Flex;
  holder.style().min_size.width = control_px(0);
  fendrel_component::shimmer::ShimmerText shimmer(std::move(text));
  shimmer.style().text.color = p.text;
  return std::move(holder).child(std::move(shimmer));
}

// `id` serves as both hover group and element id, so dividers shown together need different ids.
// It goes through from_static, so pass a string literal and not a temporary buffer.
Stateful<Div> divider_zone(const char* id, float x, const App& cx) {
  const theme::Palette& p = controls_palette(cx);
  // Half of the muted colour's own alpha, so a palette value of 0.8 gives 0.4.
  const Hsla line_color = p.muted.with_alpha(p.muted.a * 0.5f);
  const float at = std::isfinite(x) ? x : 0;
  Div line = div();
  line.style().size = SizeRefinement<Length>{control_px(2), Length(relative(1))};
  // The line has no fill until the group named `id` is hovered. The zone joins that group below,
  // so the pointer anywhere in the 8-wide zone lights the 2-wide line; the two names must match.
  line = auto(std::move(line)).group_hover(id, DividerHover{line_color});
  Div zone = div();
  StyleRefinement& s = zone.style();
  s.position = Position::Absolute;
  s.inset.top = control_px(0);
  s.inset.bottom = control_px(0);
  s.inset.left = control_px(at - 4);
  s.size.width = control_px(8);
  s.display = Display::Flex;
  s.justify_content = AlignContent::Center;
  s.mouse_cursor = CursorStyle::ResizeLeftRight;
  zone.interactivity().hitbox_mode = HitboxMode::BlockHover;
  zone = auto(std::move(zone)).group(id).child(std::move(line));
  return std::move(zone).id(ElementId(SharedString::from_static(id)));
}

// The side padding of 10 equals that of menu_row, so the caption lines up with the labels under
// it.
Div menu_heading(SharedString text, const App& cx) {
  const theme::Palette& p = controls_palette(cx);
  Div heading = div();
  StyleRefinement& s = heading.style();
  s.flex_shrink = 0.0f;
  s.padding = EdgesRefinement<DefiniteLength>{DefiniteLength(px(8)), DefiniteLength(px(10)), DefiniteLength(px(6)),
                                              DefiniteLength(px(10))};
  s.text.font_size = AbsoluteLength(px(11));
  s.text.font_weight = FontWeight{500};
  s.text.color = p.muted;
  return std::move(heading).child(std::move(text));
}

Div section_label(SharedString text, const App& cx) {
  const theme::Palette& p = controls_palette(cx);
  Div label = div();
  StyleRefinement& s = label.style();
  s.text.font_size = AbsoluteLength(px(12));
  s.text.font_weight = FontWeight{500};
  s.text.color = p.muted;
  return std::move(label).child(std::move(text));
}

// The same name gives the same shape on every run, since nothing but its bytes enters the hash.
// "a" hashes to 0xe40c292c, which modulo 8 is 4, the diamond. The 8 must equal the length of
// k_mascot_shapes, and reordering that list changes the picture of existing names.
std::size_t mascot_index(std::string_view name) {
  if (name.empty())
    return 5;
  std::uint32_t hash = 2166136261u;
  for (const char c : name) {
    // The cast keeps bytes from 0x80 up in the range 128 to 255; where char is signed they would
    // otherwise be sign-extended and alter the upper bits of the hash.
    hash ^= static_cast<std::uint8_t>(c);
    // Unsigned arithmetic wraps modulo 2^32, which the hash relies on.
    hash *= 16777619u;
  }
  return hash % 8;
}

Img mascot(std::string_view name) {
  // The result must be a path in the asset table, such as "mascots/diamond.svg", so a new shape
  // needs a row in assets.cpp as well.
  const std::string path = "mascots/" + std::string(k_mascot_shapes[mascot_index(name)]) + ".svg";
  Img image = img(ImageSource(path));
  image.style().size = SizeRefinement<Length>{control_px(22), control_px(22)};
  image.style().flex_shrink = 0.0f;
  return image;
}

// Index 0 is the first row. With index 3, rows 34 high and an inset of 8, the row runs from 8 + 3
// * 34 = 110 to 144. The sum assumes equal heights, so it does not fit a menu that mixes 34 and 52
// high rows.
void menu_reveal_row(const ScrollHandle& menu, std::size_t index, float row_height, float top_inset) {
  const float top = top_inset + static_cast<float>(index) * row_height;
  tavrolith_components::scroll_bar::reveal_past_edges(menu, px(top), px(top + row_height));
}

}  // namespace tavrolith_ui::components

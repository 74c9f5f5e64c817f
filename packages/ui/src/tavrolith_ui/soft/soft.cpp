// Soft scroll areas, floating surfaces, menu bodies and the working line.
#include "tavrolith_ui/soft/soft.h"

#include <algorithm>
#include <cmath>

#include "fendrel/elements/canvas.h"
#include "fendrel_component/popover/popover.h"
#include "fendrel_component/scroll/scrollable.h"
#include "tavrolith_components/kit/kit.h"
#include "tavrolith_components/scroll_bar/scroll_bar.h"
#include "tavrolith_components/theme/theme.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/join.h"
#include "tavrolith_ui/loader/loader.h"
#include "tavrolith_ui/soft/glass.h"
#include "tavrolith_ui/theme/apply.h"
#include "tavrolith_ui/theme/palette.h"

namespace tavrolith_ui::soft {

using namespace fendrel;

// Dresses scrolling and floating parts of the interface to match the current theme. For scroll
// areas, hidden content is turned into a strength and a depth, from which `prepaint_fades` makes
// gradient or frosted strips. For floating surfaces, `floating_kind` picks one of the looks from
// the app globals, and the fill, style and popover functions branch on its answer, so they agree
// as long as the globals stay the same. `MenuScroll::render` joins both halves, fading a menu body
// to the floating colour and laying a scrollbar on top.
float fade_depth(float height) {
  // A fifth of the height, held to 12 … 36: a height of 40 gives 12, 100 gives 20 and 400 gives
  // 36. The negated test sends NaN to 12 as well.
  const float d = 0.2f * height;
  if (!(d > 12))
    return 12;
  return std::min(d, 36.0f);
}

// Half a pixel or less, a negative amount and NaN count as nothing hidden. Beyond that the
// strength grows with the distance scrolled and is full after one depth: at depth 20, 5 hidden
// pixels give 0.25 and 20 or more give 1.
std::optional<float> fade_strength(float hidden, float depth) {
  if (!(hidden > 0.5f) || !(depth > 0))
    return std::nullopt;
  return std::min(hidden / depth, 1.0f);
}

namespace {

// One fade over the area's top or bottom `depth` pixels.
AnyElement soft_fade(bool top, float width, float depth, float strength, Hsla fade_color, float radius,
                     const std::optional<GlassSource>& glass) {
  // With glass the gradient is made fully transparent, because the canvas added at the end draws
  // the whole fade; painting both would tint the edge twice.
  const Hsla strong = glass ? Hsla{0, 0, 0, 0} : fade_color.with_alpha(fade_color.a * strength);
  // Keeps the hue at alpha 0, so the gradient changes in opacity alone and does not drift towards
  // another colour.
  const Hsla clear = strong.with_alpha(0);
  const float r = radius > 0 && std::isfinite(radius) ? radius : 0;
  Div fade = div();
  StyleRefinement& s = fade.style();
  s.size.width = Length(px(width));
  // This height is also the fade length handed to the glass layer below; the two have to stay
  // equal for the bands to fit the box.
  s.size.height = Length(px(depth));
  const AbsoluteLength corner{px(r)};
  // Rounds just the outer corners, those shared with the edge of the area; the inner side stays
  // straight.
  if (top) {
    s.corner_radii.top_left = corner;
    s.corner_radii.top_right = corner;
  } else {
    s.corner_radii.bottom_right = corner;
    s.corner_radii.bottom_left = corner;
  }
  // At 180 degrees a gradient runs from top to bottom, so the strong stop comes first for a top
  // fade and last for a bottom one.
  s.background = Fill(top ? linear_gradient(180, linear_color_stop(strong, 0), linear_color_stop(clear, 1))
                          : linear_gradient(180, linear_color_stop(clear, 0), linear_color_stop(strong, 1)));
  // One canvas paints every band: an element per band would make the fade
  // a layout tree of hundreds of nodes at scale 2, built every frame.
  if (glass)
    fade = auto(std::move(fade)).child(glass_fade_layer(*glass, top, strength, depth, r));
  return into_any_element(std::move(fade));
}

}  // namespace

std::vector<AnyElement> prepaint_fades(Bounds<Pixels> bounds, Hidden hidden, Hsla fade_color, float top_radius,
                                       float bottom_radius, Window& window, App& app) {
  // The returned elements are laid out and prepainted at their window positions but not painted;
  // the caller still has to paint them in the same frame.
  std::vector<AnyElement> fades;
  const float x = bounds.origin.x.value();
  const float y = bounds.origin.y.value();
  const float w = bounds.size.width.value();
  const float h = bounds.size.height.value();
  // An area with no extent (or none that is a number) has nothing to fade.
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h) || !std::isfinite(x) || !std::isfinite(y))
    return fades;
  // Each end is judged by itself, so an area scrolled to its middle gets both fades and one
  // scrolled to an end gets one.
  const std::optional<float> top = fade_strength(hidden.first.value(), fade_depth(h));
  const std::optional<float> bottom = fade_strength(hidden.second.value(), fade_depth(h));
  if (!top && !bottom)
    return fades;
  // Looked up after the early return, so an area with nothing hidden skips the work.
  const std::optional<GlassSource> glass = glass_under(fade_color, app);
  const float depth = fade_depth(h);
  const Size<AvailableSpace> space{AvailableSpace::definite(px(w)), AvailableSpace::definite(px(depth))};
  if (top) {
    AnyElement fade = soft_fade(true, w, depth, *top, fade_color, top_radius, glass);
    fade.prepaint_as_root({px(x), px(y)}, space, window, app);
    fades.push_back(std::move(fade));
  }
  if (bottom) {
    AnyElement fade = soft_fade(false, w, depth, *bottom, fade_color, bottom_radius, glass);
    // Sits flush with the lower edge: an area 100 high has depth 20 and its bottom fade starts at
    // y + 80.
    fade.prepaint_as_root({px(x), px(y + h - depth)}, space, window, app);
    fades.push_back(std::move(fade));
  }
  return fades;
}

namespace {

using DivSoft = Soft<Stateful<Div>>;

// Passed as a function pointer by `soft_scroll`, whose caller supplies no handle for the element
// to track.
Stateful<Div> soft_track(Stateful<Div>&& element, const ScrollHandle& handle) {
  return Stateful<Div>(std::move(element).track_scroll(handle));
}

}  // namespace

DivSoft soft_edges(Stateful<Div> element, const ScrollHandle& handle, Hsla fade_color) {
  // Here the handle is just copied into the object that reports the hidden amounts; this function
  // does not make the element track it.
  return DivSoft(std::move(element), scroll_ends(handle), nullptr, fade_color);
}

Soft<UniformList> soft_edges(UniformList element, const UniformListScrollHandle& handle, Hsla fade_color) {
  return Soft<UniformList>(std::move(element), scroll_ends(handle), nullptr, fade_color);
}

Soft<fendrel_base::virtual_list::VirtualList> soft_edges(
    fendrel_base::virtual_list::VirtualList element, const fendrel_base::virtual_list::VirtualListScrollHandle& handle,
    Hsla fade_color) {
  return Soft<fendrel_base::virtual_list::VirtualList>(std::move(element), scroll_ends(handle), nullptr, fade_color);
}

DivSoft soft_scroll(Stateful<Div> element, Hsla fade_color) {
  // No scroll ends and a tracking function: the reverse of the `soft_edges` overloads, which have
  // the caller's handle to read.
  return DivSoft(std::move(element), nullptr, &soft_track, fade_color);
}

// ---------------------------------------------------------------------------
// Floating surfaces

FloatingKind floating_kind(const App& app) {
  // Callers lean on these checks: they dereference the kit after `Kit` and read the palette after
  // `Glass` without testing again. A new path to either answer must keep both guarantees.
  if (!app.has_global<theme::Palette>())
    return FloatingKind::Raised;
  const theme::Palette& p = app.global<theme::Palette>();
  // The kit look needs the theme choice and a loaded kit together; with the choice alone the
  // answer falls back to the palette's glass flag.
  if (p.choice == theme::ThemeChoice::TavrolithGlass && app.has_global<tavrolith_components::theme::Active>() &&
      app.global<tavrolith_components::theme::Active>().kit)
    return FloatingKind::Kit;
  return p.glass ? FloatingKind::Glass : FloatingKind::Raised;
}

namespace {

Hsla kit_floating_fill(const tavrolith_components::theme::Kit& kit) {
  // The kit's own colour as it is: its faint show-through is the kit's look.
  return kit.named(tavrolith_components::theme::color::floating_surface);
}

}  // namespace

// Fades over a floating surface have to end in the surface's own colour, so the kit and raised
// looks take their fill from here or from the same helper. Glass has no solid fill and uses the
// palette's hover colour; without a palette the result is white.
Hsla floating_fade_color(const App& app) {
  switch (floating_kind(app)) {
    case FloatingKind::Kit:
      return kit_floating_fill(*app.global<tavrolith_components::theme::Active>().kit);
    case FloatingKind::Glass:
      return app.global<theme::Palette>().hover;
    case FloatingKind::Raised:
      break;
  }
  return app.has_global<theme::Palette>() ? app.global<theme::Palette>().raised : Hsla::white();
}

std::vector<BoxShadow> glass_shadows(bool dark) {
  const Hsla shade{0, 0, 0, dark ? 0.3f : 0.12f};
  return {
      {shade, {px(0), px(8)}, px(12), px(-4), false},
      {shade, {px(0), px(2)}, px(3), px(-1), false},
  };
}

// Returns true only for glass, where the fill set here is transparent and the surface still has to
// be drawn, as `frosted_layer` does. In the other looks the background is complete.
bool floating_style(StyleRefinement& s, float radius, const App& app) {
  const float r = radius > 0 && std::isfinite(radius) ? radius : 0;
  s.corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(r)));
  switch (floating_kind(app)) {
    case FloatingKind::Kit: {
      const tavrolith_components::theme::Kit& kit = *app.global<tavrolith_components::theme::Active>().kit;
      s.background = Fill(kit_floating_fill(kit));
      // Border, backdrop and shadows are written just when the kit has them, so what the style
      // held before stays in place otherwise.
      if (kit.floating_border)
        s.border_color = *kit.floating_border;
      if (kit.backdrops)
        s.backdrop = kit.backdrops->floating_backdrop;
      if (!kit.elevation.floating().empty())
        s.box_shadow = kit.elevation.floating();
      return false;
    }
    case FloatingKind::Glass:
      s.background = Fill(Hsla{0, 0, 0, 0});
      s.box_shadow = glass_shadows(app.global<theme::Palette>().dark);
      return true;
    case FloatingKind::Raised:
      break;
  }
  s.background = Fill(floating_fade_color(app));
  return false;
}

// Absolute placement keeps the layer out of the parent's flow, so it covers the surface without
// moving its content.
AnyElement frosted_layer(float radius) {
  auto layer = components::frosted(radius);
  StyleRefinement& s = layer.style();
  s.position = Position::Absolute;
  s.inset.top = Length(px(0));
  s.inset.left = Length(px(0));
  s.size.width = Length(relative(1));
  s.size.height = Length(relative(1));
  return into_any_element(std::move(layer));
}

namespace {

// Adapts `paint_frosted`, which takes a plain float radius, to the callback signature that the
// popover look expects.
void floating_frosted(Bounds<Pixels> bounds, Pixels radius, Window& window, App& app) {
  components::paint_frosted(bounds, radius.value(), window, app);
}

}  // namespace

fendrel_component::popover::Popover floating(fendrel_component::popover::Popover&& popover, float radius,
                                             const App& app) {
  using fendrel_component::popover::FloatingLook;
  // The same choices as in `floating_style`, expressed as a popover look; change the two together
  // or popovers will differ from other floating surfaces. Unlike there, the kit's shadows are
  // assigned even when the list is empty.
  FloatingLook look;
  const float r = radius > 0 && std::isfinite(radius) ? radius : 0;
  switch (floating_kind(app)) {
    case FloatingKind::Kit: {
      const tavrolith_components::theme::Kit& kit = *app.global<tavrolith_components::theme::Active>().kit;
      look.kind = FloatingLook::Kind::KitSurface;
      look.surface = kit_floating_fill(kit);
      look.border = kit.floating_border;
      if (kit.backdrops)
        look.backdrop = kit.backdrops->floating_backdrop;
      look.shadows = kit.elevation.floating();
      break;
    }
    case FloatingKind::Glass:
      look.kind = FloatingLook::Kind::Glass;
      look.dark = app.global<theme::Palette>().dark;
      look.frosted = std::make_shared<const std::function<void(Bounds<Pixels>, Pixels, Window&, App&)>>(
          &floating_frosted);
      break;
    case FloatingKind::Raised:
      look.kind = FloatingLook::Kind::Plain;
      look.surface = floating_fade_color(app);
      break;
  }
  return std::move(popover).floating_surface(look, px(r));
}

// ---------------------------------------------------------------------------
// Menu bodies

namespace {

// Keeps the scroll handle under the body's id from frame to frame; a handle made anew in each
// render would lose the scroll position.
struct MenuScrollState {
  ScrollHandle handle;
};

}  // namespace

AnyElement MenuScroll::render(Window& window, App& app) && {
  std::optional<ElementId> body_id = m_body.id();
  // The id is required even when the caller brings a handle, because the scrollbar's id is derived
  // from it.
  if (!body_id)
    fatal(k_stateful_has_id);
  // Copied first, since the id itself may be moved into the keyed state below.
  ElementId bar_parent = *body_id;
  ScrollHandle handle;
  // A caller's handle takes precedence, and then no state is kept here. Whichever is chosen goes
  // to the body, the fades and the bar, so they all follow one position.
  if (m_scroll_handle) {
    handle = *m_scroll_handle;
  } else {
    const Entity<MenuScrollState> kept = window.use_keyed_state<MenuScrollState>(
        std::move(*body_id), app, [](Window&, Context<MenuScrollState>&) { return MenuScrollState{}; });
    handle = kept.read(app).handle;
  }
  StyleRefinement& f = m_frame.style();
  f.position = Position::Relative;
  f.display = Display::Flex;
  f.flex_direction = FlexDirection::Column;
  // Lets the frame shrink below its content's height inside a flex parent, leaving the body to
  // scroll instead of pushing the frame open.
  f.min_size.height = Length(px(0));
  m_body.style().overflow.y = Overflow::Scroll;
  Stateful<Div> body(std::move(m_body).track_scroll(handle));
  const Hsla color = m_fade_color ? *m_fade_color : floating_fade_color(app);
  Div frame = std::move(m_frame).child(std::move(body));
  // Added after the body so that the fades paint over the rows; the bar follows for the same
  // reason.
  frame = auto(std::move(frame)).children(tavrolith_components::scroll_bar::soft_edges(handle, color, px(m_edge_radius)));
  // The bar lies over the frame, beside the body rather than in it: a
  // layer inside the scrolled body would fill its box and count the body's
  // padding into the scroll extent, so a menu that fits would seem to
  // scroll. It draws only when the rows overflow, over the fades.
  frame = auto(std::move(frame))
              .child(into_any_element(fendrel_component::scroll::scrollable::ScrollbarLayer(
                  ElementId::named_child(std::move(bar_parent), SharedString::from_static("scrollbar")),
                  std::make_shared<const ScrollHandle>(handle),
                  fendrel_component::scroll::scrollable::ScrollbarAxis::Vertical)));
  return into_any_element(std::move(frame));
}

// ---------------------------------------------------------------------------
// Container shortcuts

void heading_style(StyleRefinement& s, float size, const App& app) {
  // Stays 1 without a title font, and also when the font's scale is zero, negative or not finite.
  // A size of 20 at scale 1.1 becomes 22.
  float scale = 1;
  if (app.has_global<theme::TitleFont>()) {
    const theme::TitleFont& title = app.global<theme::TitleFont>();
    s.text.font_family = title.family;
    scale = std::isfinite(title.scale) && title.scale > 0 ? title.scale : 1;
  }
  const float px_size = size * scale;
  // A product that is not a positive finite number, such as from a NaN size, becomes 0.
  s.text.font_size = AbsoluteLength(px(std::isfinite(px_size) && px_size > 0 ? px_size : 0));
}

// ---------------------------------------------------------------------------

Div loading_text(std::uint8_t kind, SharedString text, const App& app) {
  Div row = div();
  StyleRefinement& s = row.style();
  s.display = Display::Flex;
  s.flex_direction = FlexDirection::Row;
  s.align_items = AlignItems::Center;
  s.gap = SizeRefinement<DefiniteLength>{DefiniteLength(px(6)), DefiniteLength(px(6))};
  // Allows the row to become narrower than its text in a tight flex parent.
  s.min_size.width = Length(px(0));
  // With no colour given, the loader takes the default of its kind. A kind above 7 still occupies
  // its 12-pixel box, so the text keeps its place.
  return std::move(row)
      .child(loader::Loader{std::nullopt, Pixels(12), kind})
      .child(components::working_text_of(std::move(text), app));
}

}  // namespace tavrolith_ui::soft

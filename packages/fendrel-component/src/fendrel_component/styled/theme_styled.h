// Two looks many elements share, both from the theme: the surface of a
// popover, menu or hover card (`popover_style`), and a focused control with
// the focus ring drawn around it (`focus_ring_style`, over `focus_ring`).
#pragma once

#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/color/hsla.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/window.h"
#include "fendrel_base/button/button.h"
#include "fendrel_base/checkbox/checkbox.h"
#include "fendrel_base/input/base/input_base.h"
#include "fendrel_base/switch/switch.h"
#include "fendrel_component/styled/popup_skin.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::styled {

// Which of the two looks an element type takes. The design kit adds its
// soft scroller with a specialisation of its own (it includes this library,
// never the reverse).
template <class E>
struct ThemeStyled {
  static constexpr bool popover = false;
  static constexpr bool focus_ring = false;
};
template <>
struct ThemeStyled<fendrel::Div> {
  static constexpr bool popover = true;
  static constexpr bool focus_ring = false;
};
template <>
struct ThemeStyled<fendrel::Stateful<fendrel::Div>> {
  static constexpr bool popover = true;
  static constexpr bool focus_ring = false;
};
template <>
struct ThemeStyled<fendrel_base::button::Button> {
  static constexpr bool popover = false;
  static constexpr bool focus_ring = true;
};
template <>
struct ThemeStyled<fendrel_base::checkbox::Checkbox> {
  static constexpr bool popover = false;
  static constexpr bool focus_ring = true;
};
template <>
struct ThemeStyled<fendrel_base::switch_::SwitchTrack> {
  static constexpr bool popover = false;
  static constexpr bool focus_ring = true;
};
template <>
struct ThemeStyled<fendrel_base::input::InputBase> {
  static constexpr bool popover = false;
  static constexpr bool focus_ring = true;
};

// The popover look written into `style`: "popover.background" and
// "popover.foreground", three shadows in place of any others, the theme's
// large radius on every corner.
void apply_popover_look(fendrel::StyleRefinement& style, const theme::Theme& theme);

// The focus ring of a control styled `style` at `rem_size`: an absolutely
// placed div 3 pixels outside the control's border box, with a 3-pixel
// border in `color` and each corner radius 3 more than the control's.
fendrel::Div focus_ring_element(const fendrel::StyleRefinement& style, fendrel::Pixels rem_size, fendrel::Hsla color);

// `element` with the popover look, then the installed popup skin over it (the
// skin replaces the background and shadows; the text colour and radius stay).
template <class E>
  requires ThemeStyled<E>::popover
E popover_style(E element, const fendrel::App& app) {
  apply_popover_look(element.style(), theme::Theme::global(app));
  return popup_skin(std::move(element), app);
}

// `control` with the focus ring appended as its last child.
template <class E>
  requires requires(E& e, fendrel::AnyElement child) {
    { e.style() } -> std::convertible_to<fendrel::StyleRefinement&>;
    e.push_child(std::move(child));
  }
E focus_ring(E control, const fendrel::Window& window, fendrel::Hsla color) {
  fendrel::Div ring = focus_ring_element(control.style(), window.rem_size(), color);
  control.push_child(fendrel::into_any_element(std::move(ring)));
  return control;
}

// A focused control's look: its border colour becomes the theme's "ring"; when
// the theme's focus ring is on, the ring in "ring" at half alpha is drawn
// around it.
template <class E>
  requires ThemeStyled<E>::focus_ring
E focus_ring_style(E control, const fendrel::Window& window, const fendrel::App& app) {
  const theme::Theme& theme = theme::Theme::global(app);
  const fendrel::Hsla ring = theme.colors.ring;
  control.style().border_color = ring;
  if (!theme.focus_ring)
    return control;
  return focus_ring(std::move(control), window, ring.with_alpha(0.5f));
}

}  // namespace fendrel_component::styled

// Popup skins and shadows: the application-wide look that replaces the
// background, border colour, shadows and backdrop of every popup surface
// (popovers, menus, tooltips, toasts, dialogs) while it is installed, and the
// drop shadows of a surface that fades in.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/color/hsla.h"
#include "fendrel/style/style.h"

namespace fendrel_component::styled {

// An application global, absent unless installed; the theme presets install,
// replace or remove it. Read at every render, never cached. Plain value.
struct PopupSkin {
  // Every skinned surface's drop shadows, in painting order.
  std::vector<fendrel::BoxShadow> shadows;
  // Painted behind the surface; none keeps the surface's own.
  std::optional<fendrel::BackdropStyle> backdrop;
  fendrel::Hsla background;
};

// `element` restyled by the installed skin, or unchanged without one: a solid
// skin background, a fully transparent border colour (a border width the
// caller set no longer shows), the skin's shadows in place of any others,
// and the skin's backdrop when it has one. Radius, border widths, padding
// and the rest stay. Callers apply their own look first and this last. Any
// element with a style: a div, a stateful div, the design kit's containers,
// the base library's toasts and tooltips.
template <class E>
E apply_popup_skin(E element, const PopupSkin& skin);

template <class E>
E popup_skin(E element, const fendrel::App& app) {
  if (!app.has_global<PopupSkin>())
    return element;
  return apply_popup_skin(std::move(element), app.global<PopupSkin>());
}

// The restyling of `popup_skin` with a given skin, whatever is installed.
template <class E>
E apply_popup_skin(E element, const PopupSkin& skin) {
  fendrel::StyleRefinement& style = element.style();
  style.background = fendrel::Fill(skin.background);
  style.border_color = fendrel::Hsla{0, 0, 0, 0};
  style.box_shadow = skin.shadows;
  if (skin.backdrop)
    style.backdrop = *skin.backdrop;
  return element;
}

// A copy of the installed skin's shadows, or none without a skin.
std::optional<std::vector<fendrel::BoxShadow>> popup_skin_shadow(const fendrel::App& app);

// `opacity` as the shadows read it: clamped to 0 … 1, NaN as 0.
float shadow_opacity(float opacity);

// The shadows of a surface at `opacity` (rising from 0 to 1 while it fades
// in): the skin's list with each alpha times the clamped opacity, or, with
// no skin list, `fallback(opacity)`. An empty skin list gives no shadow.
std::vector<fendrel::BoxShadow> popup_shadow(const std::optional<std::vector<fendrel::BoxShadow>>& skin_shadows,
                                             float opacity,
                                             const std::function<std::vector<fendrel::BoxShadow>(float)>& fallback);

// Toasts' default shadows: two black ones at 0.1 × the clamped opacity.
std::vector<fendrel::BoxShadow> toast_shadow(float opacity);

}  // namespace fendrel_component::styled

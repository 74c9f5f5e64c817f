/*
 * Supplies the shadows of popups and toasts while they fade, from a copied skin list or a
 * fallback, with opacity kept in range.
 */
#include "fendrel_component/styled/popup_skin.h"

#include <algorithm>
#include <cmath>

namespace fendrel_component::styled {

using namespace fendrel;

std::optional<std::vector<BoxShadow>> popup_skin_shadow(const App& app) {
  if (!app.has_global<PopupSkin>())
    return std::nullopt;
  return app.global<PopupSkin>().shadows;
}

float shadow_opacity(float opacity) { return std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f); }

std::vector<BoxShadow> popup_shadow(const std::optional<std::vector<BoxShadow>>& skin_shadows, float opacity,
                                    const std::function<std::vector<BoxShadow>(float)>& fallback) {
  // Tests for a list, not for its contents, so an empty skin list never reaches the fallback,
  // which gets the opacity unclamped.
  if (!skin_shadows)
    return fallback ? fallback(opacity) : std::vector<BoxShadow>{};
  const float factor = shadow_opacity(opacity);
  std::vector<BoxShadow> shadows = *skin_shadows;
  // Alpha 0.4 at opacity 0.5 becomes 0.2; the skin's own list is untouched.
  for (BoxShadow& shadow : shadows)
    shadow.color.a *= factor;
  return shadows;
}

std::vector<BoxShadow> toast_shadow(float opacity) {
  // Half opacity gives alpha 0.05.
  const Hsla shade{0, 0, 0, 0.1f * shadow_opacity(opacity)};
  return {
      {shade, {Pixels(0), Pixels(10)}, Pixels(7.5f), Pixels(-3), false},
      {shade, {Pixels(0), Pixels(4)}, Pixels(3), Pixels(-4), false},
  };
}

}  // namespace fendrel_component::styled

/*
 * Builds the absolutely positioned pieces of a modal: a host style sized to the viewport, a layer
 * pinned to its parent's four edges, and a press catcher that takes that layer and lowers its top
 * edge below a band.
 */
#include "fendrel_base/dialog/modal_host.h"

#include <utility>

#include "fendrel/window/window.h"

namespace fendrel_base::dialog {

using namespace fendrel;

void cover_viewport(StyleRefinement& style, const Window& window) {
  const Size<Pixels> viewport = window.viewport_size();
  style.position = Position::Absolute;
  style.inset.top = Length(px(0));
  style.inset.left = Length(px(0));
  style.size.width = Length(viewport.width);
  style.size.height = Length(viewport.height);
}

Div covering_layer() {
  Div layer = div();
  StyleRefinement& style = layer.style();
  style.position = Position::Absolute;
  style.inset.top = Length(px(0));
  style.inset.right = Length(px(0));
  style.inset.bottom = Length(px(0));
  style.inset.left = Length(px(0));
  return layer;
}

Div press_catcher(Pixels band, const Window& window, PressListener on_press) {
  // Written so that a band that is not a number counts as none.
  const float height = window.viewport_size().height.value();
  // In a host 600 high, a band of 40 leaves a layer 560 high; a band of 700 is cut to 600 and
  // leaves none.
  float top = band.value() > 0 ? band.value() : 0;
  if (top > height)
    top = height;
  Div catcher = covering_layer();
  catcher.style().inset.top = Length(px(top));
  return std::move(catcher).occlude().on_any_mouse_down(std::move(on_press));
}

}  // namespace fendrel_base::dialog

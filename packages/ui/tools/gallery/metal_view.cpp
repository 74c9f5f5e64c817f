// The "metal" view: the first-run screen's metal ring around a dark face.
#include "kit_gallery_views.h"

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "tavrolith_ui/components/join.h"
#include "tavrolith_ui/theme/palette.h"

namespace tavrolith_ui::gallery {

namespace {

using namespace fendrel;

struct MetalView {
  Div render(Window&, Context<MetalView>& cx) {
    // Read from the global at each render, so a palette swapped there shows at the next redraw.
    const theme::Palette& p = cx.app().global<theme::Palette>();
    auto ring = components::liquid_metal(24);
    // The size is set outright because the ring gets no child here that could give it one.
    ring.style().size = SizeRefinement<Length>{Length(px(320)), Length(px(200))};
    // `with_alpha(1)` keeps the page solid even when the palette's outer colour is translucent.
    return div()
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .background(Fill(p.outer.with_alpha(1)))
        .padding(DefiniteLength(px(40)))
        .child(std::move(ring));
  }
};

}  // namespace

AnyView make_metal_view(App& app) {
  return AnyView(app.new_entity<MetalView>([](Context<MetalView>&) { return MetalView{}; }));
}

}  // namespace tavrolith_ui::gallery

// Glass fills and joins of the panel chrome.
#include "tavrolith_ui/components/join.h"

#include <cmath>

#include "fendrel/window/window.h"
#include "tavrolith_ui/soft/glass.h"
#include "tavrolith_ui/theme/palette.h"

namespace tavrolith_ui::components {

using namespace fendrel;

namespace {

struct FrostedPaint {
  float radius = 0;
  void operator()(Bounds<Pixels> bounds, NoState&, Window& window, App& app) const {
    paint_frosted(bounds, radius, window, app);
  }
};

void frosted_prepaint(Bounds<Pixels>, Window&, App&) {}

PaintQuad frosted_quad(Bounds<Pixels> bounds, Corners<Pixels> radii, Hsla fill) {
  PaintQuad quad;
  quad.bounds = bounds;
  quad.corner_radii = radii;
  quad.background = solid_background(fill);
  quad.border_widths = Edges<Pixels>::all(px(0));
  quad.border_color = Hsla{0, 0, 0, 0};
  return quad;
}

}  // namespace

void paint_frosted(Bounds<Pixels> bounds, float radius, Window& window, App& app) {
  if (!app.has_global<theme::Palette>())
    return;
  const theme::Palette& p = app.global<theme::Palette>();
  const float r = radius > 0 && std::isfinite(radius) ? radius : 0;
  const Corners<Pixels> radii = Corners<Pixels>::all(px(r));
  if (app.has_global<soft::GlassImage>()) {
    const std::shared_ptr<const RenderImage>& image = app.global<soft::GlassImage>().image;
    if (image && image->frame_count() > 0) {
      const std::optional<Bounds<Pixels>> placed = soft::glass_picture_bounds(window.viewport_size(), image->size(0));
      if (placed) {
        base::Result<void> painted = window.paint_image(bounds, *placed, radii, image, 0, false);
        static_cast<void>(painted);
      }
    }
  }
  window.paint_quad(frosted_quad(bounds, radii, p.tint));
  window.paint_quad(frosted_quad(bounds, radii, p.center));
  window.paint_quad(frosted_quad(bounds, radii, p.card));
  PaintQuad edge = frosted_quad(bounds, radii, Hsla{0, 0, 0, 0});
  edge.border_widths = Edges<Pixels>::all(px(1));
  edge.border_color = p.border;
  window.paint_quad(edge);
}

Canvas<void> frosted(float radius) { return canvas(&frosted_prepaint, FrostedPaint{radius}); }

}  // namespace tavrolith_ui::components

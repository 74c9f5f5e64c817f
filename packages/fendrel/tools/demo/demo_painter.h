// Paints demo scenes: turns logical-pixel shapes into scene primitives with
// the device-pixel rules of the window's paint operations, for the
// renderer's demos and pixel tests before windows paint for themselves.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "base/result.h"
#include "fendrel/color/background.h"
#include "fendrel/color/hsla.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/corners.h"
#include "fendrel/geometry/edges.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/platform/platform.h"
#include "fendrel/scene/scene.h"

namespace fendrel::demo {

// Solid or dashed borders.
enum class BorderStyle : std::uint32_t { Solid = 0, Dashed = 1 };
// Wavy or straight underlines.
enum class UnderlineShape : std::uint32_t { Straight = 0, Wavy = 1 };
enum class ShadowKind { Drop, Inset };
// Whether a picture is drawn in grey.
enum class Grayscale { No, Yes };

// Inserts into one scene at one scale factor. Bounds, origins and far edges
// round to whole device pixels (halves toward zero), border widths and line
// thicknesses to at least one device pixel, radii and blurs scale unrounded,
// and content masks snap outward; the innermost content mask clips
// everything painted, the whole viewport when none is pushed.
//
// Threading: main-thread-only, like the scene.
class DemoPainter {
 public:
  DemoPainter(Scene& scene, PlatformAtlas& atlas, float scale_factor, Size<Pixels> viewport)
      : m_scene(scene), m_atlas(atlas), m_scale(scale_factor), m_viewport(viewport) {}

  float scale_factor() const { return m_scale; }
  Size<Pixels> viewport() const { return m_viewport; }
  PlatformAtlas& atlas() { return m_atlas; }
  Scene& scene() { return m_scene; }

  struct QuadStyle {
    Background background;
    Corners<Pixels> corner_radii;
    Edges<Pixels> border_widths;
    Hsla border_color;
    BorderStyle border_style = BorderStyle::Solid;
  };
  void quad(Bounds<Pixels> bounds, const QuadStyle& style);
  void fill(Bounds<Pixels> bounds, Background background, Corners<Pixels> radii = {}) {
    quad(bounds, {background, radii, {}, {}, BorderStyle::Solid});
  }

  // A drop shadow is the bounds moved by `offset` and grown by `spread`; an
  // inset shadow is drawn inside `bounds` around a hole shrunk by `spread`.
  void shadow(ShadowKind kind, Bounds<Pixels> bounds, Corners<Pixels> radii, Hsla color, Pixels blur,
              Point<Pixels> offset = {}, Pixels spread = {});
  void underline(Point<Pixels> origin, Pixels width, Pixels thickness, Hsla color, UnderlineShape shape);
  void monochrome_sprite(Bounds<ScaledPixels> device_bounds, AtlasTile tile, Hsla color,
                         TransformationMatrix transformation = {});
  void polychrome_sprite(Bounds<Pixels> bounds, AtlasTile tile, Corners<Pixels> radii, Grayscale grayscale,
                         float opacity);
  // A path in logical pixels; its content mask is set here.
  void path(Path<Pixels> path);

  // Runs `paint` with `mask` (logical pixels) intersected into the content mask.
  template <class F>
  void with_content_mask(Bounds<Pixels> mask, F&& paint) {
    m_masks.push_back(current_mask().intersect(mask));
    std::forward<F>(paint)();
    m_masks.pop_back();
  }
  // Runs `paint` inside a layer over `bounds` (clipped by the content mask):
  // everything painted takes the layer's one draw order.
  template <class F>
  void layer(Bounds<Pixels> bounds, F&& paint) {
    Bounds<ScaledPixels> clipped = snap_outward(current_mask().intersect(bounds));
    if (clipped.is_empty())
      return;
    m_scene.push_layer(clipped);
    std::forward<F>(paint)();
    m_scene.pop_layer();
  }

  // Device pixels by the rules above.
  Bounds<ScaledPixels> round_bounds(Bounds<Pixels> bounds) const;
  Bounds<ScaledPixels> snap_outward(Bounds<Pixels> bounds) const;
  ScaledPixels device_length(Pixels length) const;

 private:
  Bounds<Pixels> current_mask() const {
    return m_masks.empty() ? Bounds<Pixels>{{}, m_viewport} : m_masks.back();
  }
  ContentMask<ScaledPixels> device_mask() const { return {snap_outward(current_mask())}; }
  Corners<ScaledPixels> scale(Corners<Pixels> radii) const;

  Scene& m_scene;
  PlatformAtlas& m_atlas;
  float m_scale;
  Size<Pixels> m_viewport;
  std::vector<Bounds<Pixels>> m_masks;
};

}  // namespace fendrel::demo

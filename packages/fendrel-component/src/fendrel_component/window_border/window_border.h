// The window's own edge when it draws its decorations: a transparent band
// around the content that holds the drop shadow, a one-pixel line, and the
// zones along every untiled edge where a press starts a resize. With the
// window manager's decorations it draws nothing of its own.
//
// The band needs a window shown transparent: a platform window that
// cannot be (no translucent visual, no compositing manager) answers an opaque
// background appearance, and the band is then 0 wide: no padding, no
// shadows, an inset of 0, resize zones straddling the window's edge.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "fendrel/element/any_element.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/edges.h"
#include "fendrel/platform/cursor_style.h"
#include "fendrel/platform/window_params.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::window_border {

// The values the window root uses.
inline constexpr float k_window_shadow_size = 20;
inline constexpr float k_window_resize_margin = 4;

// The edge a press at `point` resizes from, or none: the four insets of the
// content (0 on tiled edges), the tiling, the viewport and half the width of
// the resize bands. Bands are closed: a point exactly on a band's edge is in
// it. Corners win over edges; tiled edges have no band.
std::optional<fendrel::ResizeEdge> resize_edge(fendrel::Edges<fendrel::Pixels> insets, fendrel::Tiling tiling,
                                               fendrel::Point<fendrel::Pixels> point,
                                               fendrel::Size<fendrel::Pixels> viewport, fendrel::Pixels margin);

// The cursor over a zone of `edge`.
fendrel::CursorStyle resize_cursor(fendrel::ResizeEdge edge);

// One resize zone in window coordinates. Plain value.
struct HitZone {
  fendrel::ResizeEdge edge = fendrel::ResizeEdge::Top;
  fendrel::Bounds<fendrel::Pixels> bounds;

  friend bool operator==(const HitZone&, const HitZone&) = default;
};

// The zones in drawing order (later ones above): top, bottom, left, right
// bands, then the top corners and the bottom corners; none for a tiled edge
// or a corner touching one, none at all for a fully tiled window.
std::vector<HitZone> resize_hit_zones(fendrel::Edges<fendrel::Pixels> insets, fendrel::Tiling tiling,
                                      fendrel::Size<fendrel::Pixels> viewport, fendrel::Pixels margin);

// The band a window of these decorations draws: `shadow_size` (clamped to
// 0 when negative or not a number) for a window shown transparent, else 0.
fendrel::Pixels effective_shadow_size(float shadow_size, bool transparent);

// The border component. Plain value, consumed by `render`.
class WindowBorder {
 public:
  WindowBorder() = default;

  WindowBorder&& child(fendrel::AnyElement element) && {
    m_children.push_back(std::move(element));
    return std::move(*this);
  }
  WindowBorder&& shadow_size(float size) && {
    m_shadow_size = size;
    return std::move(*this);
  }
  WindowBorder&& resize_margin(float margin) && {
    m_resize_margin = margin;
    return std::move(*this);
  }

  fendrel::AnyElement render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  std::vector<fendrel::AnyElement> m_children;
  float m_shadow_size = 0;
  float m_resize_margin = 0;
};

}  // namespace fendrel_component::window_border

// Scroll-bar fades and revealing a row past them.
#include "tavrolith_components/scroll_bar/scroll_bar.h"

#include <algorithm>
#include <cmath>

#include "fendrel/app/app.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/window.h"

namespace tavrolith_components::scroll_bar {

using namespace fendrel;

// Works out from a scroll handle how much content lies past each end, and builds the fades from
// that. Offsets turn negative as the content moves up: with y at -30 and a maximum of 100, 30
// pixels are hidden above and 70 below. soft_edges takes both the fades and the watcher's flags
// from one reading of the handle, and reveal_past_edges goes the other way and sets the offset.
ShownEdges shown_edges(const ScrollHandle& handle) {
  const float y = handle.offset().y.value();
  const float max = handle.max_offset().height.value();
  return {y < -0.5f, max + y > 0.5f};
}

namespace {

// The watcher: asks for a frame when the flags it was built with no longer
// hold.
struct EdgeWatch {
  ScrollHandle handle;
  ShownEdges shown;
  void operator()(Bounds<Pixels>, Window& window, App&) const {
    // Asks only on a difference; an unconditional request would keep frames coming without end.
    if (shown_edges(handle) != shown)
      window.request_animation_frame();
  }
};

void edge_paint_nothing(Bounds<Pixels>, NoState&, Window&, App&) {}

}  // namespace

Div scroll_edges(bool top, float hidden, Hsla color, Pixels radius) {
  const float amount = hidden > 0 ? hidden : 0;  // NaN fails the test too
  // The fade grows with the hidden length: 6 pixels give 6 / 24, a quarter of the colour's alpha,
  // and 24 or more give all of it.
  const float alpha = color.a * 1.0f * std::min(amount / k_fade_length, 1.0f);
  Div edge = div();
  StyleRefinement& s = edge.style();
  s.position = Position::Absolute;
  s.inset.left = Length(px(0));
  s.inset.right = Length(px(0));
  if (top)
    s.inset.top = Length(px(0));
  else
    s.inset.bottom = Length(px(0));
  s.size.height = Length(px(k_fade_length));
  const AbsoluteLength r(radius);
  if (top) {
    s.corner_radii.top_left = r;
    s.corner_radii.top_right = r;
  } else {
    s.corner_radii.bottom_right = r;
    s.corner_radii.bottom_left = r;
  }
  const Hsla strong = color.with_alpha(alpha);
  const Hsla clear = color.with_alpha(0);
  // The gradient runs downwards, so the strong stop comes first in the top fade and last in the
  // bottom one.
  s.background = Fill(top ? linear_gradient(180, linear_color_stop(strong, 0), linear_color_stop(clear, 1))
                          : linear_gradient(180, linear_color_stop(clear, 0), linear_color_stop(strong, 1)));
  return edge;
}

std::vector<AnyElement> soft_edges(const ScrollHandle& handle, Hsla color, Pixels radius) {
  const ShownEdges shown = shown_edges(handle);
  std::vector<AnyElement> out;
  auto watcher = canvas(EdgeWatch{handle, shown}, &edge_paint_nothing);
  watcher.style().position = Position::Absolute;
  out.push_back(into_any_element(std::move(watcher)));
  const float y = handle.offset().y.value();
  const float max = handle.max_offset().height.value();
  if (shown.top)
    out.push_back(into_any_element(scroll_edges(true, -y, color, radius)));
  if (shown.bottom)
    out.push_back(into_any_element(scroll_edges(false, max + y, color, radius)));
  return out;
}

void reveal_past_edges(ScrollHandle handle, Pixels top, Pixels bottom) {
  // From here on distances are positive, counted down from the top of the content; the sign is
  // turned back in set_offset.
  const float s = -handle.offset().y.value();
  const float viewport = handle.bounds().size.height.value();
  const float max = handle.max_offset().height.value();
  float t = std::isfinite(s) ? s : 0;
  const float up = top.value() - k_fade_length;
  if (!std::isnan(up))
    t = std::min(t, up);
  // The bottom rule runs after the top one and so wins when both cannot hold. For a row from 100
  // to 130 in a viewport of 100, `up` is 76 and `down` is 54: a scroll of 0 moves to 54, and one
  // of 90 moves back to 76.
  const float down = bottom.value() + k_fade_length - viewport;
  if (!std::isnan(down))
    t = std::max(t, down);
  const float limit = max > 0 ? max : 0;  // NaN gives 0 as well
  // Near the ends the spare room does not exist: a row at top 0 asks for -24 and gets 0.
  t = std::clamp(std::isnan(t) ? 0.0f : t, 0.0f, limit);
  handle.set_offset({px(0), px(-t)});
}

}  // namespace tavrolith_components::scroll_bar

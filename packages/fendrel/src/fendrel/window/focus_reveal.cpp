/*
 * Scrolls nested boxes until a focused element shows, using geometry recorded during prepaint.
 * `enter` and `leave` keep a stack of the open boxes, and `place` copies that stack along with the
 * element's bounds. `apply` later walks the copy outwards, writing each offset through its shared
 * pointer and handing the shifted bounds to the next box.
 */
#include "fendrel/window/focus_reveal.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace fendrel {

// The result is added to the content's position: [120, 150) in [0, 100) gives 100 - 150 = -50.
float reveal_delta(float start, float end, float first, float last) {
  if (start < first || end - start > last - first)
    return first - start;
  if (end > last)
    return last - end;
  return 0;
}

void FocusReveal::enter(Bounds<Pixels> viewport, std::shared_ptr<Point<Pixels>> offset, Size<Pixels> max,
                        Pixels margin) {
  m_stack.push_back(Scroller{viewport, std::move(offset), max, margin});
}

void FocusReveal::leave() {
  if (!m_stack.empty())
    m_stack.pop_back();
}

void FocusReveal::place(Bounds<Pixels> bounds) {
  m_target = bounds;
  // A copy, because `leave` pops these boxes before `apply` runs.
  m_around = m_stack;
}

bool FocusReveal::apply() {
  // State is taken out before the early return, so an unrequested draw leaves nothing behind for
  // the next.
  const bool requested = std::exchange(m_requested, false);
  std::optional<Bounds<Pixels>> target = std::exchange(m_target, std::nullopt);
  std::vector<Scroller> around = std::exchange(m_around, {});
  m_stack.clear();
  if (!requested || !target)
    return false;
  Bounds<Pixels> rect = *target;
  bool moved = false;
  for (auto at = around.rbegin(); at != around.rend(); ++at) {
    if (!at->offset)
      continue;
    const Bounds<Pixels>& view = at->viewport;
    Point<Pixels>& offset = *at->offset;
    // The room clear of the margin; a margin that leaves none keeps the
    // whole viewport.
    const float m = std::isfinite(at->margin.value()) ? std::max(at->margin.value(), 0.0f) : 0.0f;
    const float mx = 2 * m < view.size.width.value() ? m : 0.0f;
    const float my = 2 * m < view.size.height.value() ? m : 0.0f;
    const float dx = reveal_delta(rect.origin.x.value(), rect.right().value(), view.origin.x.value() + mx,
                                  view.right().value() - mx);
    const float dy = reveal_delta(rect.origin.y.value(), rect.bottom().value(), view.origin.y.value() + my,
                                  view.bottom().value() - my);
    // Offsets run from -max to 0. With offset -30, dx -50 and max 60, x stops at -60, so only -30
    // is applied.
    const float x = std::clamp(offset.x.value() + dx, -at->max.width.value(), 0.0f);
    const float y = std::clamp(offset.y.value() + dy, -at->max.height.value(), 0.0f);
    const Point<Pixels> applied{Pixels(x - offset.x.value()), Pixels(y - offset.y.value())};
    if (applied.x.value() != 0 || applied.y.value() != 0)
      moved = true;
    offset = Point<Pixels>{Pixels(x), Pixels(y)};
    rect.origin = rect.origin + applied;
    // The boxes outside see the element only through this one.
    const Bounds<Pixels> shown = rect.intersect(view);
    // If nothing shows, the outer boxes reveal this viewport instead.
    rect = shown.is_empty() ? view : shown;
  }
  return moved;
}

}  // namespace fendrel

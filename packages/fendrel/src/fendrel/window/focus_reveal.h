// Bringing a control that the keyboard focused into view: after Tab or
// Shift+Tab moves the focus, the draw that follows notes the scrolling
// boxes around the focused element and its bounds while it prepaints, and
// then moves each box, innermost first, by the least that shows the element
// whole (a list that brings its focused row into view itself moves as
// much, so the two agree), clear of the margin a box keeps along its edges
// for what it draws over them. The next frame draws the boxes there.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/geometry/size.h"

namespace fendrel {

// How far content must move along one axis for [start, end) to show in
// [first, last): its start first when it is longer than the view. Shared
// with a reader's scroll to a node.
float reveal_delta(float start, float end, float first, float last);

// Threading: main-thread-only; one per window.
class FocusReveal {
 public:
  // Asked by a keyboard move of the focus: the next draw reveals it.
  void request() { m_requested = true; }
  bool requested() const { return m_requested; }

  // While prepainting, around the children of a scrolling box: its
  // viewport (window coordinates), its shared scroll offset, how far it
  // can scroll and how far inside its edges a revealed element must stand
  // (a fade drawn over them would hide it there).
  void enter(Bounds<Pixels> viewport, std::shared_ptr<Point<Pixels>> offset, Size<Pixels> max,
             Pixels margin = Pixels(0));
  void leave();
  // The focused element's bounds, prepainted inside the boxes entered now.
  void place(Bounds<Pixels> bounds);

  // At the end of the draw's prepaint: moves the boxes around the focused
  // element so that it shows, and forgets this draw's boxes and the
  // request. Whether any box moved.
  bool apply();

 private:
  struct Scroller {
    Bounds<Pixels> viewport;
    std::shared_ptr<Point<Pixels>> offset;
    Size<Pixels> max;
    Pixels margin;
  };
  bool m_requested = false;
  std::vector<Scroller> m_stack;
  // The focused element and the boxes around it, innermost last.
  std::optional<Bounds<Pixels>> m_target;
  std::vector<Scroller> m_around;
};

}  // namespace fendrel

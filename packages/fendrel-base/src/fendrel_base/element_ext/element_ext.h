// Lets a parent element learn where it was placed: `on_prepaint` appends a
// child that fills it without taking part in its layout, and hands that
// child's bounds, which are the parent's, to a callback at every prepaint.
#pragma once

#include <functional>
#include <utility>

#include "fendrel/element/any_element.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/geometry/bounds.h"

namespace fendrel_base::element_ext {

using PrepaintCallback = std::function<void(fendrel::Bounds<fendrel::Pixels>, fendrel::Window&, fendrel::App&)>;

// The child that reports the bounds: absolutely positioned at the parent's
// top-left corner and 100 % of its size, so the siblings stay where they are; it
// draws nothing.
fendrel::Canvas<void> prepaint_probe(PrepaintCallback callback);

// `callback(bounds, window, app)` once per drawn frame with the element's
// bounds in that frame. Works for any parent element (`Div`, a stateful div,
// the base controls); several hooks run in the order they were added. The
// element should be positioned (relative, absolute) so that the probe's
// 100 % refers to it.
template <class E>
E on_prepaint(E element, PrepaintCallback callback) {
  element.push_child(fendrel::into_any_element(prepaint_probe(std::move(callback))));
  return element;
}

}  // namespace fendrel_base::element_ext

// The type-erased element: a handle to an element and its phase state that
// live in the frame's element arena, with one constant table of operations
// per element type. Parents, views and the window hold elements as these.
#pragma once

#include <utility>

#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/geometry/size.h"
#include "fendrel/tamsel/available_space.h"
#include "fendrel/tamsel/layout_id.h"
#include "fendrel/util/type_id.h"
#include "fendrel/window/arena.h"

namespace fendrel {

class Window;
class App;

// The operations of one element type; every entry takes the element's
// drawable (element plus phase) as its first argument. Plain constant data.
struct ElementVTable {
  // The element inside the drawable, and its type.
  void* (*inner_element)(void* drawable);
  TypeId element_type;
  LayoutId (*request_layout)(void* drawable, Window& window, App& app);
  void (*prepaint)(void* drawable, Window& window, App& app);
  // Releases the element's request-layout and prepaint states at once.
  void (*paint)(void* drawable, Window& window, App& app);
  Size<Pixels> (*layout_as_root)(void* drawable, Size<AvailableSpace> available, Window& window, App& app);
};

// Move-only. Releasing it releases only its share of the arena's validity
// flag; the element itself goes with the arena's clear. Every use checks the
// flag first and stops the program once the arena was cleared.
//
// Threading: main-thread-only.
class AnyElement {
 public:
  AnyElement(ArenaBox<void> drawable, const ElementVTable* vtable)
      : m_drawable(std::move(drawable)), m_vtable(vtable) {}
  AnyElement(AnyElement&&) noexcept = default;
  AnyElement& operator=(AnyElement&&) noexcept = default;
  AnyElement(const AnyElement&) = delete;
  AnyElement& operator=(const AnyElement&) = delete;

  LayoutId request_layout(Window& window, App& app) { return m_vtable->request_layout(get(), window, app); }
  void prepaint(Window& window, App& app) { m_vtable->prepaint(get(), window, app); }
  void paint(Window& window, App& app) { m_vtable->paint(get(), window, app); }
  // The element's size laid out as the root of its own layout for
  // `available`; runs its request layout first when it has not run. Fatal
  // "cannot measure after painting" once the element was prepainted.
  Size<Pixels> layout_as_root(Size<AvailableSpace> available, Window& window, App& app) {
    return m_vtable->layout_as_root(get(), available, window, app);
  }
  // Lays the element out as a root for `available` and prepaints it with its
  // origin exactly at `origin` (window coordinates), whatever offsets are in
  // force around the call.
  void prepaint_as_root(Point<Pixels> origin, Size<AvailableSpace> available, Window& window, App& app);

  // The element when it is an E, else null.
  template <class E>
  E* downcast() {
    return m_vtable->element_type == TypeId::of<E>() ? static_cast<E*>(m_vtable->inner_element(get())) : nullptr;
  }
  TypeId element_type() const { return m_vtable->element_type; }
  bool is_valid() const { return m_drawable.is_valid(); }

 private:
  void* get() const { return m_drawable.pointer(); }

  ArenaBox<void> m_drawable;
  const ElementVTable* m_vtable;
};

}  // namespace fendrel

// The drag in progress: what an element's drag listener or files dragged in
// from another program put into the application until the pointer lets go.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/platform/clipboard.h"
#include "fendrel/platform/cursor_style.h"
#include "fendrel/util/type_id.h"
#include "fendrel/view/any_view.h"

namespace fendrel {

class Window;
class App;

// The dragged value, shared and type-erased. Threading: main-thread-only.
struct AnyDragValue {
  TypeId type;
  std::shared_ptr<void> value;

  template <class T>
  static AnyDragValue of(std::shared_ptr<T> value) {
    return {TypeId::of<T>(), std::static_pointer_cast<void>(std::move(value))};
  }
  template <class T>
  const T* get() const {
    return type == TypeId::of<T>() ? static_cast<const T*>(value.get()) : nullptr;
  }
};

// Threading: main-thread-only.
struct AnyDrag {
  // The view that follows the pointer.
  AnyView view;
  AnyDragValue value;
  // Where the pointer held the source, from the source's origin.
  Point<Pixels> cursor_offset;
  std::optional<CursorStyle> cursor_style;
  // Builds the payload when the drag leaves the window for another program;
  // used at most once.
  std::function<std::optional<ExternalPaths>(Window&, App&)> platform_payload;
};

}  // namespace fendrel

// The handle of an open window: its id and the type of its root view.
#pragma once

#include "fendrel/platform/window_id.h"
#include "fendrel/util/type_id.h"

namespace fendrel {

// Threading: plain value.
struct AnyWindowHandle {
  WindowId id;
  TypeId root_type;

  WindowId window_id() const { return id; }
  friend bool operator==(const AnyWindowHandle&, const AnyWindowHandle&) = default;
};

}  // namespace fendrel

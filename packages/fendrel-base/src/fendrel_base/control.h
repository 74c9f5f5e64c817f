// What the focusable base controls share: the focus handle they keep under
// their element id, and the order in which their style slots apply.
#pragma once

#include <initializer_list>
#include <optional>
#include <utility>

#include "fendrel/style/style.h"
#include "fendrel/window/element_id.h"
#include "fendrel/window/focus.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_base {

// `explicit_handle` when the caller passed one; otherwise the handle kept as
// window state under `id` below the current element path, made on the first
// frame that renders the control and reused while it keeps rendering there.
fendrel::FocusHandle control_focus_handle(const std::optional<fendrel::FocusHandle>& explicit_handle,
                                          const fendrel::ElementId& id, fendrel::Window& window,
                                          fendrel::App& app);

// One style slot and whether it applies now.
struct StyleSlot {
  const fendrel::StyleRefinement* slot;
  bool applies;
};

// The caller's own style refined by each slot that applies, in the order
// given, so a later slot wins over an earlier one.
fendrel::StyleRefinement layered_style(const fendrel::StyleRefinement& own, std::initializer_list<StyleSlot> slots);

}  // namespace fendrel_base

#include "fendrel_base/control.h"

#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"

namespace fendrel_base {

using namespace fendrel;

FocusHandle control_focus_handle(const std::optional<FocusHandle>& explicit_handle, const ElementId& id,
                                 Window& window, App& app) {
  if (explicit_handle)
    return *explicit_handle;
  Entity<FocusHandle> kept = window.use_keyed_state<FocusHandle>(
      id, app, [](Window&, Context<FocusHandle>& cx) { return FocusHandle(cx.app().focus_handles()); });
  return app.read_entity(kept);
}

StyleRefinement layered_style(const StyleRefinement& own, std::initializer_list<StyleSlot> slots) {
  StyleRefinement style = own;
  for (const StyleSlot& slot : slots)
    if (slot.applies)
      style.refine(*slot.slot);
  return style;
}

}  // namespace fendrel_base

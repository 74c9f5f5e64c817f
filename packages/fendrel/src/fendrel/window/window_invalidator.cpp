// Window invalidation.
#include "fendrel/window/window_invalidator.h"

#include "fendrel/app/app.h"

namespace fendrel {

void WindowInvalidator::invalidate_view(EntityId entity, App& app) const {
  bool drawing;
  {
    auto state = m_state->borrow_mut();
    state->dirty_views.insert(entity);
    drawing = state->phase != FramePhase::None;
    if (!drawing) {
      state->dirty = true;
      ++state->invalidation_count;
    }
  }
  if (!drawing)
    app.push_effect(NotifyEffect{entity});
}

void WindowInvalidator::set_dirty(bool dirty) const {
  auto state = m_state->borrow_mut();
  state->dirty = dirty;
  if (dirty)
    ++state->invalidation_count;
}

}  // namespace fendrel

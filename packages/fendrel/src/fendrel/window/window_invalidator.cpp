// Window invalidation.
#include "fendrel/window/window_invalidator.h"

#include <fmt/format.h>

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

namespace {

// Enough to name every source of a frame's requests; a loop that asks a
// thousand times shows in the count.
constexpr std::size_t k_max_kept_requests = 32;

}  // namespace

void WindowInvalidator::note_request(std::string request) const {
  auto state = m_state->borrow_mut();
  if (state->requests.size() < k_max_kept_requests)
    state->requests.push_back(std::move(request));
  else
    ++state->requests_dropped;
}

std::vector<std::string> WindowInvalidator::take_requests() const {
  auto state = m_state->borrow_mut();
  std::vector<std::string> taken = std::move(state->requests);
  state->requests.clear();
  if (state->requests_dropped > 0)
    taken.push_back(fmt::format("and {} more", state->requests_dropped));
  state->requests_dropped = 0;
  return taken;
}

void WindowInvalidator::set_dirty(bool dirty) const {
  auto state = m_state->borrow_mut();
  state->dirty = dirty;
  if (dirty)
    ++state->invalidation_count;
}

}  // namespace fendrel

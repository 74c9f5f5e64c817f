// Window invalidation.
#include "fendrel/window/window_invalidator.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "fendrel/app/app.h"

namespace fendrel {

bool WindowInvalidator::invalidate_view(EntityId entity, App& app) const {
  std::optional<std::function<void()>> waker;
  {
    auto state = m_state->borrow_mut();
    // Counted while a frame is drawn too: input dispatch learns from the
    // count whether an event invalidated anything.
    ++state->invalidation_count;
    state->dirty_views.insert(entity);
    if (state->phase != FramePhase::None)
      return false;
    if (!std::exchange(state->dirty, true))
      waker = state->waker;
  }
  app.push_effect(NotifyEffect{entity});
  // Released first: a waker that invalidates again finds the record free.
  if (waker && *waker)
    (*waker)();
  return true;
}

namespace {

// Enough to name every distinct source of a frame's requests.
constexpr std::size_t k_max_kept_requests = 32;

}  // namespace

void WindowInvalidator::note_request(std::string request) const {
  auto state = m_state->borrow_mut();
  // A request made again moves to the end: the record keeps the order of
  // each source's latest request, which is what tells an answer from the
  // ask it answers, and a burst of keys on a busy machine, which repeats
  // the same few requests many times before one frame, cannot crowd out
  // the one that comes last. The count shows a loop that asks a thousand
  // times.
  auto same = std::find_if(state->requests.begin(), state->requests.end(),
                           [&](const State::NotedRequest& noted) { return noted.text == request; });
  std::uint64_t times = 1;
  if (same != state->requests.end()) {
    times += same->times;
    state->requests.erase(same);
  } else if (state->requests.size() >= k_max_kept_requests) {
    ++state->requests_dropped;
    state->requests.erase(state->requests.begin());
  }
  state->requests.push_back({std::move(request), times});
}

std::vector<std::string> WindowInvalidator::take_requests() const {
  auto state = m_state->borrow_mut();
  std::vector<std::string> taken;
  taken.reserve(state->requests.size() + 1);
  if (state->requests_dropped > 0)
    taken.push_back(fmt::format("{} earlier not kept", state->requests_dropped));
  for (State::NotedRequest& noted : state->requests)
    taken.push_back(noted.times > 1 ? fmt::format("{} ({} times)", noted.text, noted.times) : std::move(noted.text));
  state->requests.clear();
  state->requests_dropped = 0;
  return taken;
}

void WindowInvalidator::set_dirty(bool dirty) const {
  std::optional<std::function<void()>> waker;
  {
    auto state = m_state->borrow_mut();
    if (!dirty) {
      state->dirty = false;
      return;
    }
    ++state->invalidation_count;
    if (std::exchange(state->dirty, true))
      return;
    waker = state->waker;
  }
  if (waker && *waker)
    (*waker)();
}

void WindowInvalidator::wake_platform() const {
  std::optional<std::function<void()>> waker = m_state->borrow()->waker;
  if (waker && *waker)
    (*waker)();
}

}  // namespace fendrel

// A window's shared record of what must be drawn again: the views whose
// entities were notified, the dirty flag and the drawing phase. The
// application, the window and its frame callback each hold it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "fendrel/entity/entity_id.h"
#include "fendrel/util/checked_cell.h"

namespace fendrel {

class App;

// What a window is doing with its frame at the moment.
enum class FramePhase : std::uint8_t { None, Prepaint, Paint, Focus };

// Threading: main-thread-only; copies share the record.
class WindowInvalidator {
 public:
  WindowInvalidator() : m_state(std::make_shared<CheckedCell<State>>()) {}

  // Records the entity as a dirty view and counts the invalidation; unless
  // the window is drawing, marks the window dirty, queues a notification of
  // the entity (merged with one already queued), wakes the platform if the
  // window was clean, and answers true. While it draws the answer is false.
  bool invalidate_view(EntityId entity, App& app) const;

  bool is_dirty() const { return m_state->borrow()->dirty; }
  // True counts an invalidation and wakes the platform if the window was
  // clean; false only clears the flag.
  void set_dirty(bool dirty) const;
  // The platform window's frame waker, called (with the record released)
  // each time the window goes from clean to dirty and by `wake_platform`.
  void set_waker(std::optional<std::function<void()>> waker) const { m_state->borrow_mut()->waker = std::move(waker); }
  void wake_platform() const;
  FramePhase phase() const { return m_state->borrow()->phase; }
  void set_phase(FramePhase phase) const { m_state->borrow_mut()->phase = phase; }
  bool not_drawing() const { return phase() == FramePhase::None; }
  std::uint64_t invalidation_count() const { return m_state->borrow()->invalidation_count; }
  bool is_view_dirty(EntityId entity) const { return m_state->borrow()->dirty_views.contains(entity); }
  // The views invalidated since the last draw; the record is left empty.
  std::unordered_set<EntityId> take_dirty_views() const {
    auto state = m_state->borrow_mut();
    std::unordered_set<EntityId> taken = std::move(state->dirty_views);
    state->dirty_views.clear();
    return taken;
  }

  // The frame trace's record of who asked for the next frame (kept only
  // while the trace is on; see util/frame_trace.h). A window that is asked
  // again and again before it draws keeps each source once, in the order
  // of its latest request, with how often it asked.
  void note_request(std::string request) const;
  // The requests since the last take, and how many went unkept.
  std::vector<std::string> take_requests() const;

  friend bool operator==(const WindowInvalidator& a, const WindowInvalidator& b) { return a.m_state == b.m_state; }

 private:
  struct State {
    std::unordered_set<EntityId> dirty_views;
    std::optional<std::function<void()>> waker;
    bool dirty = false;
    std::uint64_t invalidation_count = 0;
    FramePhase phase = FramePhase::None;
    struct NotedRequest {
      std::string text;
      std::uint64_t times = 1;
    };
    std::vector<NotedRequest> requests;
    std::uint64_t requests_dropped = 0;
  };
  std::shared_ptr<CheckedCell<State>> m_state;
};

}  // namespace fendrel

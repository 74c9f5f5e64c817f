// The queue behind a window's toasts: each toast under its id, oldest
// first, with its lifecycle (entering, shown, leaving) and its timing. The
// manager keeps no timers: its owner calls `advance` with the current
// instant whenever it wants the lifecycle moved on, and is told what
// entered, what ran out of time and what went away.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "fendrel/executor/instant.h"

namespace fendrel_base::toast {

// The order is part of the interface.
enum class ToastPhase : std::uint8_t {
  Entering = 0,
  Shown = 1,
  Leaving = 2,
};

// One queue entry. Plain value.
template <class Id, class T>
struct ManagedToast {
  Id id;
  T toast;
  ToastPhase phase = ToastPhase::Entering;
  // Time spent in the current phase; counted while entering and leaving.
  fendrel::Duration elapsed{};
  // Up to where `elapsed` and `remaining` have been counted.
  fendrel::Instant last_tick{};
  // What a shown toast has left before it leaves by itself; none stays
  // until dismissed.
  std::optional<fendrel::Duration> remaining;
};

// What one `advance` moved on, each list in queue order. Plain value.
template <class Id, class T>
struct ToastAdvance {
  std::vector<Id> entered;
  std::vector<Id> timed_out;
  std::vector<std::pair<Id, T>> removed;
};

// `Id` needs equality; both types need to be movable. At most one entry per
// id. Iterating yields the entries, oldest first.
//
// Threading: main-thread-only (a plain value the owner keeps).
template <class Id, class T>
class ToastManager {
 public:
  using Entry = ManagedToast<Id, T>;
  using const_iterator = typename std::deque<Entry>::const_iterator;

  ToastManager(fendrel::Duration enter_duration, fendrel::Duration exit_duration)
      : m_enter_duration(enter_duration), m_exit_duration(exit_duration) {}

  // Appends `toast` as the newest entry, entering from `now`. An entry with
  // the same id, in whatever phase, is taken out first and its toast
  // returned: pushing an id again moves it to the back and restarts it.
  std::optional<T> push(Id id, T toast, std::optional<fendrel::Duration> remaining, fendrel::Instant now) {
    std::optional<T> replaced;
    if (auto it = find(id); it != m_toasts.end()) {
      replaced.emplace(std::move(it->toast));
      m_toasts.erase(it);
    }
    m_toasts.push_back(Entry{std::move(id), std::move(toast), ToastPhase::Entering, {}, now, remaining});
    return replaced;
  }

  // Starts the toast leaving from `now`, also while it is still entering.
  // False, changing nothing, for an unknown id or a toast already leaving.
  bool dismiss(const Id& id, fendrel::Instant now) {
    auto it = find(id);
    if (it == m_toasts.end() || it->phase == ToastPhase::Leaving)
      return false;
    leave(*it, now);
    return true;
  }

  // The toast under `id` in any phase, or null. The pointer lives until the
  // next change of the manager.
  const T* get(const Id& id) const {
    for (const Entry& entry : m_toasts) {
      if (entry.id == id)
        return &entry.toast;
    }
    return nullptr;
  }

  // Counts the time from each entry's last tick up to `now` (none when
  // `now` is earlier) and moves the lifecycles on: entering toasts become
  // shown once they have entered for the enter duration; shown toasts with
  // a time limit count it down unless `paused` and leave when it is used
  // up; leaving toasts are removed once they have left for the exit
  // duration. A toast moves at most one phase per call.
  ToastAdvance<Id, T> advance(fendrel::Instant now, bool paused) {
    ToastAdvance<Id, T> result;
    bool any_gone = false;
    for (Entry& entry : m_toasts) {
      const fendrel::Duration dt = now > entry.last_tick ? now - entry.last_tick : fendrel::Duration::zero();
      entry.last_tick = now;
      switch (entry.phase) {
        case ToastPhase::Entering:
          entry.elapsed += dt;
          if (entry.elapsed >= m_enter_duration) {
            entry.phase = ToastPhase::Shown;
            entry.elapsed = fendrel::Duration::zero();
            result.entered.push_back(entry.id);
          }
          break;
        case ToastPhase::Shown:
          if (paused || !entry.remaining)
            break;
          *entry.remaining = *entry.remaining > dt ? *entry.remaining - dt : fendrel::Duration::zero();
          if (*entry.remaining == fendrel::Duration::zero()) {
            leave(entry, now);
            result.timed_out.push_back(entry.id);
          }
          break;
        case ToastPhase::Leaving:
          entry.elapsed += dt;
          break;
      }
      any_gone = any_gone || gone(entry);
    }
    if (!any_gone)
      return result;
    std::deque<Entry> kept;
    for (Entry& entry : m_toasts) {
      if (gone(entry))
        result.removed.emplace_back(std::move(entry.id), std::move(entry.toast));
      else
        kept.push_back(std::move(entry));
    }
    m_toasts = std::move(kept);
    return result;
  }

  fendrel::Duration enter_duration() const { return m_enter_duration; }
  fendrel::Duration exit_duration() const { return m_exit_duration; }
  std::size_t size() const { return m_toasts.size(); }
  bool empty() const { return m_toasts.empty(); }
  const_iterator begin() const { return m_toasts.begin(); }
  const_iterator end() const { return m_toasts.end(); }

 private:
  typename std::deque<Entry>::iterator find(const Id& id) {
    for (auto it = m_toasts.begin(); it != m_toasts.end(); ++it) {
      if (it->id == id)
        return it;
    }
    return m_toasts.end();
  }
  static void leave(Entry& entry, fendrel::Instant now) {
    entry.phase = ToastPhase::Leaving;
    entry.elapsed = fendrel::Duration::zero();
    entry.last_tick = now;
  }
  bool gone(const Entry& entry) const {
    return entry.phase == ToastPhase::Leaving && entry.elapsed >= m_exit_duration;
  }

  std::deque<Entry> m_toasts;
  fendrel::Duration m_enter_duration;
  fendrel::Duration m_exit_duration;
};

}  // namespace fendrel_base::toast

// A guard that keeps a platform activity (for example keeping the system from
// idle sleep) in force while it lives.
#pragma once

#include <functional>
#include <optional>
#include <utility>

namespace fendrel {

// Holds an optional release callback, run once when the guard is dropped.
// Move-only. Threading: thread-compatible (a guard may be dropped on any
// thread; its callback runs there).
class ActivityGuard {
 public:
  explicit ActivityGuard(std::move_only_function<void()> release) : m_release(std::move(release)) {}
  // A guard whose release does nothing.
  static ActivityGuard noop() { return ActivityGuard(); }

  ActivityGuard(ActivityGuard&& other) noexcept : m_release(std::exchange(other.m_release, std::nullopt)) {}
  ActivityGuard& operator=(ActivityGuard&& other) noexcept {
    if (this != &other) {
      release();
      m_release = std::exchange(other.m_release, std::nullopt);
    }
    return *this;
  }
  ActivityGuard(const ActivityGuard&) = delete;
  ActivityGuard& operator=(const ActivityGuard&) = delete;
  ~ActivityGuard() { release(); }

 private:
  ActivityGuard() = default;

  void release() {
    auto release = std::exchange(m_release, std::nullopt);
    if (release && *release)
      (*release)();
  }

  std::optional<std::move_only_function<void()>> m_release;
};

}  // namespace fendrel

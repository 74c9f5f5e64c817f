// The handle of a registered callback: dropping it unregisters the callback,
// detaching it keeps the callback registered.
#pragma once

#include <functional>
#include <utility>

namespace fendrel {

// Holds the action that unregisters one callback and runs it once, on
// destruction. The action may outlive the set that the callback is in: it
// then works on the set's orphaned state.
//
// Threading: main-thread-only; move-only.
class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::move_only_function<void()> unsubscribe) : m_unsubscribe(std::move(unsubscribe)) {}
  Subscription(Subscription&& other) noexcept : m_unsubscribe(std::exchange(other.m_unsubscribe, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      Subscription dropped(std::move(*this));
      m_unsubscribe = std::exchange(other.m_unsubscribe, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() {
    if (auto unsubscribe = std::exchange(m_unsubscribe, nullptr))
      unsubscribe();
  }

  // Forgets the unregistering action without running it: the callback stays
  // until it declines, its key is removed, or its set is freed.
  void detach() && { m_unsubscribe = nullptr; }

 private:
  std::move_only_function<void()> m_unsubscribe;
};

}  // namespace fendrel

// Parking threads on a single wake-up token.
#include "fendrel/executor/parker.h"

#include <utility>

namespace fendrel {

void Parker::park() {
  std::unique_lock lock(m_mutex);
  // The predicate ignores spurious wake-ups and returns at once if the token came first.
  m_condition.wait(lock, [&] { return m_token; });
  m_token = false;
}

bool Parker::park_for(Duration timeout) {
  std::unique_lock lock(m_mutex);
  // A zero or negative timeout skips the wait but still takes a token already there.
  if (timeout > Duration::zero())
    m_condition.wait_for(lock, timeout, [&] { return m_token; });
  return std::exchange(m_token, false);
}

bool Parker::try_take() {
  std::lock_guard lock(m_mutex);
  return std::exchange(m_token, false);
}

void Parker::unpark() {
  {
    std::lock_guard lock(m_mutex);
    // Two unparks before a park leave one token.
    m_token = true;
  }
  m_condition.notify_one();
}

}  // namespace fendrel

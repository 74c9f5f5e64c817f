// A thread-parking primitive that holds at most one wake-up token.
#pragma once

#include <condition_variable>
#include <mutex>

#include "fendrel/executor/instant.h"

namespace fendrel {

// `unpark` leaves the token (a second one is not kept); `park` waits for the
// token and takes it. An unpark that comes before the park is not lost.
//
// Threading: thread-safe; one thread parks, any thread unparks.
class Parker {
 public:
  Parker() = default;
  Parker(const Parker&) = delete;
  Parker& operator=(const Parker&) = delete;

  // Waits until a token is there and takes it.
  void park();
  // Waits at most `timeout` for a token; returns whether one was taken.
  bool park_for(Duration timeout);
  // Takes the token if there is one, without waiting.
  bool try_take();
  void unpark();

 private:
  std::mutex m_mutex;
  std::condition_variable m_condition;
  bool m_token = false;
};

}  // namespace fendrel

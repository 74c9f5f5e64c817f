// The default operations of the platform's dispatcher.
#include "fendrel/platform/platform_dispatcher.h"

#include <chrono>

#include "fendrel/executor/parker.h"

namespace fendrel {

// These fallbacks either forward to another virtual operation or give a neutral answer, so
// overriding dispatch_on_main_thread or now also changes what is built on them.
PlatformDispatcher::~PlatformDispatcher() = default;

void PlatformDispatcher::dispatch_on_main_thread_when_idle(Runnable runnable) {
  dispatch_on_main_thread(std::move(runnable), Priority::Low);
}

std::optional<Duration> PlatformDispatcher::idle_time_remaining() const { return std::nullopt; }

Instant PlatformDispatcher::now() const { return std::chrono::steady_clock::now(); }

Instant PlatformDispatcher::now_coarse() const { return now(); }

std::optional<TimerResolutionGuard> PlatformDispatcher::increase_timer_resolution() {
  return ActivityGuard::noop();
}

ActivityGuard PlatformDispatcher::prevent_app_nap() { return ActivityGuard::noop(); }

bool PlatformDispatcher::park(Parker& parker, std::optional<Duration> timeout) {
  // Tests for presence, not length: a timeout of zero still goes to park_for, and only an absent
  // one waits without limit, which can end only with a token.
  if (!timeout) {
    parker.park();
    return true;
  }
  return parker.park_for(*timeout);
}

}  // namespace fendrel

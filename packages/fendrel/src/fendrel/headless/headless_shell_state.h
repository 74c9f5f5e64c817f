// What the headless platform and its windows share: the open windows and
// which one is active.
#pragma once

#include <algorithm>
#include <optional>
#include <vector>

#include "fendrel/platform/window_id.h"

namespace fendrel::headless {

class HeadlessWindow;

// Windows register themselves while they live, so the platform's loop can
// deliver their queued events. Threading: main-thread-only.
struct HeadlessShellState {
  std::vector<HeadlessWindow*> windows;
  std::optional<WindowId> active_window;

  void remove(HeadlessWindow* window) { std::erase(windows, window); }
};

}  // namespace fendrel::headless

// Zooming a window: the clamp, the window's zoom factor, the save and the
// moment the new percentage shows.
#include "desktop/shell/desktop.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "fendrel/app/async_context.h"
#include "fendrel/window/window.h"

namespace desktop::shell {

namespace {

// Hides the zoom label once the last change is old enough; a newer change
// has replaced (and so cancelled) this task before it gets here.
fendrel::Task<void> zoom_label_wait(fendrel::WeakEntity<Desktop> weak, fendrel::AsyncApp async) {
  fendrel::Task<void> wait = async.background_executor().timer(k_zoom_label_time);
  co_await std::move(wait);
  base::Result<void> cleared = async.update_entity(weak, [](Desktop& desktop, fendrel::Context<Desktop>& cx) {
    desktop.zoom_task.reset();
    cx.notify();
  });
  // A window that has gone has nothing to hide.
  static_cast<void>(cleared);
}

}  // namespace

std::uint16_t clamp_zoom(std::uint16_t percent) {
  return std::clamp<std::uint16_t>(percent, k_min_zoom_percent, k_max_zoom_percent);
}

void Desktop::set_zoom(std::uint16_t percent, fendrel::Window& window, fendrel::Context<Desktop>& cx) {
  const std::uint16_t clamped = clamp_zoom(percent);
  if (clamped == settings.zoom_percent)
    return;
  settings.zoom_percent = clamped;

  // The window lays itself out again at the new scale (new logical size,
  // new layout on the next frame).
  const float factor = static_cast<float>(clamped) / 100.0f;
  if (std::isfinite(factor) && factor > 0 && factor != window.zoom())
    window.set_zoom(factor, cx.app());

  settings_dirty = true;
  save_state(window, cx);

  // Storing the new task drops the previous one, which cancels it: the
  // label stays until the time after the last change.
  zoom_task = cx.spawn([](fendrel::WeakEntity<Desktop> weak, fendrel::AsyncApp& async) {
    return zoom_label_wait(std::move(weak), async);
  });
  cx.notify();
}

}  // namespace desktop::shell

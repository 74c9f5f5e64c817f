// When a window's next frame request is due: at the next refresh of its
// display, one request per `schedule_frame`.
#pragma once

#include <optional>

#include "fendrel/executor/instant.h"
#include "fendrel/platform/window_params.h"

namespace fendrel::sdl {

// Requests made since the last frame merge into one, due one refresh period
// after the previous frame was handed out (at once for the first). Where
// presenting waits for the display's refresh (vsync), the swap ends right at
// a refresh, so the next request falls due just after it and frames follow
// the display; where it does not (Xvfb, a driver that ignores the swap
// interval), the period alone paces them. A slow swap (software rendering
// copies every pixel) cannot be told from a vsync wait by its duration, so
// the pacer never relies on it.
//
// Threading: main-thread-only (owned by one window).
class FramePacer {
 public:
  explicit FramePacer(Duration refresh_period) : m_period(refresh_period) {}

  void set_refresh_period(Duration period) { m_period = period; }
  Duration refresh_period() const { return m_period; }

  // Asks for one frame; `options` are added to those of earlier requests.
  void request(RequestFrameOptions options = {});
  bool requested() const { return m_requested; }

  // When the pending request is due; none when nothing is requested.
  std::optional<Instant> due_at() const;
  // The pending request's options if it is due at `now`, clearing it.
  std::optional<RequestFrameOptions> take_due(Instant now);

 private:
  Duration m_period;
  bool m_requested = false;
  RequestFrameOptions m_options;
  std::optional<Instant> m_last_frame;
};

}  // namespace fendrel::sdl

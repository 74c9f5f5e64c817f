// Frame requests paced by the display's refresh.
#include "fendrel/sdl/frame_pacer.h"

#include <utility>

namespace fendrel::sdl {

// Merges frame requests into one pending request and hands it out no sooner than one refresh
// period after the last frame.
void FramePacer::request(RequestFrameOptions options) {
  m_requested = true;
  m_options.must_present = m_options.must_present || options.must_present;
  m_options.must_render = m_options.must_render || options.must_render;
}

std::optional<Instant> FramePacer::due_at() const {
  if (!m_requested)
    return std::nullopt;
  if (!m_last_frame)
    return Instant::min();
  return *m_last_frame + m_period;
}

std::optional<RequestFrameOptions> FramePacer::take_due(Instant now) {
  auto due = due_at();
  if (!due || *due > now)
    return std::nullopt;
  m_requested = false;
  // Counting from the hand-out, not the due time, keeps a late frame from causing a catch-up
  // burst.
  m_last_frame = now;
  return std::exchange(m_options, RequestFrameOptions{});
}

}  // namespace fendrel::sdl

// What a window's back buffer still holds when the next frame is drawn, so
// that a frame can draw only what changed since the picture on screen.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string_view>
#include <vector>

#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/size.h"

namespace fendrel::sdl {

// How the driver keeps the back buffer across a present.
enum class BackBufferKeeping : std::uint8_t {
  // Its pixels are undefined after a present: every frame is drawn whole.
  None,
  // It keeps the frame just presented (a driver that copies the back buffer
  // to the window at a present, asked to keep it): one frame old.
  Preserved,
  // The driver says how many presents ago its pixels were drawn (a driver
  // that flips between buffers).
  Aged,
};

// Which frame areas a window must draw to bring its back buffer up to date.
// It remembers the areas of the last few frames it presented; a buffer N
// frames old misses this frame's changes and those of the N - 1 frames
// before.
//
// Threading: confined to one thread (the window's).
class BackBuffer {
 public:
  // Asks the EGL surface current on this thread how its back buffer is kept,
  // and asks a driver that can keep it at no cost (one that copies at a
  // present and offers the preserved swap behaviour) to keep it. Without an
  // EGL surface (a GLX context) it is `None`. `proc` looks entry points up.
  static BackBuffer probe(void* (*proc)(const char*));

  BackBuffer() = default;
  explicit BackBuffer(BackBufferKeeping keeping) : m_keeping(keeping) {}

  BackBufferKeeping keeping() const { return m_keeping; }
  // Why the keeping is what it is, for the log.
  std::string_view reason() const { return m_reason; }

  // The areas to draw, given what changed since the frame before (whole =
  // the frame must be drawn whole). Empty means the whole target. `age` is
  // what the driver reports for an `Aged` buffer (0: its pixels are unknown);
  // the other kinds ignore it.
  std::span<const Bounds<DevicePixels>> areas_to_draw(std::span<const Bounds<DevicePixels>> changed, bool whole,
                                                      Size<DevicePixels> size, std::int32_t age);
  // The frame whose areas were last given was presented.
  void presented();
  // The buffer's pixels are lost (a failed draw): the next frame is whole.
  void forget();

  // The driver's age of the current surface's back buffer; 0 when unknown.
  std::int32_t query_age() const;

 private:
  // Frames remembered: a buffer older than this is drawn whole.
  static constexpr std::size_t k_history = 3;

  BackBufferKeeping m_keeping = BackBufferKeeping::None;
  std::string_view m_reason = "no EGL surface";
  // The areas of each of the last frames presented, newest first; an empty
  // list stands for a whole frame.
  std::deque<std::vector<Bounds<DevicePixels>>> m_history;
  std::vector<Bounds<DevicePixels>> m_pending;
  bool m_pending_whole = true;
  std::vector<Bounds<DevicePixels>> m_areas;
  // EGL entry points and handles of the surface, when it has one.
  void* m_query_surface = nullptr;
  void* m_display = nullptr;
  void* m_surface = nullptr;
};

}  // namespace fendrel::sdl

// Which areas a frame draws for a back buffer of each kind and age.
#include "fendrel/sdl/back_buffer.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fendrel::sdl {
namespace {

// Each frame here targets 200 by 100, or 20000 pixels. A ten-by-ten box covers half a percent of
// that, so even two of them stay partial, while the 200 by 95 box covers 95 percent and turns the
// frame whole.
constexpr Size<DevicePixels> k_size{DevicePixels(200), DevicePixels(100)};

Bounds<DevicePixels> box(int x, int y, int width, int height) {
  return {{DevicePixels(x), DevicePixels(y)}, {DevicePixels(width), DevicePixels(height)}};
}

// Plays one complete frame. The buffer learns of it through presented(), so the areas of a later
// call depend on the calls before it, and the order of calls is part of each test.
std::vector<Bounds<DevicePixels>> drawn(BackBuffer& buffer, std::vector<Bounds<DevicePixels>> changed, bool whole,
                                        std::int32_t age) {
  std::span<const Bounds<DevicePixels>> areas = buffer.areas_to_draw(changed, whole, k_size, age);
  // A span owns nothing, so the areas are copied before presented() runs on the buffer they came
  // from.
  std::vector<Bounds<DevicePixels>> copy(areas.begin(), areas.end());
  buffer.presented();
  return copy;
}

// Each case: frames presented in turn (changed areas, whole?, the age the
// driver reports), and what the last one draws (empty: the whole frame).
struct Case {
  std::string name;
  BackBufferKeeping keeping;
  struct Frame {
    std::vector<Bounds<DevicePixels>> changed;
    bool whole;
    // Zero stands for an unknown age, 1 for a buffer holding the previous frame, 2 for the one
    // before that. The Preserved cases pass 0 and still get partial areas.
    std::int32_t age;
  };
  std::vector<Frame> frames;
  std::vector<Bounds<DevicePixels>> expected;
};

TEST(BackBufferTest, DrawsWhatTheBufferMisses) {
  const Bounds<DevicePixels> a = box(0, 0, 10, 10);
  const Bounds<DevicePixels> b = box(50, 50, 10, 10);
  const Bounds<DevicePixels> c = box(100, 20, 10, 10);
  // With age 2 and changes a, b, c in turn, the buffer last held the frame of a, so it lacks b and
  // c. The expected {c, b} puts the newest first, and the vector comparison checks that order too.
  const std::vector<Case> cases = {
      {"a kept buffer draws only this frame's change",
       BackBufferKeeping::Preserved,
       {{{}, true, 0}, {{a}, false, 0}, {{b}, false, 0}},
       {b}},
      {"the first frame is whole", BackBufferKeeping::Preserved, {{{a}, true, 0}}, {}},
      {"a buffer of unknown keeping is always whole",
       BackBufferKeeping::None,
       {{{}, true, 0}, {{a}, false, 1}},
       {}},
      {"a buffer two frames old also draws the frame before's change",
       BackBufferKeeping::Aged,
       {{{}, true, 0}, {{a}, false, 2}, {{b}, false, 2}, {{c}, false, 2}},
       {c, b}},
      {"a buffer one frame old draws this frame's change",
       BackBufferKeeping::Aged,
       {{{}, true, 0}, {{a}, false, 1}, {{b}, false, 1}},
       {b}},
      {"a buffer of unknown age is whole", BackBufferKeeping::Aged, {{{}, true, 0}, {{a}, false, 0}}, {}},
      {"a buffer older than the frames remembered is whole",
       BackBufferKeeping::Aged,
       {{{}, true, 0}, {{a}, false, 1}, {{b}, false, 1}, {{c}, false, 5}},
       {}},
      {"a buffer that missed a whole frame is whole",
       BackBufferKeeping::Aged,
       {{{}, true, 0}, {{a}, false, 1}, {{b}, true, 1}, {{c}, false, 2}},
       {}},
      {"changes over nearly the whole target draw it whole",
       BackBufferKeeping::Preserved,
       {{{}, true, 0}, {{box(0, 0, 200, 95)}, false, 0}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BackBuffer buffer(c.keeping);
    // Only the final frame's areas are compared; the earlier frames just build up the history it
    // draws from.
    std::vector<Bounds<DevicePixels>> last;
    for (const Case::Frame& frame : c.frames)
      last = drawn(buffer, frame.changed, frame.whole, frame.age);
    EXPECT_EQ(last, c.expected);
  }
}

// After a failed draw, the buffer's pixels are unknown.
TEST(BackBufferTest, AForgottenBufferIsDrawnWhole) {
  BackBuffer buffer(BackBufferKeeping::Aged);
  (void)drawn(buffer, {}, true, 0);
  (void)drawn(buffer, {box(0, 0, 5, 5)}, false, 1);
  // Without this call, age 2 would yield two partial areas: the new box and the one from the frame
  // before.
  buffer.forget();
  EXPECT_TRUE(drawn(buffer, {box(10, 10, 5, 5)}, false, 2).empty());
}

}  // namespace
}  // namespace fendrel::sdl

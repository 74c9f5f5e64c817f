// What the picture fuzz targets share: any bytes read as one format through
// the framework's one still-picture entry, and the shape of what comes out.
#pragma once

#include <cstdint>
#include <vector>

#include "fendrel/image/image.h"
#include "fuzz/fuzz_target.h"

namespace fendrel::fuzz {

// A decoded frame holds exactly its pixels, within the decoder's bound.
inline void check_frame(const ImageFrame& frame) {
  FUZZ_CHECK(frame.width > 0 && frame.height > 0);
  FUZZ_CHECK(static_cast<std::uint64_t>(frame.pixels.size()) ==
             static_cast<std::uint64_t>(frame.width) * frame.height * 4);
  FUZZ_CHECK(frame.pixels.size() <= k_max_decode_bytes);
}

inline void decode_as(ImageDecoderFormat format, ::base::fuzz::Input input) {
  base::Result<std::vector<ImageFrame>> frames = decode_static_image(input, format);
  if (!frames)
    return;
  FUZZ_CHECK(frames->size() == 1);
  check_frame(frames->front());
  FUZZ_CHECK(frames->front().left == 0 && frames->front().top == 0);
}

// Animations are held whole, so the fuzzer runs them under small bounds to
// keep each input quick; the bounds must still hold.
inline void check_animation(const base::Result<AnimationFrames>& animation, const AnimationLimits& limits) {
  if (!animation)
    return;
  FUZZ_CHECK(animation->frames.size() <= limits.max_frames);
  std::uint64_t bytes = 0;
  for (const ImageFrame& frame : animation->frames) {
    check_frame(frame);
    bytes += frame.pixels.size();
  }
  FUZZ_CHECK(bytes <= limits.max_bytes);
}

}  // namespace fendrel::fuzz

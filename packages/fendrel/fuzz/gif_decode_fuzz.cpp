// Any bytes read as a GIF: its first frame as a still picture, and every
// frame as an animation.
#include "fuzz/picture_decode.h"

FUZZ_TARGET(gif_decode) {
  fendrel::fuzz::decode_as(fendrel::ImageDecoderFormat::Gif, input);
  const fendrel::AnimationLimits limits{.max_bytes = 16 << 20, .max_frames = 64};
  fendrel::fuzz::check_animation(fendrel::decode_gif_frames(input, limits), limits);
}

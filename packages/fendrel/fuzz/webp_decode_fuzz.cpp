// Any bytes read as a WebP: a still picture, and every frame of an animation.
#include "fuzz/picture_decode.h"

FUZZ_TARGET(webp_decode) {
  fendrel::fuzz::decode_as(fendrel::ImageDecoderFormat::Webp, input);
  if (!fendrel::is_animated_webp(input))
    return;
  const fendrel::AnimationLimits limits{.max_bytes = 16 << 20, .max_frames = 64};
  fendrel::fuzz::check_animation(fendrel::decode_webp_frames(input, limits), limits);
}

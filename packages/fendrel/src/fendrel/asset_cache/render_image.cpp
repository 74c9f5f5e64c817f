// Render images: frame access, delays and the id counter.
#include "fendrel/asset_cache/render_image.h"

#include "fendrel/platform/platform.h"
#include "fendrel/scene/atlas_key.h"
#include "base/saturate.h"

#include <atomic>
#include <chrono>
#include <utility>

namespace fendrel {

using namespace std::chrono_literals;

// Holds a picture's decoded frames and answers for them by index. The size, delay and byte getters
// go through `frame` and turn its null for an index past the end into their own fallback. Each
// image built takes an id from one atomic counter; id and frame index form the key by which
// `remove_image_tiles` removes tiles. Relaxed order suffices, since ids must only differ.
static ImageId next_image_id() {
  static std::atomic<ImageId> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

RenderImage::RenderImage(std::vector<ImageFrame> frames, float scale_factor)
    : m_frame_count(frames.size()), m_id(next_image_id()), m_scale_factor(scale_factor) {
  // Must precede `front()` and `size() - 1`, which would wrap around for an empty list.
  if (frames.empty())
    return;
  m_first = std::move(frames.front());
  m_rest.reserve(frames.size() - 1);
  for (std::size_t i = 1; i < frames.size(); ++i)
    m_rest.push_back(std::move(frames[i]));
}

const ImageFrame* RenderImage::frame(std::size_t frame_index) const {
  if (frame_index >= m_frame_count)
    return nullptr;
  return frame_index == 0 ? &m_first : &m_rest[frame_index - 1];
}

Size<DevicePixels> RenderImage::size(std::size_t frame_index) const {
  const ImageFrame* found = frame(frame_index);
  if (!found)
    return {};
  return {DevicePixels(base::saturate_cast<std::int32_t>(found->width)),
          DevicePixels(base::saturate_cast<std::int32_t>(found->height))};
}

Duration RenderImage::delay(std::size_t frame_index) const {
  const ImageFrame* found = frame(frame_index);
  if (!found)
    return 100ms;
  // Guards the division below. The numerator is in milliseconds: 100 over 3 gives 33,333,333 ns,
  // rounded down.
  if (found->delay.denominator == 0)
    return Duration::zero();
  // Both parts fit in 32 bits, so the product in nanoseconds cannot overflow.
  const std::uint64_t nanoseconds =
      std::uint64_t{found->delay.numerator} * 1'000'000 / found->delay.denominator;
  return Duration(static_cast<Duration::rep>(nanoseconds));
}

// The span points into this image, so it must not outlive it.
std::span<const std::uint8_t> RenderImage::as_bytes(std::size_t frame_index) const {
  const ImageFrame* found = frame(frame_index);
  if (!found)
    return {};
  return found->pixels;
}

void remove_image_tiles(PlatformAtlas& atlas, const RenderImage& image) {
  for (std::size_t i = 0; i < image.frame_count(); ++i)
    atlas.remove(AtlasKey(RenderImageParams{image.id(), i}));
}

}  // namespace fendrel

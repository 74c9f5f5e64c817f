// The decoded, renderer-ready picture that every image in the interface ends
// up as: its frames in the sprite atlas's byte order, an id that keys its
// atlas tiles, and how many image pixels make one logical pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fendrel/executor/instant.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/size.h"
#include "fendrel/image/image.h"

namespace fendrel {

class PlatformAtlas;

// Identity of one render image for the sprite atlas: no two images made in
// one process share it.
using ImageId = std::uint64_t;

// Frames of blue, green, red, alpha bytes (straight alpha, rows top to
// bottom), in display order; the first one is kept inline, since most images
// have exactly one. Held through a shared handle; dropping the last handle
// frees the pixels but not the tiles that windows made of them (see
// `App::drop_image`).
//
// Threading: immutable after construction; shared freely across threads.
class RenderImage {
 public:
  // Takes the next id of the process-wide counter (atomic, so images made
  // on worker threads never share one). A frame list may be empty.
  explicit RenderImage(std::vector<ImageFrame> frames, float scale_factor = 1.0f);
  explicit RenderImage(DecodedImage image) : RenderImage(std::move(image.frames), image.scale_factor) {}
  RenderImage(const RenderImage&) = delete;
  RenderImage& operator=(const RenderImage&) = delete;

  ImageId id() const { return m_id; }
  // Image pixels per logical pixel: 1 for raster images, 2 for rasterised SVG.
  float scale_factor() const { return m_scale_factor; }
  std::size_t frame_count() const { return m_frame_count; }

  // The frame's size in image pixels; 0 × 0 past the last frame.
  Size<DevicePixels> size(std::size_t frame_index) const;
  // How long the frame is shown, to the nanosecond; 100 ms past the last
  // frame, and zero for a delay whose denominator is 0.
  Duration delay(std::size_t frame_index) const;
  // The frame's bytes; empty past the last frame.
  std::span<const std::uint8_t> as_bytes(std::size_t frame_index) const;

 private:
  const ImageFrame* frame(std::size_t frame_index) const;

  ImageFrame m_first;
  std::vector<ImageFrame> m_rest;
  std::size_t m_frame_count = 0;
  ImageId m_id = 0;
  float m_scale_factor = 1.0f;
};

// Removes the tiles of every frame of `image` from `atlas`; keys that hold
// no tile are left alone. What a window does to drop an image it painted.
void remove_image_tiles(PlatformAtlas& atlas, const RenderImage& image);

}  // namespace fendrel

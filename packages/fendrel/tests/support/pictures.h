// Decoded pictures made in memory for the tests of image elements.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "fendrel/asset_cache/render_image.h"

namespace fendrel::testing {

// One opaque white still frame of 8 × 8 pixels.
inline std::shared_ptr<const RenderImage> opaque_picture() {
  ImageFrame frame;
  frame.width = 8;
  frame.height = 8;
  frame.pixels.assign(8 * 8 * 4, 255);
  frame.delay = {0, 1};
  std::vector<ImageFrame> frames;
  frames.push_back(std::move(frame));
  return std::make_shared<const RenderImage>(std::move(frames), 1.0f);
}

}  // namespace fendrel::testing

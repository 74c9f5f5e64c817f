// Comparing a drawn frame with a reference picture of a package's pixel
// tests: each channel within 3/255 and at most 0.1 % of pixels beyond it.
// FENDREL_UPDATE_REFERENCES=1 rewrites the reference instead; on a mismatch
// the actual picture and a diff are written into the output folder and named
// in the failure. No GoogleTest here: tests report a failure through
// fendrel/testing/expect_reference.h.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.h"
#include "fendrel/headless/pixmap.h"

namespace fendrel::testing {

// A channel may differ by this much; at most this share of pixels may differ
// more.
inline constexpr int k_channel_tolerance = 3;
inline constexpr double k_pixel_share_tolerance = 0.001;

// Where a package keeps its references and where its tests write what they
// drew. A package's test program names both through its build paths, e.g.
//   tavrolith_build_paths(<program>
//     MY_REFERENCES="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures/render"
//     MY_RENDER_OUTPUT="${CMAKE_CURRENT_BINARY_DIR}/render-output")
// and passes {MY_REFERENCES, MY_RENDER_OUTPUT}. Plain value.
struct ReferenceFolders {
  // Holds `<name>.png`, in the package's source tree (its
  // tests/fixtures/render, say).
  std::filesystem::path references;
  // Receives `<name>.actual.png` and `<name>.diff.png`, in the build folder;
  // made when first needed.
  std::filesystem::path output;
};

// Compares `actual` with the reference picture `<name>.png`, or rewrites the
// reference when FENDREL_UPDATE_REFERENCES=1. Fails with the message a test
// prints: the reference that cannot be read, a size that differs, or how
// many pixels differ and by how much at worst, with the paths of the actual
// picture and the diff it wrote.
base::Result<void> compare_with_reference(const headless::Pixmap& actual, const ReferenceFolders& folders,
                                          const std::string& name);

}  // namespace fendrel::testing

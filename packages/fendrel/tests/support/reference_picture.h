// Comparing a drawn frame with a reference picture in
// tests/fixtures/render: each channel within 3/255 and at most 0.1 % of
// pixels beyond it. FENDREL_UPDATE_REFERENCES=1 rewrites the reference
// instead; on a mismatch the actual picture and a diff are written into the
// build folder and named in the failure.
#pragma once

#include <string>

#include "fendrel/headless/pixmap.h"

namespace fendrel::testing {

// A channel may differ by this much; at most this share of pixels may differ
// more.
inline constexpr int k_channel_tolerance = 3;
inline constexpr double k_pixel_share_tolerance = 0.001;

void expect_matches_reference(const headless::Pixmap& actual, const std::string& name);

}  // namespace fendrel::testing

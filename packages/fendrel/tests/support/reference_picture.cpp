// Reference pictures of the pixel tests.
#include "support/reference_picture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace fendrel::testing {

namespace {

namespace fs = std::filesystem;

// Pixels beyond tolerance in red over a faded copy of the actual picture.
headless::Pixmap diff_picture(const headless::Pixmap& actual, const headless::Pixmap& expected) {
  // The copy supplies the dimensions and the buffer size; the loop then overwrites all four bytes
  // of each pixel.
  headless::Pixmap diff = actual;
  // One step per RGBA pixel. The same offsets index the expected picture, so both must have the
  // same size, which the caller checks first.
  for (std::size_t i = 0; i < diff.rgba.size(); i += 4) {
    int worst = 0;
    for (std::size_t c = 0; c < 4; ++c)
      worst = std::max(worst, std::abs(int(actual.rgba[i + c]) - int(expected.rgba[i + c])));
    if (worst > k_channel_tolerance) {
      diff.rgba[i] = 255;
      diff.rgba[i + 1] = 0;
      diff.rgba[i + 2] = 0;
    } else {
      // Maps 0..255 onto 192..255, so the sum always fits a byte: 0 becomes 192, 200 becomes 242
      // and 255 stays 255. The picture stays faintly visible and the red stands out.
      for (std::size_t c = 0; c < 3; ++c)
        diff.rgba[i + c] = static_cast<std::uint8_t>(192 + actual.rgba[i + c] / 4);
    }
    // Opaque even where the actual pixel was transparent, so that a difference in alpha alone can
    // be seen.
    diff.rgba[i + 3] = 255;
  }
  return diff;
}

}  // namespace

// Compares with the reference picture `name`.png, rewriting it instead when
// FENDREL_UPDATE_REFERENCES=1; on a mismatch writes the actual picture and a
// diff into the build folder and names them.
void expect_matches_reference(const headless::Pixmap& actual, const std::string& name) {
  fs::path reference = fs::path(FENDREL_FIXTURES) / "render" / (name + ".png");
  const char* update = std::getenv("FENDREL_UPDATE_REFERENCES");
  // Any value other than exactly "1" leaves the comparison on.
  if (update != nullptr && std::string(update) == "1") {
    base::Result<void> written = headless::write_png(actual, reference);
    // A fatal assertion returns from this function only; the calling test carries on.
    ASSERT_TRUE(written) << written.error().message;
    return;
  }
  fs::path output = fs::path(FENDREL_RENDER_OUTPUT);
  // Has to come before the writes below, all of which go into this folder.
  fs::create_directories(output);
  fs::path actual_path = output / (name + ".actual.png");
  base::Result<headless::Pixmap> expected = headless::read_png(reference);
  if (!expected) {
    (void)headless::write_png(actual, actual_path);
    FAIL() << expected.error().message << "\nactual picture: " << actual_path.string()
           << "\n(FENDREL_UPDATE_REFERENCES=1 writes the references)";
  }
  // Must precede the pixel loop, which indexes the reference with offsets taken from the actual
  // picture.
  if (expected->size != actual.size) {
    (void)headless::write_png(actual, actual_path);
    FAIL() << fmt::format("{}: the frame is {}×{}, the reference {}×{}\nactual picture: {}", name, actual.width(),
                          actual.height(), expected->width(), expected->height(), actual_path.string());
  }
  // Counts pixels, not channels: a pixel with three channels off adds one.
  std::size_t beyond = 0;
  int worst = 0;
  for (std::size_t i = 0; i < actual.rgba.size(); i += 4) {
    int pixel_worst = 0;
    for (std::size_t c = 0; c < 4; ++c)
      pixel_worst = std::max(pixel_worst, std::abs(int(actual.rgba[i + c]) - int(expected->rgba[i + c])));
    worst = std::max(worst, pixel_worst);
    if (pixel_worst > k_channel_tolerance)
      ++beyond;
  }
  std::size_t pixels = actual.rgba.size() / 4;
  // An empty picture passes, since zero pixels beyond tolerance is within a share of zero.
  if (static_cast<double>(beyond) <= k_pixel_share_tolerance * static_cast<double>(pixels))
    return;
  fs::path diff_path = output / (name + ".diff.png");
  (void)headless::write_png(actual, actual_path);
  (void)headless::write_png(diff_picture(actual, *expected), diff_path);
  ADD_FAILURE() << fmt::format(
      "{}: {} of {} pixels differ by more than {}/255 (worst {})\nreference: "
      "{}\nactual:    {}\ndiff:      {}",
      name, beyond, pixels, k_channel_tolerance, worst, reference.string(), actual_path.string(), diff_path.string());
}

}  // namespace fendrel::testing

// Reference pictures of the pixel tests.
#include "fendrel/testing/reference_picture.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

namespace fendrel::testing {

namespace {

namespace fs = std::filesystem;

// Pixels beyond tolerance in red over a faded copy of the actual picture.
headless::Pixmap diff_picture(const headless::Pixmap& actual, const headless::Pixmap& expected) {
  // The copy has the size of `actual`, and `expected` is read at the same offsets, so both
  // pictures must have equal sizes; the caller compares them first.
  headless::Pixmap diff = actual;
  for (std::size_t i = 0; i < diff.rgba.size(); i += 4) {
    int worst = 0;
    for (std::size_t c = 0; c < 4; ++c)
      worst = std::max(worst, std::abs(int(actual.rgba[i + c]) - int(expected.rgba[i + c])));
    if (worst > k_channel_tolerance) {
      diff.rgba[i] = 255;
      diff.rgba[i + 1] = 0;
      diff.rgba[i + 2] = 0;
    } else {
      // Fading maps 0..255 onto 192..255 (0 gives 192, 100 gives 217, 255 gives 255), so it cannot
      // overflow a byte, and green and blue stay at 192 or more, far from the pure red of a
      // mismatch.
      for (std::size_t c = 0; c < 3; ++c)
        diff.rgba[i + c] = static_cast<std::uint8_t>(192 + actual.rgba[i + c] / 4);
    }
    // Opaque everywhere, so that a pixel which differs only in alpha still shows its red.
    diff.rgba[i + 3] = 255;
  }
  return diff;
}

}  // namespace

base::Result<void> compare_with_reference(const headless::Pixmap& actual, const ReferenceFolders& folders,
                                          const std::string& name) {
  fs::path reference = folders.references / (name + ".png");
  const char* update = std::getenv("FENDREL_UPDATE_REFERENCES");
  // Only the exact value "1" rewrites. This comes before the reference is read, so a picture that
  // has no reference yet can be written, and a failed write is the caller's result.
  if (update != nullptr && std::string(update) == "1")
    return headless::write_png(actual, reference);
  fs::path actual_path = folders.output / (name + ".actual.png");
  // What a failure writes is only help for whoever reads it: a picture that
  // cannot be written leaves the failure as it is.
  auto write_for_failure = [&](const headless::Pixmap& picture, const fs::path& path) {
    // The overload with an error code reports a folder it cannot make through that code instead of
    // throwing, so the comparison's own message still reaches the caller.
    std::error_code ignored;
    fs::create_directories(folders.output, ignored);
    (void)headless::write_png(picture, path);
  };
  base::Result<headless::Pixmap> expected = headless::read_png(reference);
  if (!expected) {
    write_for_failure(actual, actual_path);
    return base::failure(fmt::format("{}\nactual picture: {}\n(FENDREL_UPDATE_REFERENCES=1 writes the references)",
                                     expected.error().message, actual_path.string()));
  }
  // The loops below index both buffers with one offset, so unequal sizes have to end here.
  if (expected->size != actual.size) {
    write_for_failure(actual, actual_path);
    return base::failure(fmt::format("{}: the frame is {}×{}, the reference {}×{}\nactual picture: {}", name,
                                     actual.width(), actual.height(), expected->width(), expected->height(),
                                     actual_path.string()));
  }
  std::size_t beyond = 0;
  int worst = 0;
  for (std::size_t i = 0; i < actual.rgba.size(); i += 4) {
    int pixel_worst = 0;
    for (std::size_t c = 0; c < 4; ++c)
      pixel_worst = std::max(pixel_worst, std::abs(int(actual.rgba[i + c]) - int(expected->rgba[i + c])));
    // Taken over all pixels, also those within tolerance; a pixel counts once in `beyond`, however
    // many of its channels are off.
    worst = std::max(worst, pixel_worst);
    if (pixel_worst > k_channel_tolerance)
      ++beyond;
  }
  std::size_t pixels = actual.rgba.size() / 4;
  // Multiplying instead of dividing lets an empty picture pass as 0 <= 0. At 400×300 the limit is
  // 120 of 120000 pixels, so 121 fail; below 1000 pixels a single one beyond tolerance fails.
  if (static_cast<double>(beyond) <= k_pixel_share_tolerance * static_cast<double>(pixels))
    return {};
  fs::path diff_path = folders.output / (name + ".diff.png");
  write_for_failure(actual, actual_path);
  write_for_failure(diff_picture(actual, *expected), diff_path);
  return base::failure(fmt::format(
      "{}: {} of {} pixels differ by more than {}/255 (worst {})\nreference: "
      "{}\nactual:    {}\ndiff:      {}",
      name, beyond, pixels, k_channel_tolerance, worst, reference.string(), actual_path.string(), diff_path.string()));
}

}  // namespace fendrel::testing

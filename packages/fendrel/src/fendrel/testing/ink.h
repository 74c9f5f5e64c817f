// How much ink a picture of text holds and which way it leans: what the pixel
// tests of bold and italic text compare (a bold word holds more ink than the
// same word at the regular weight; an italic one leans right).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>

#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/headless/pixmap.h"

namespace fendrel::testing {

// Plain value.
struct Ink {
  // Each pixel's coverage summed: 0 for background, 1 for full ink.
  double amount = 0;
  // How far right the middle of each row's ink lies per row upward, in
  // pixels: 0 for upright text, about 0.2 for a typical italic.
  double lean = 0;
  // Rows that hold ink.
  std::int32_t rows = 0;
};

// Over a width × height area whose pixels `coverage` gives, 0 to 1 each.
Ink measure_ink(std::int32_t width, std::int32_t height,
                const std::function<double(std::int32_t x, std::int32_t y)>& coverage);
// Over `area` of `picture` (clipped to it), a pixel's coverage being its
// largest channel difference from `background`, over 255.
Ink measure_ink(const headless::Pixmap& picture, Bounds<DevicePixels> area, std::array<std::uint8_t, 3> background);

// The smallest area holding every pixel in which two pictures of one size
// differ by more than `tolerance` in some channel; nothing when none does or
// the sizes differ.
std::optional<Bounds<DevicePixels>> differing_area(const headless::Pixmap& a, const headless::Pixmap& b,
                                                   int tolerance = 24);
// Where the pictures of one thing drawn in several styles differ from its
// plain picture: the union of each one's `differing_area` with `plain`,
// grown by `margin` pixels on every side. Nothing when one of them does not
// differ at all.
std::optional<Bounds<DevicePixels>> styled_area(const headless::Pixmap& plain,
                                                std::initializer_list<const headless::Pixmap*> styled, int margin = 1);

}  // namespace fendrel::testing

// Ink amount and lean by rows: a weighted least-squares line through the
// middle of each row's ink.
#include "fendrel/testing/ink.h"

#include <algorithm>
#include <cstdlib>

namespace fendrel::testing {

Ink measure_ink(std::int32_t width, std::int32_t height,
                const std::function<double(std::int32_t x, std::int32_t y)>& coverage) {
  Ink ink;
  // Sums for the line middle = a + b × y, each row weighted by its ink.
  double weight = 0, sum_y = 0, sum_m = 0, sum_yy = 0, sum_ym = 0;
  for (std::int32_t y = 0; y < height; ++y) {
    double row = 0, moment = 0;
    for (std::int32_t x = 0; x < width; ++x) {
      const double c = std::clamp(coverage(x, y), 0.0, 1.0);
      row += c;
      moment += c * x;
    }
    // Faint rows still count towards the amount; the cut below keeps them out of the line fit and
    // the row count.
    ink.amount += row;
    // A row of stray antialiasing says nothing about where the ink lies.
    if (row < 0.5)
      continue;
    ++ink.rows;
    const double middle = moment / row;
    weight += row;
    sum_y += row * y;
    sum_m += row * middle;
    sum_yy += row * y * y;
    sum_ym += row * y * middle;
  }
  // With no counted row every sum is 0 and the lean stays 0. For one full pixel at x 1 in row 0
  // and one at x 0 in row 1, the spread is 2 × 1 - 1 × 1 = 1 and the lean -(2 × 0 - 1 × 1) / 1 =
  // 1, rightwards.
  const double spread = weight * sum_yy - sum_y * sum_y;
  if (weight > 0 && spread > 0)
    // Rows count downwards; the lean is the slope upwards.
    ink.lean = -(weight * sum_ym - sum_y * sum_m) / spread;
  return ink;
}

Ink measure_ink(const headless::Pixmap& picture, Bounds<DevicePixels> area, std::array<std::uint8_t, 3> background) {
  const std::int32_t x0 = std::clamp(area.origin.x.value(), 0, picture.width());
  const std::int32_t y0 = std::clamp(area.origin.y.value(), 0, picture.height());
  // The lower bound is x0, so an area outside the picture comes out empty, not negative: in a
  // picture 10 wide, an area from 12 to 17 has both edges clamped to 10.
  const std::int32_t x1 = std::clamp(area.origin.x.value() + area.size.width.value(), x0, picture.width());
  const std::int32_t y1 = std::clamp(area.origin.y.value() + area.size.height.value(), y0, picture.height());
  return measure_ink(x1 - x0, y1 - y0, [&](std::int32_t x, std::int32_t y) {
    std::span<const std::uint8_t, 4> pixel = picture.pixel(x0 + x, y0 + y);
    int largest = 0;
    // The fourth channel is left out here, whereas `differing_area` compares all four.
    for (std::size_t k = 0; k < 3; ++k)
      largest = std::max(largest, std::abs(int(pixel[k]) - int(background[k])));
    return largest / 255.0;
  });
}

std::optional<Bounds<DevicePixels>> differing_area(const headless::Pixmap& a, const headless::Pixmap& b,
                                                   int tolerance) {
  if (a.size != b.size)
    return std::nullopt;
  // The box starts inside out, so the first differing pixel sets all four edges, and x1 is still
  // -1 when none differs.
  std::int32_t x0 = a.width(), y0 = a.height(), x1 = -1, y1 = -1;
  for (std::int32_t y = 0; y < a.height(); ++y)
    for (std::int32_t x = 0; x < a.width(); ++x) {
      std::span<const std::uint8_t, 4> p = a.pixel(x, y);
      std::span<const std::uint8_t, 4> q = b.pixel(x, y);
      bool differs = false;
      for (std::size_t k = 0; k < 4; ++k)
        differs = differs || std::abs(int(p[k]) - int(q[k])) > tolerance;
      if (!differs)
        continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  if (x1 < 0)
    return std::nullopt;
  // Both edges are inclusive, hence the added one: columns 3 to 5 make a width of 3.
  return Bounds<DevicePixels>{{DevicePixels(x0), DevicePixels(y0)}, {DevicePixels(x1 - x0 + 1), DevicePixels(y1 - y0 + 1)}};
}

std::optional<Bounds<DevicePixels>> styled_area(const headless::Pixmap& plain,
                                                std::initializer_list<const headless::Pixmap*> styled, int margin) {
  std::optional<Bounds<DevicePixels>> all;
  for (const headless::Pixmap* picture : styled) {
    const std::optional<Bounds<DevicePixels>> area = differing_area(plain, *picture);
    if (!area)
      return std::nullopt;
    all = all ? all->union_with(*area) : *area;
  }
  if (!all)
    return std::nullopt;
  // The result may reach past the picture: x 0 and width 3 with margin 1 become x -1 and width 5,
  // which `measure_ink` clips.
  return Bounds<DevicePixels>{{all->origin.x - DevicePixels(margin), all->origin.y - DevicePixels(margin)},
                              {all->size.width + DevicePixels(2 * margin), all->size.height + DevicePixels(2 * margin)}};
}

}  // namespace fendrel::testing

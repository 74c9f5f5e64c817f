// Packs rectangles into a growable texture page by keeping its skyline: the
// height of the filled area over each stretch of columns.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace fendrel::gles {

// Places each rectangle at the lowest spot of the skyline where it fits
// (leftmost on ties). Space is never reclaimed piecemeal: a page is cleared
// whole once its last tile is gone. Threading: single-sequence (the atlas's lock).
class SkylinePacker {
 public:
  // A pixel position in the page.
  struct Position {
    std::int32_t x = 0;
    std::int32_t y = 0;
  };

  SkylinePacker(std::int32_t width, std::int32_t height);

  // Where a width × height rectangle goes, or none when it does not fit.
  // Non-positive sizes never fit.
  std::optional<Position> pack(std::int32_t width, std::int32_t height);
  // Enlarges the page; what was packed stays where it is.
  void grow(std::int32_t width, std::int32_t height);
  // Forgets everything packed.
  void clear();

  std::int32_t width() const { return m_width; }
  std::int32_t height() const { return m_height; }

 private:
  // Columns [x, x + width) are filled up to y.
  struct Segment {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
  };

  // The height at which a rectangle of `width` would rest if its left edge
  // were at segment `index`, or none when it runs past the right edge.
  std::optional<std::int32_t> rest_height(std::size_t index, std::int32_t width) const;

  std::int32_t m_width;
  std::int32_t m_height;
  std::vector<Segment> m_skyline;
};

}  // namespace fendrel::gles

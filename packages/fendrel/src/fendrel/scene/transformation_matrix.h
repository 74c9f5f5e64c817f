// The 2-D affine transformation of a sprite, in scaled pixels.
#pragma once

#include <array>
#include <cstddef>

namespace fendrel {

// Maps (x, y) to (r00·x + r01·y + tx, r10·x + r11·y + ty). Also a GPU record
// inside the monochrome and subpixel sprites: four floats row by row, then
// the translation. Each builder composes the new operation so that it is
// applied to a point first; a no-op argument (exactly, so NaN never is one)
// returns the matrix unchanged. Plain value.
struct TransformationMatrix {
  std::array<std::array<float, 2>, 2> rotation_scale = {{{1, 0}, {0, 1}}};
  std::array<float, 2> translation = {0, 0};

  static constexpr TransformationMatrix identity() { return {}; }

  // `other` is applied first, then this matrix.
  TransformationMatrix compose(const TransformationMatrix& other) const;
  TransformationMatrix scale(float sx, float sy) const;
  // `angle` in radians; positive turns +x toward +y.
  TransformationMatrix rotate(float angle) const;
  TransformationMatrix translate(float x, float y) const;
  std::array<float, 2> apply(float x, float y) const;

  friend bool operator==(const TransformationMatrix&, const TransformationMatrix&) = default;
};

static_assert(sizeof(TransformationMatrix) == 24);
static_assert(offsetof(TransformationMatrix, rotation_scale) == 0);
static_assert(offsetof(TransformationMatrix, translation) == 16);

}  // namespace fendrel

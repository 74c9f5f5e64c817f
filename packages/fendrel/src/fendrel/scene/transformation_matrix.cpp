// Composition of sprite transformations.
#include "fendrel/scene/transformation_matrix.h"

#include <cmath>

namespace fendrel {

// Builds sprite transformations by matrix multiplication and applies them to points. The scale,
// rotate and translate builders each wrap their operation in a matrix and pass it to compose,
// which carries the other matrix's translation through this one's rotation and scale before adding
// its own.
TransformationMatrix TransformationMatrix::compose(const TransformationMatrix& other) const {
  const auto& a = rotation_scale;
  const auto& b = other.rotation_scale;
  const auto& t = other.translation;
  TransformationMatrix result;
  result.rotation_scale = {{
      {a[0][0] * b[0][0] + a[0][1] * b[1][0], a[0][0] * b[0][1] + a[0][1] * b[1][1]},
      {a[1][0] * b[0][0] + a[1][1] * b[1][0], a[1][0] * b[0][1] + a[1][1] * b[1][1]},
  }};
  result.translation = {translation[0] + a[0][0] * t[0] + a[0][1] * t[1],
                        translation[1] + a[1][0] * t[0] + a[1][1] * t[1]};
  return result;
}

TransformationMatrix TransformationMatrix::scale(float sx, float sy) const {
  if (sx == 1 && sy == 1)
    return *this;
  return compose({{{{sx, 0}, {0, sy}}}, {0, 0}});
}

TransformationMatrix TransformationMatrix::rotate(float angle) const {
  float c = std::cos(angle);
  float s = std::sin(angle);
  // Tests the computed sine and cosine, so a full turn whose sine rounds to something other than 0
  // is still composed.
  if (c == 1 && s == 0)
    return *this;
  return compose({{{{c, -s}, {s, c}}}, {0, 0}});
}

TransformationMatrix TransformationMatrix::translate(float x, float y) const {
  if (x == 0 && y == 0)
    return *this;
  // The offset is scaled and turned by the existing matrix: after a scale of 2, translating by 3
  // adds 6.
  return compose({{{{1, 0}, {0, 1}}}, {x, y}});
}

std::array<float, 2> TransformationMatrix::apply(float x, float y) const {
  return {rotation_scale[0][0] * x + rotation_scale[0][1] * y + translation[0],
          rotation_scale[1][0] * x + rotation_scale[1][1] * y + translation[1]};
}

}  // namespace fendrel

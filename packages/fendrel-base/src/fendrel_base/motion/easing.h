// Easing: a linear progress in [0, 1] mapped to an eased one, in the CSS
// vocabulary (linear, ease, ease-in, ease-out, ease-in-out, cubic-bezier,
// steps with four jump positions) plus a piecewise-linear point list and a
// caller's own curve. Pure functions; sampling does no heap work.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/result.h"
#include "fendrel/elements/animation.h"

namespace fendrel_base::motion {

// Where the jumps of a stepped curve fall, as CSS names them.
enum class StepPosition : std::uint8_t { JumpStart, JumpEnd, JumpNone, JumpBoth };

// A cubic Bézier through (0, 0), (x1, y1), (x2, y2), (1, 1), kept as the
// polynomial coefficients of each axis. Plain value.
struct BezierCurve {
  float ax = 0, bx = 0, cx = 0;
  float ay = 0, by = 0, cy = 0;

  static constexpr BezierCurve through(float x1, float y1, float x2, float y2) {
    BezierCurve curve;
    curve.cx = 3 * x1;
    curve.bx = 3 * (x2 - x1) - curve.cx;
    curve.ax = 1 - curve.cx - curve.bx;
    curve.cy = 3 * y1;
    curve.by = 3 * (y2 - y1) - curve.cy;
    curve.ay = 1 - curve.cy - curve.by;
    return curve;
  }

  // The curve's y where its x is `t` (clamped to [0, 1]), itself clamped to
  // [0, 1]: at most 8 Newton steps, then at most 32 bisections.
  float solve(float t) const;
};

// A curve by value; a point list or a callback is shared between copies.
// Threading: thread-compatible (a value; shared parts are immutable).
class Easing {
 public:
  enum class Kind : std::uint8_t { Linear, Ease, EaseIn, EaseOut, EaseInOut, CubicBezier, Steps, Points, Custom };
  using Point = std::pair<float, float>;
  using Function = std::function<float(float)>;

  Easing() = default;  // linear
  static Easing linear() { return Easing(); }
  static Easing ease();
  static Easing ease_in();
  static Easing ease_out();
  static Easing ease_in_out();
  static Easing cubic_bezier(float x1, float y1, float x2, float y2);
  // Refused: no steps, or one step that jumps at neither end (either would
  // divide by zero).
  static base::Result<Easing> steps(std::uint32_t count, StepPosition position);
  // `points` sorted by ascending x; refused when empty.
  static base::Result<Easing> points(std::vector<Point> points);
  static Easing custom(Function function);

  Kind kind() const { return m_kind; }
  // The eased progress at `progress`, which is first clamped to [0, 1]. The
  // Bézier kinds and steps stay within [0, 1]; points and custom curves
  // give what they give.
  float sample(float progress) const;
  // The same curve as the framework's element animations take it.
  fendrel::EasingFunction function() const;

 private:
  Easing(Kind kind, BezierCurve curve) : m_kind(kind), m_curve(curve) {}

  Kind m_kind = Kind::Linear;
  BezierCurve m_curve{};
  std::uint32_t m_step_count = 0;
  StepPosition m_step_position = StepPosition::JumpEnd;
  std::shared_ptr<const std::vector<Point>> m_points;
  std::shared_ptr<const Function> m_custom;
};

// The solver of a cubic Bézier as an easing function.
fendrel::EasingFunction cubic_bezier(float x1, float y1, float x2, float y2);

// 1 − (1 − c)³ with c the progress clamped to [0, 1]; NaN stays NaN.
float ease_out_cubic(float progress);
// 4t³ below one half, 1 − ½(2 − 2t)³ from there, t clamped to [0, 1].
float ease_in_out_cubic(float progress);

}  // namespace fendrel_base::motion

/*
 * Turns a linear progress into an eased one by solving cubic Béziers, counting steps,
 * interpolating between points or calling a caller's function. The factories fix a kind and fill
 * just the fields that kind reads; `sample` then clamps the progress once and switches on the
 * kind. Bézier kinds go through `BezierCurve::solve`, which finds the curve parameter for a given
 * x and evaluates y there. The two cubic easings at the end are closed formulas that need no
 * `Easing`.
 */
#include "fendrel_base/motion/easing.h"

#include <algorithm>
#include <cmath>

namespace fendrel_base::motion {

namespace {

// Serves both as the largest error in x that counts as solved and as the slope below which a
// Newton step would divide by almost nothing.
constexpr float k_tolerance = 1e-6f;

// NaN counts as 0: an eased progress is always a number between the ends.
float unit(float progress) { return std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f); }

constexpr BezierCurve k_ease = BezierCurve::through(0.25f, 0.1f, 0.25f, 1.0f);
// `through` makes the x coefficients here 1.26, 0.48 and -0.74 for s, s² and s³; they add up to 1,
// so the curve ends at x = 1.
constexpr BezierCurve k_ease_in = BezierCurve::through(0.42f, 0.0f, 1.0f, 1.0f);
constexpr BezierCurve k_ease_out = BezierCurve::through(0.0f, 0.0f, 0.58f, 1.0f);
constexpr BezierCurve k_ease_in_out = BezierCurve::through(0.42f, 0.0f, 0.58f, 1.0f);

// Shared by `steps`, which refuses a bad pair, and `sample`, which must not divide by a zero
// divisor.
bool valid_steps(std::uint32_t count, StepPosition position) {
  return count >= 1 && !(count == 1 && position == StepPosition::JumpNone);
}

}  // namespace

float BezierCurve::solve(float t) const {
  const float x = unit(t);
  auto x_at = [&](float s) { return ((ax * s + bx) * s + cx) * s; };
  auto slope_at = [&](float s) { return (3 * ax * s + 2 * bx) * s + cx; };
  float s = x;
  bool solved = false;
  for (int i = 0; i < 8; ++i) {
    const float error = x_at(s) - x;
    if (std::fabs(error) < k_tolerance) {
      solved = true;
      break;
    }
    const float slope = slope_at(s);
    if (std::fabs(slope) < k_tolerance)
      break;
    // A Newton step can overshoot, so s is held to the stretch of the curve between its two ends.
    s = std::clamp(s - error / slope, 0.0f, 1.0f);
  }
  // Reached when the slope was too flat or eight steps were not enough. Bisection restarts from x
  // rather than from Newton's last s, and counts on x rising with s, which holds while x1 and x2
  // lie in [0, 1].
  if (!solved) {
    float lo = 0;
    float hi = 1;
    s = x;
    for (int i = 0; i < 32; ++i) {
      const float xs = x_at(s);
      if (std::fabs(xs - x) < k_tolerance)
        break;
      if (xs < x)
        lo = s;
      else
        hi = s;
      s = (lo + hi) / 2;
    }
  }
  // Control points with y outside [0, 1] can carry the curve past its ends; that overshoot is cut
  // off here.
  return std::clamp(((ay * s + by) * s + cy) * s, 0.0f, 1.0f);
}

Easing Easing::ease() { return Easing(Kind::Ease, k_ease); }
Easing Easing::ease_in() { return Easing(Kind::EaseIn, k_ease_in); }
Easing Easing::ease_out() { return Easing(Kind::EaseOut, k_ease_out); }
Easing Easing::ease_in_out() { return Easing(Kind::EaseInOut, k_ease_in_out); }

Easing Easing::cubic_bezier(float x1, float y1, float x2, float y2) {
  return Easing(Kind::CubicBezier, BezierCurve::through(x1, y1, x2, y2));
}

base::Result<Easing> Easing::steps(std::uint32_t count, StepPosition position) {
  if (count == 0)
    return base::failure("a stepped easing needs at least one step");
  if (!valid_steps(count, position))
    return base::failure("a stepped easing that jumps at neither end needs at least two steps");
  Easing easing;
  easing.m_kind = Kind::Steps;
  easing.m_step_count = count;
  easing.m_step_position = position;
  return easing;
}

base::Result<Easing> Easing::points(std::vector<Point> points) {
  if (points.empty())
    return base::failure("an easing by points needs at least one point");
  Easing easing;
  easing.m_kind = Kind::Points;
  // Copies of the easing share this one list, so it is const and copying an easing never copies
  // the points.
  easing.m_points = std::make_shared<const std::vector<Point>>(std::move(points));
  return easing;
}

Easing Easing::custom(Function function) {
  Easing easing;
  easing.m_kind = Kind::Custom;
  easing.m_custom = std::make_shared<const Function>(std::move(function));
  return easing;
}

float Easing::sample(float progress) const {
  const float t = unit(progress);
  switch (m_kind) {
    case Kind::Linear:
      return t;
    case Kind::Ease:
    case Kind::EaseIn:
    case Kind::EaseOut:
    case Kind::EaseInOut:
    case Kind::CubicBezier:
      return m_curve.solve(t);
    case Kind::Steps: {
      // An easing that its constructor would have refused reads as linear.
      if (!valid_steps(m_step_count, m_step_position))
        return t;
      // In 32-bit floats like every other curve: 0.7 × 10 is then 7, not
      // the 6.99… that a double makes of the float 0.7.
      const auto n = static_cast<float>(m_step_count);
      float offset = 0;
      float divisor = n;
      switch (m_step_position) {
        case StepPosition::JumpStart:
          offset = 1;
          break;
        case StepPosition::JumpEnd:
          break;
        case StepPosition::JumpNone:
          divisor = n - 1;
          break;
        case StepPosition::JumpBoth:
          offset = 1;
          divisor = n + 1;
          break;
      }
      // With 4 steps and t = 0.6 the floor is 2: JumpEnd gives 2/4, JumpStart 3/4, JumpNone 2/3
      // and JumpBoth 3/5.
      const float step = std::floor(t * n) + offset;
      // At t = 1 the floor is already n, so JumpStart would reach (n + 1) / n and JumpNone n / (n
      // - 1); the cap makes both end at 1.
      return std::min(divisor, std::max(0.0f, step)) / divisor;
    }
    case Kind::Points: {
      if (!m_points || m_points->empty())
        return t;
      const std::vector<Point>& points = *m_points;
      // How many points lie at or before t.
      const auto after = std::upper_bound(points.begin(), points.end(), t,
                                          [](float value, const Point& point) { return value < point.first; });
      const auto k = static_cast<std::size_t>(after - points.begin());
      // Outside the list's x range the nearest end point's y holds; nothing is extrapolated.
      if (k == 0)
        return points.front().second;
      if (k == points.size())
        return points.back().second;
      const Point& a = points[k - 1];
      const Point& b = points[k];
      if (a.first == b.first)
        return b.second;
      // Between (0.5, 0.8) and (1, 1), t = 0.75 gives 0.8 + 0.5 × 0.2 = 0.9. Of two points sharing
      // an x, the later is `a` once t reaches it, so the curve jumps there.
      return a.second + (t - a.first) / (b.first - a.first) * (b.second - a.second);
    }
    case Kind::Custom:
      return m_custom ? (*m_custom)(t) : t;
  }
  return t;
}

fendrel::EasingFunction Easing::function() const {
  // The closure holds its own copy, so it outlives this easing and keeps a shared list or callback
  // alive.
  return [easing = *this](float progress) { return easing.sample(progress); };
}

fendrel::EasingFunction cubic_bezier(float x1, float y1, float x2, float y2) {
  // The coefficients are worked out once here, not at each call.
  return [curve = BezierCurve::through(x1, y1, x2, y2)](float progress) { return curve.solve(progress); };
}

float ease_out_cubic(float progress) {
  // `unit` would turn NaN into 0, so it is bypassed to let NaN through.
  const float c = std::isnan(progress) ? progress : std::clamp(progress, 0.0f, 1.0f);
  const float u = 1 - c;
  return 1 - (u * u) * u;
}

float ease_in_out_cubic(float progress) {
  const float t = unit(progress);
  if (t < 0.5f)
    return 4 * t * t * t;
  // Both branches give 0.5 at t = 0.5, so the halves join without a jump; t = 0.75 makes u 0.5 and
  // the result 0.9375.
  const float u = 2 - 2 * t;
  return 1 - 0.5f * u * u * u;
}

}  // namespace fendrel_base::motion

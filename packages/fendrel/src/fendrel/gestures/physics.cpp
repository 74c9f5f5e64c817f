// Velocity fitting, fling curves, the scroll axis lock and the spring step.
#include "fendrel/gestures/physics.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

#include "fendrel/util/fatal.h"

namespace fendrel {

namespace {

// ---------------------------------------------------------------------------
// Velocity

constexpr Duration k_velocity_horizon = std::chrono::milliseconds(100);
// A gap of exactly 40 ms still joins two samples, since the comparison is strict. A longer one
// cuts off everything before it, so movement from before a rest does not count towards the
// velocity.
constexpr Duration k_velocity_max_gap = std::chrono::milliseconds(40);

// A duration in seconds, as whole seconds plus the nanoseconds left over.
double seconds_of(Duration duration) {
  // Splitting before converting keeps precision: 1,500,000,000 ns becomes 1 + 0.5. Both integer
  // operations truncate towards zero, so the two parts of a negative duration share its sign and
  // still add up.
  const std::int64_t nanoseconds = duration.count();
  return double(nanoseconds / 1'000'000'000) + double(nanoseconds % 1'000'000'000) / 1e9;
}

// Expands along the first row of the 3×3 matrix given row by row: (a b c), (d e f), (g h i).
double determinant(double a, double b, double c, double d, double e, double f, double g, double h, double i) {
  return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// The samples a velocity is fitted to: times in seconds before the newest
// sample (0 for the newest, negative before it) and positions.
struct FitColumns {
  // Index 0 holds the newest sample and index n − 1 the oldest; entries from n on are unused
  // zeros. Both axes share the one time column.
  std::array<double, VelocityTracker::k_max_samples> t{};
  std::array<double, VelocityTracker::k_max_samples> x{};
  std::array<double, VelocityTracker::k_max_samples> y{};
  std::size_t n = 0;
};

// The slope at t = 0 of one axis: the quadratic least-squares fit when it is
// determined, else the line through the oldest and the newest sample.
double slope(const FitColumns& columns, const std::array<double, VelocityTracker::k_max_samples>& values) {
  const std::size_t n = columns.n;
  // Fits v = p + q·t + r·t² by summing the terms of the normal equations. Three coefficients need
  // at least three samples.
  if (n >= 3) {
    double st = 0, st2 = 0, st3 = 0, st4 = 0, sv = 0, stv = 0, st2v = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double t = columns.t[i];
      const double t2 = t * t;
      st += t;
      st2 += t2;
      st3 += t2 * t;
      st4 += t2 * t2;
      sv += values[i];
      stv += t * values[i];
      st2v += t2 * values[i];
    }
    const double count = double(n);
    const double det = determinant(count, st, st2, st, st2, st3, st2, st3, st4);
    // Samples too close in time leave the system nearly singular, so the line below takes over.
    // Three samples 10 ms apart give (0.01 × 0.01 × 0.02)² = 4e-12 and pass; three that are 5 ms
    // apart give about 6e-14 and do not.
    if (std::abs(det) >= 1e-12) {
      // Cramer's rule for the linear coefficient: the middle column is replaced by the right-hand
      // side (sv, stv, st2v). The derivative of the fit at t = 0 is exactly that coefficient.
      const double det_b = determinant(count, sv, st2, st, stv, st3, st2, st2v, st4);
      return det_b / det;
    }
  }
  // Needs n ≥ 1, which velocity() ensures because the newest sample passes its own tests with age
  // and gap 0.
  const double oldest = columns.t[n - 1];
  // Prevents a division by zero for a single sample, or for several with the same time. Otherwise
  // 30 px now and 10 px at −0.02 s give 20 / 0.02 = 1000 px/s.
  if (oldest < -std::numeric_limits<double>::epsilon())
    return (values[0] - values[n - 1]) / -oldest;
  return 0;
}

// ---------------------------------------------------------------------------
// Flings

constexpr float k_decay_stop_speed = 10.0f;
// Standard gravity in inches per second squared (9.80665 × 39.37).
constexpr double k_gravity_inches = 386.0878105;
// The spline's exponents: ln 0.78 / ln 0.9 − 1, and ln 0.78 / ln 0.9 over it.
constexpr double k_spline_deceleration = 1.3582018154259448;
constexpr double k_spline_distance_exponent = 1.736267606656372;
// 0.35 as a 32-bit float, widened.
constexpr double k_spline_inflexion = double(0.35f);

// Seconds as a duration. Flings too long to represent last as long as a
// duration can; a negative or NaN length comes only from settings outside
// their ranges (a decay of 1 or more, a non-positive friction).
Duration fling_seconds(double seconds) {
  // Written as a negation so that a NaN, which fails each comparison, is rejected too.
  if (!(seconds >= 0))
    fatal("a fling duration must be a non-negative number of seconds");
  // Must come before the cast: converting a floating-point value outside the integer's range is
  // undefined. An infinite length also ends here.
  if (seconds >= double(Duration::max().count()) / 1e9)
    return Duration::max();
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

// Friction and density enter the curves only through this product, which scales the fling distance
// and divides the speed in spline_log().
double spline_coefficient(const ScrollPhysics::Spline& spline) {
  return double(spline.pixels_per_inch) * k_gravity_inches * 0.84 * double(spline.friction);
}

// The logarithm from which both spline results derive: the duration divides it by the
// deceleration, the distance multiplies it by the distance exponent. When 0.35 × speed equals the
// coefficient it is 0, so the fling lasts exp(0) = 1 second. The speed must be positive.
double spline_log(const ScrollPhysics::Spline& spline, float speed) {
  return std::log(k_spline_inflexion * double(speed) / spline_coefficient(spline));
}

// For each hundredth of the time, finds by bisection the curve parameter x whose time cubic equals
// alpha, then evaluates the distance cubic at the same x.
std::array<float, 101> build_spline_positions() {
  std::array<float, 101> positions{};
  // Lives outside the loop on purpose: the time cubic rises with x, so the root for the next alpha
  // cannot lie below the lower bound already found. The upper bound starts again at 1.
  float x_min = 0;
  for (std::size_t i = 0; i < 100; ++i) {
    const float alpha = float(i) / 100;
    float x_max = 1;
    float x = 0;
    float coef = 0;
    // The bisection converges in about 20 halvings; the cap only guards
    // against a tolerance that floats could never meet.
    for (int halving = 0; halving < 100; ++halving) {
      x = x_min + (x_max - x_min) / 2;
      coef = 3 * x * (1 - x);
      const float tx = coef * ((1 - x) * 0.175f + x * 0.35000002f) + x * x * x;
      if (std::abs(tx - alpha) < 1e-5f)
        break;
      if (tx > alpha)
        x_max = x;
      else
        x_min = x;
    }
    // Uses the x and coef of the last halving. The root is met only within the tolerance, so entry
    // 0 is slightly above 0.
    positions[i] = coef * ((1 - x) * 0.5f + x) + x * x * x;
  }
  // The loop stops at entry 99; the last one is set outright so that a fling ends on its full
  // distance.
  positions[100] = 1.0f;
  return positions;
}

// ---------------------------------------------------------------------------
// Axis lock

constexpr Duration k_scroll_lock_pause = std::chrono::milliseconds(28);
// While both components stay below this many pixels an existing lock is kept, so jitter cannot
// release it.
constexpr float k_scroll_lock_small_delta = 6.0f;
constexpr float k_scroll_lock_release_ratio = 1.9f;

}  // namespace

// ---------------------------------------------------------------------------
// VelocityTracker

void VelocityTracker::add_sample(Instant at, Point<Pixels> position) {
  // The new sample goes in first and the trimming follows, so the sample dropped is the oldest.
  m_samples.push_back({at, position});
  while (m_samples.size() > k_max_samples)
    m_samples.pop_front();
}

// Walks back from the newest sample and stops at the first one that is too old or too far from its
// successor; whatever lies before that is ignored. Samples at 0, 50, 60 and 70 ms yield three
// columns, because the 50 ms gap cuts off the first.
Point<float> VelocityTracker::velocity() const {
  if (m_samples.empty())
    return {0, 0};
  const Sample& newest = m_samples.back();
  FitColumns columns;
  Instant previous = newest.at;
  for (auto sample = m_samples.rbegin(); sample != m_samples.rend() && columns.n < k_max_samples; ++sample) {
    // A sample stamped later than the newest one counts as age 0, which keeps the fitted times at
    // or below zero.
    const Duration age = std::max(Duration::zero(), newest.at - sample->at);
    if (age > k_velocity_horizon)
      break;
    if (previous - sample->at > k_velocity_max_gap)
      break;
    columns.t[columns.n] = -seconds_of(age);
    columns.x[columns.n] = double(sample->position.x.value());
    columns.y[columns.n] = double(sample->position.y.value());
    ++columns.n;
    // The gap is measured between neighbours, not from the newest sample, so this must advance
    // with each accepted sample.
    previous = sample->at;
  }
  return {float(slope(columns, columns.x)), float(slope(columns, columns.y))};
}

// ---------------------------------------------------------------------------
// ScrollPhysics

Duration ScrollPhysics::fling_duration(float speed) const {
  // A speed that is not a finite number (a broken sample) flings nowhere.
  if (!std::isfinite(speed))
    return Duration::zero();
  if (const auto* decay = std::get_if<ExponentialDecay>(&model)) {
    // Also keeps the logarithms valid: a speed below the stop speed would give a negative length,
    // which fling_seconds() treats as fatal.
    if (speed <= k_decay_stop_speed)
      return Duration::zero();
    // Solves speed × decay^ms = stop speed for ms. At 1000 px/s and a decay of 0.998 that is ln
    // 0.01 / ln 0.998, about 2300 ms.
    const float milliseconds = std::log(k_decay_stop_speed / speed) / std::log(decay->decay);
    return fling_seconds(double(milliseconds / 1000));
  }
  const Spline& spline = std::get<Spline>(model);
  if (speed <= 0)
    return Duration::zero();
  return fling_seconds(std::exp(spline_log(spline, speed) / k_spline_deceleration));
}

float ScrollPhysics::fling_distance(Duration elapsed, float speed) const {
  const Duration total = fling_duration(speed);
  // No fling covers no distance; returning here also keeps the division by the total duration
  // below from dividing by zero.
  if (total == Duration::zero())
    return 0;
  const Duration t = std::clamp(elapsed, Duration::zero(), total);
  if (const auto* decay = std::get_if<ExponentialDecay>(&model)) {
    const float milliseconds = float(double(t.count()) / 1e6);
    // The integral of the decaying speed, in pixels per millisecond. At 1000 px/s with a decay of
    // 0.998, the full 2300 ms give 1 × (0.01 − 1) / ln 0.998, about 494 px.
    return (speed / 1000) * (std::pow(decay->decay, milliseconds) - 1) / std::log(decay->decay);
  }
  const Spline& spline = std::get<Spline>(model);
  // The full length of the fling; the table only tells which fraction of it is covered at a given
  // time.
  const float distance =
      float(std::exp(spline_log(spline, speed) * k_spline_distance_exponent) * spline_coefficient(spline));
  const float u = float(double(t.count()) / double(total.count()));
  if (u >= 1)
    return distance;
  // The cap keeps index + 1 within the 101 entries even if 100 × u rounds up to 100.
  const std::size_t index = std::min<std::size_t>(99, std::size_t(std::floor(100 * u)));
  const float t_inf = float(index) / 100;
  const float t_sup = float(index + 1) / 100;
  const std::array<float, 101>& positions = spline_positions();
  const float d_inf = positions[index];
  const float d_sup = positions[index + 1];
  // Linear interpolation between two table entries: u = 0.255 takes index 25 and lands halfway
  // between entries 25 and 26.
  return distance * (d_inf + (u - t_inf) * (d_sup - d_inf) / (t_sup - t_inf));
}

const std::array<float, 101>& spline_positions() {
  // A function-local static is initialised once even when several threads arrive together; the
  // others wait until the table is complete.
  static const std::array<float, 101> positions = build_spline_positions();
  return positions;
}

// ---------------------------------------------------------------------------
// OngoingScroll

void OngoingScroll::filter(Point<Pixels>& delta, TouchPhase phase, Instant now) {
  // The end of a stream forgets the lock and leaves this last delta as it came.
  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
    m_last_event_at.reset();
    m_axis.reset();
    return;
  }
  // An event without movement shows no direction, so it decides nothing. It does not refresh the
  // time of the last event either, so it cannot bridge a pause.
  if (delta.x == Pixels(0) && delta.y == Pixels(0)) {
    if (phase == TouchPhase::Started) {
      m_last_event_at.reset();
      m_axis.reset();
    }
    return;
  }
  const float ax = delta.x.abs().value();
  const float ay = delta.y.abs().value();

  // A clock that went backwards counts as within the pause.
  const bool paused = m_last_event_at && now - *m_last_event_at >= k_scroll_lock_pause;
  if (phase == TouchPhase::Started || !m_last_event_at || paused) {
    // A tie locks to the vertical axis. A first delta of (5, 3) locks horizontally and leaves as
    // (5, 0).
    m_axis = ax > ay ? layout::Axis::Horizontal : layout::Axis::Vertical;
    m_last_event_at = now;
    apply(delta);
    return;
  }

  m_last_event_at = now;
  // Once released, the stream stays free in both axes until a new start or a pause; the time is
  // still updated above so that the pause can be recognised.
  if (!m_axis)
    return;
  if (std::max(ax, ay) < k_scroll_lock_small_delta) {
    apply(delta);
    return;
  }
  // Locked horizontally, (5, 10) releases because 10 ≥ 1.9 × 5, while (6, 10) falls short of 11.4
  // and is still cut to (6, 0).
  const bool turned_vertical =
      m_axis == layout::Axis::Horizontal && ay > ax && ay >= k_scroll_lock_release_ratio * ax;
  const bool turned_horizontal =
      m_axis == layout::Axis::Vertical && ax > ay && ax >= k_scroll_lock_release_ratio * ay;
  if (turned_vertical || turned_horizontal) {
    // The lock is dropped, not switched to the other axis, and this delta passes with both
    // components.
    m_axis.reset();
    return;
  }
  apply(delta);
}

void OngoingScroll::apply(Point<Pixels>& delta) const {
  if (m_axis == layout::Axis::Horizontal)
    delta.y = Pixels(0);
  else if (m_axis == layout::Axis::Vertical)
    delta.x = Pixels(0);
}

// ---------------------------------------------------------------------------
// Springs

SpringPropagator SpringConfig::propagator(float dt) const {
  const bool is_spring = std::isfinite(stiffness) && stiffness > 0 && std::isfinite(mass) && mass > 0 &&
                         std::isfinite(damping);
  if (!is_spring)
    return {0, 0, 0, 0};
  const float omega0 = std::sqrt(stiffness / mass);
  const float zeta = damping / (2 * std::sqrt(stiffness * mass));

  // The band from 0.9999 to 1.0001 goes to the critical form below, because omega_d here and root
  // in the over-damped case approach zero there and both are divisors.
  if (zeta < 0.9999f) {
    const float omega_d = omega0 * std::sqrt(1 - zeta * zeta);
    const float e = std::exp(-zeta * omega0 * dt);
    const float s = std::sin(omega_d * dt);
    const float co = std::cos(omega_d * dt);
    return {e * (co + zeta * omega0 * s / omega_d), e * s / omega_d, -e * omega0 * omega0 * s / omega_d,
            e * (co - zeta * omega0 * s / omega_d)};
  }
  if (zeta > 1.0001f) {
    const float root = std::sqrt(zeta * zeta - 1);
    // Equals −omega0 × (zeta − root), since (zeta − root)(zeta + root) = 1. This form avoids
    // subtracting two nearly equal numbers when the damping is strong.
    const float r1 = -omega0 / (zeta + root);
    const float r2 = -omega0 * (zeta + root);
    const float e1 = std::exp(r1 * dt);
    const float e2 = std::exp(r2 * dt);
    return {(r1 * e2 - r2 * e1) / (r1 - r2), (e1 - e2) / (r1 - r2), r1 * r2 * (e2 - e1) / (r1 - r2),
            (r1 * e1 - r2 * e2) / (r1 - r2)};
  }
  const float e = std::exp(-omega0 * dt);
  return {e * (1 + omega0 * dt), e * dt, -e * omega0 * omega0 * dt, e * (1 - omega0 * dt)};
}

void SpringMotion::advance(const SpringConfig& config, float target, float dt) {
  const SpringPropagator step = config.propagator(dt);
  // The displacement is taken before value changes, because the velocity row needs the old one
  // too. With the all-zero step, value becomes target and velocity 0.
  const float x = value - target;
  value = target + step.a * x + step.b * velocity;
  velocity = step.c * x + step.d * velocity;
}

bool SpringMotion::settle(const SpringConfig& config, float target, float rest_threshold) {
  if (!std::isfinite(rest_threshold) || rest_threshold < 0)
    return false;
  const float natural_frequency = std::sqrt(config.stiffness / config.mass);
  // A motion with no velocity is slow enough whatever the frequency (0 × ∞
  // would otherwise be a NaN for a massless spring and keep it moving).
  const bool slow = velocity == 0 || std::abs(velocity) <= rest_threshold * natural_frequency;
  // The negated comparison keeps a NaN value from counting as close. With stiffness 100, mass 1
  // and a threshold of 0.01, the motion rests within 0.01 of the target at a speed of at most 0.01
  // × 10 = 0.1.
  if (!(std::abs(value - target) <= rest_threshold) || !slow)
    return false;
  value = target;
  velocity = 0;
  return true;
}

}  // namespace fendrel

// Touch gestures: turns the raw touch points of one finger into what the
// rest of the framework already understands. A tap becomes a left-button
// press and release with a click count, finger motion beyond a small slop
// becomes pixel scroll events locked to one axis, a quick release keeps
// scrolling as a fling that slows down frame by frame, and an element may
// claim a touch as a drag or a long press. One finger is followed at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

#include "fendrel/executor/instant.h"
#include "fendrel/gestures/physics.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/platform/input_event.h"

namespace fendrel {

// Plain value.
struct TouchGestureConfig {
  // A tap this soon after the previous one, and this close to it, continues
  // its click count.
  Duration multi_tap_interval = std::chrono::milliseconds(400);
  float multi_tap_slop = 16.0f;
  Duration long_press_delay = std::chrono::milliseconds(500);
  // How far a finger may wander from where it went down and still tap.
  float touch_slop = 8.0f;
  // The least release speed, in pixels per second, that flings.
  float min_fling_velocity = 50.0f;
  ScrollPhysics scroll_physics{ScrollPhysics::ExponentialDecay{0.998f}};
};

// A finger down that has not moved beyond the slop. The window sets the two
// flags when it offers the touch as a drag and when it fires the long press.
struct TouchPressed {
  VelocityTracker tracker;
  std::uint64_t id = 0;
  Point<Pixels> start;
  Point<Pixels> last;
  Point<Pixels> anchor;
  Point<Pixels> direction;
  Instant deadline;
  bool long_press_fired = false;
  bool drag_offered = false;
};

// A finger that moves content along one axis.
struct TouchScrolling {
  VelocityTracker tracker;
  std::uint64_t id = 0;
  Point<Pixels> start;
  Point<Pixels> last;
  // How far scroll amounts have been reported.
  Point<Pixels> anchor;
  // The finger's last non-zero step along the locked axis.
  Point<Pixels> direction;
  bool horizontal = false;
};

// A touch that an element claimed.
struct TouchClaimed {
  VelocityTracker tracker;
  std::uint64_t id = 0;
  Point<Pixels> origin;
  Point<Pixels> last;
};
struct TouchLongPressing : TouchClaimed {};
struct TouchDragging : TouchClaimed {};

using TouchGestureState = std::variant<std::monostate, TouchPressed, TouchScrolling, TouchLongPressing, TouchDragging>;

// A fling in progress. Plain value.
struct TouchMomentum {
  Instant start;
  Duration duration{};
  // Where the flinging touch went down: the position of every step.
  Point<Pixels> position;
  // Unit vector along the locked axis.
  Point<float> direction;
  // Pixels per second, after clamping.
  float speed = 0;
  // Distance already delivered.
  float consumed = 0;
  bool horizontal = false;
};

// A left-button press and release at the tap's position.
struct TouchTap {
  MouseDownEvent down;
  MouseUpEvent up;

  friend bool operator==(const TouchTap&, const TouchTap&) = default;
};

// What the window dispatches for a touch. Plain value.
using RecognizedTouchGesture = std::variant<ScrollWheelEvent, TouchTap, TouchDragEvent, LongPressEvent>;

// At most two gestures come out of one touch event, held in place.
class RecognizedTouchGestures {
 public:
  void push_back(RecognizedTouchGesture gesture) {
    if (m_size < m_items.size())
      m_items[m_size++] = std::move(gesture);
  }
  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  const RecognizedTouchGesture& operator[](std::size_t i) const { return m_items[i]; }
  const RecognizedTouchGesture* begin() const { return m_items.data(); }
  const RecognizedTouchGesture* end() const { return m_items.data() + m_size; }

 private:
  std::array<RecognizedTouchGesture, 2> m_items{};
  std::size_t m_size = 0;
};

// Threading: main-thread-only; one per window.
class TouchGestureRecognizer {
 public:
  explicit TouchGestureRecognizer(TouchGestureConfig config = {}) : m_config(config) {}

  // Feeds one touch event seen at `now`; returns what it completes, in the
  // order in which they must be dispatched. Events of another finger than
  // the tracked one are ignored, except that a finger going down stops a
  // running fling.
  RecognizedTouchGestures handle_event(const TouchEvent& event, Instant now);
  // The fling's step since the last tick; none without a fling. The last
  // step of a fling has the Ended phase.
  std::optional<ScrollWheelEvent> tick_momentum(Instant now);

  // An element claimed the offered drag (the press becomes a drag) or the
  // fired long press; each applies only while the press waits for it.
  void claim_drag();
  void claim_long_press();

  const TouchGestureState& state() const { return m_state; }
  // The press in progress, if the state is one.
  TouchPressed* pressed() { return std::get_if<TouchPressed>(&m_state); }
  const TouchPressed* pressed() const { return std::get_if<TouchPressed>(&m_state); }
  const std::optional<TouchMomentum>& momentum() const { return m_momentum; }
  const TouchGestureConfig& config() const { return m_config; }

 private:
  struct LastTap {
    Point<Pixels> position;
    std::size_t count = 0;
    Instant at;
  };

  void started(const TouchEvent& event, Instant now, RecognizedTouchGestures& out);
  void moved(const TouchEvent& event, Instant now, RecognizedTouchGestures& out);
  void ended(const TouchEvent& event, Instant now, RecognizedTouchGestures& out);
  void cancelled(const TouchEvent& event, RecognizedTouchGestures& out);
  std::optional<std::uint64_t> tracked_id() const;

  TouchGestureConfig m_config;
  TouchGestureState m_state;
  std::optional<TouchMomentum> m_momentum;
  std::optional<LastTap> m_last_tap;
};

}  // namespace fendrel

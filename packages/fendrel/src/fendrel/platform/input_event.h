// Input event records: every input that a platform window delivers reaches a
// window as one `PlatformInput`: keys, modifier changes, mouse buttons,
// motion and pressure, scrolling, pinches, file drops from other programs,
// touch points and the gestures a platform may already have recognised.
// Positions are window coordinates in logical pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/platform/clipboard.h"
#include "fendrel/platform/keystroke.h"

namespace fendrel {

// ---------------------------------------------------------------------------
// Shared value types

// Caps lock is on. Plain value.
struct Capslock {
  bool on = false;

  friend constexpr bool operator==(Capslock, Capslock) = default;
};

// A pointer button. `NavigateBack` and `NavigateForward` are the navigation
// buttons (side and extra buttons of a mouse). Plain value.
enum class MouseButton : std::uint8_t { Left, Right, Middle, NavigateBack, NavigateForward };

// The Linux input event codes of pointer buttons.
inline constexpr std::uint32_t k_evdev_button_left = 0x110;
inline constexpr std::uint32_t k_evdev_button_right = 0x111;
inline constexpr std::uint32_t k_evdev_button_middle = 0x112;
inline constexpr std::uint32_t k_evdev_button_side = 0x113;
inline constexpr std::uint32_t k_evdev_button_extra = 0x114;
inline constexpr std::uint32_t k_evdev_button_forward = 0x115;
inline constexpr std::uint32_t k_evdev_button_back = 0x116;

// The button that a Linux pointer reports by its evdev code; none for codes
// that name no button we know (the shell ignores those presses).
std::optional<MouseButton> mouse_button_from_evdev(std::uint32_t code);

// The phase of a touch point, a scroll sequence, a pinch or a gesture. Plain value.
enum class TouchPhase : std::uint8_t { Started, Moved, Ended, Cancelled };

// The pressure stages a platform reports. Plain value.
enum class PressureStage : std::uint8_t { Zero, Normal, Force };

// A scroll amount in logical pixels (touch scrolling always reports these) or
// in lines of text, which listeners convert with their line height. Signs are
// the platform's. Plain value.
class ScrollDelta {
 public:
  enum class Kind : std::uint8_t { Pixels, Lines };

  constexpr ScrollDelta() = default;
  static constexpr ScrollDelta pixels(Point<Pixels> delta) { return ScrollDelta(Kind::Pixels, delta, {}); }
  static constexpr ScrollDelta lines(Point<float> delta) { return ScrollDelta(Kind::Lines, {}, delta); }

  constexpr Kind kind() const { return m_kind; }
  constexpr bool is_pixels() const { return m_kind == Kind::Pixels; }
  // Meaningful for a `Pixels` delta only.
  constexpr Point<Pixels> pixel_delta() const { return m_pixels; }
  // Meaningful for a `Lines` delta only.
  constexpr Point<float> line_delta() const { return m_lines; }

  friend constexpr bool operator==(const ScrollDelta&, const ScrollDelta&) = default;

 private:
  constexpr ScrollDelta(Kind kind, Point<Pixels> pixels, Point<float> lines)
      : m_kind(kind), m_pixels(pixels), m_lines(lines) {}

  Kind m_kind = Kind::Pixels;
  Point<Pixels> m_pixels{};
  Point<float> m_lines{};
};

// ---------------------------------------------------------------------------
// Event records (plain values)

struct KeyDownEvent {
  Keystroke keystroke;
  // An automatic repeat of a key that is held.
  bool is_held = false;
  // The platform prefers that the key be handled as text.
  bool prefers_character_input = false;
  // The key is on the numeric keypad (its digits, point, operators and
  // Enter), which terminals tell from the main keys in their application
  // keypad mode.
  bool keypad = false;

  friend bool operator==(const KeyDownEvent&, const KeyDownEvent&) = default;
};

struct KeyUpEvent {
  Keystroke keystroke;

  friend bool operator==(const KeyUpEvent&, const KeyUpEvent&) = default;
};

struct ModifiersChangedEvent {
  Modifiers modifiers;
  Capslock capslock;

  friend bool operator==(const ModifiersChangedEvent&, const ModifiersChangedEvent&) = default;
};

struct MouseDownEvent {
  Point<Pixels> position;
  MouseButton button = MouseButton::Left;
  // 1 for a single click, 2 for a double click and so on.
  std::size_t click_count = 1;
  Modifiers modifiers;
  // Set on the first press the platform reports after it armed the flag.
  bool first_mouse = false;

  friend bool operator==(const MouseDownEvent&, const MouseDownEvent&) = default;
};

struct MouseUpEvent {
  Point<Pixels> position;
  MouseButton button = MouseButton::Left;
  std::size_t click_count = 1;
  Modifiers modifiers;

  friend bool operator==(const MouseUpEvent&, const MouseUpEvent&) = default;
};

struct MousePressureEvent {
  Point<Pixels> position;
  float pressure = 0;
  PressureStage stage = PressureStage::Zero;
  Modifiers modifiers;

  friend bool operator==(const MousePressureEvent&, const MousePressureEvent&) = default;
};

struct MouseMoveEvent {
  Point<Pixels> position;
  // The button held during the motion; none for a plain hover.
  std::optional<MouseButton> pressed_button;
  Modifiers modifiers;

  friend bool operator==(const MouseMoveEvent&, const MouseMoveEvent&) = default;
};

// The pointer left the window.
struct MouseExitEvent {
  Point<Pixels> position;
  std::optional<MouseButton> pressed_button;
  Modifiers modifiers;

  friend bool operator==(const MouseExitEvent&, const MouseExitEvent&) = default;
};

struct ScrollWheelEvent {
  Point<Pixels> position;
  ScrollDelta delta;
  Modifiers modifiers;
  TouchPhase touch_phase = TouchPhase::Moved;

  friend bool operator==(const ScrollWheelEvent&, const ScrollWheelEvent&) = default;
};

struct PinchEvent {
  // The last known pointer position, or the origin when none is known.
  Point<Pixels> position;
  // Change of the pinch scale since the previous pinch event (unitless); 0
  // in the `Started` and `Ended` events.
  float delta = 0;
  TouchPhase phase = TouchPhase::Started;
  Modifiers modifiers;

  friend bool operator==(const PinchEvent&, const PinchEvent&) = default;
};

struct LongPressEvent {
  // Where the touch went down.
  Point<Pixels> origin;
  Point<Pixels> position;
  TouchPhase phase = TouchPhase::Started;

  friend bool operator==(const LongPressEvent&, const LongPressEvent&) = default;
};

struct TouchDragEvent {
  Point<Pixels> origin;
  Point<Pixels> position;
  TouchPhase phase = TouchPhase::Started;

  friend bool operator==(const TouchDragEvent&, const TouchDragEvent&) = default;
};

// A drag of files from another program, or the end of a platform drag that
// this application started.
struct FileDropEvent {
  struct Entered {
    Point<Pixels> position;
    ExternalPaths paths;
    friend bool operator==(const Entered&, const Entered&) = default;
  };
  // The drag moved over the window.
  struct Pending {
    Point<Pixels> position;
    friend bool operator==(const Pending&, const Pending&) = default;
  };
  // The drop happened.
  struct Submit {
    Point<Pixels> position;
    friend bool operator==(const Submit&, const Submit&) = default;
  };
  // The drag left the window.
  struct Exited {
    friend bool operator==(const Exited&, const Exited&) = default;
  };
  struct DragEnded {
    friend bool operator==(const DragEnded&, const DragEnded&) = default;
  };

  std::variant<Entered, Pending, Submit, Exited, DragEnded> phase;

  friend bool operator==(const FileDropEvent&, const FileDropEvent&) = default;
};

struct TouchEvent {
  // Identifies one touch point across its events.
  std::uint64_t id = 0;
  Point<Pixels> position;
  // A second position the platform may supply, preferred for scroll amounts.
  std::optional<Point<Pixels>> alternate_position;
  TouchPhase phase = TouchPhase::Started;

  friend bool operator==(const TouchEvent&, const TouchEvent&) = default;
};

// ---------------------------------------------------------------------------
// PlatformInput

// The fourteen kinds, in the order of the variants.
enum class PlatformInputKind : std::uint8_t {
  KeyDown,
  KeyUp,
  ModifiersChanged,
  MouseDown,
  MouseUp,
  MousePressure,
  MouseMove,
  MouseExited,
  ScrollWheel,
  Pinch,
  LongPress,
  TouchDrag,
  FileDrop,
  Touch,
};

// One input event. Copying is deep: key names, key characters and file
// paths are duplicated, so a platform may keep a copy (the last key-down, to
// repeat it). Each record type is its own C++ type, so typed listeners pick
// events by type. Plain value.
class PlatformInput {
 public:
  using Event = std::variant<KeyDownEvent, KeyUpEvent, ModifiersChangedEvent, MouseDownEvent, MouseUpEvent,
                             MousePressureEvent, MouseMoveEvent, MouseExitEvent, ScrollWheelEvent, PinchEvent,
                             LongPressEvent, TouchDragEvent, FileDropEvent, TouchEvent>;

  template <class E>
    requires std::is_constructible_v<Event, E&&>
  PlatformInput(E&& event)  // NOLINT(google-explicit-constructor): every record is an input
      : m_event(std::forward<E>(event)) {}

  PlatformInputKind kind() const { return static_cast<PlatformInputKind>(m_event.index()); }
  const Event& event() const { return m_event; }
  Event& event() { return m_event; }

  template <class E>
  const E* get_if() const {
    return std::get_if<E>(&m_event);
  }

  // A deep copy (the same as copying).
  PlatformInput clone() const { return *this; }

  // Multiplies every window position of the event by `factor`, in place: a
  // `Lines` scroll delta, a pinch's zoom delta and key events stay as they are.
  void scale_coordinates(float factor);

  friend bool operator==(const PlatformInput&, const PlatformInput&) = default;

 private:
  Event m_event;
};

}  // namespace fendrel

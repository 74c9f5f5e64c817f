// The scrollbar's memory between frames and the arithmetic it draws and
// drags with: the fade and slide of the bars, the thumbs' thickness, where a
// pointer puts the thumb, and the throttle on notifications during a drag.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "fendrel/entity/entity_id.h"
#include "fendrel/executor/instant.h"
#include "fendrel/executor/task.h"
#include "fendrel/geometry/point.h"
#include "fendrel/util/checked_cell.h"
#include "fendrel/window/any_window_handle.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_base::scrollbar {

// One drawn bar. Plain value.
enum class BarAxis : std::uint8_t { Vertical = 0, Horizontal = 1 };

// One timed channel: `from` at `start`, `to` after `duration`. Plain value.
struct FadeChannel {
  fendrel::Instant start{};
  fendrel::Duration duration{};
  float from = 0;
  float to = 0;
};

// How far the bars are shown (`opacity`, 0 hidden) and slid into place
// (`reveal`, 0 slid out towards the outer edge). Plain value.
struct VisibilityAnimation {
  FadeChannel opacity;
  FadeChannel reveal;

  struct Sample {
    float opacity = 0;
    float reveal = 0;
    bool running = false;
  };

  // Both channels resting at `value`.
  static VisibilityAnimation resting(fendrel::Instant now, float value);
  // A rising pair eases in (linear opacity, a cubic ease-out slide); a
  // falling one accelerates away (cubic ease-in on both).
  Sample sample(fendrel::Instant now) const;
};

// A thumb's thickness on its way to the thickness of its state. Plain value.
struct ThicknessTransition {
  fendrel::Instant start{};
  fendrel::Duration duration{};
  float from = 0;
  float to = 0;
  bool started = false;

  // The thickness now, eased by the cubic ease-out, and whether it moves.
  float value(fendrel::Instant now) const;
  bool running(fendrel::Instant now) const;
  // Heads for `target` over `expand`; the first call, or no `expand`,
  // jumps there.
  void retarget(float target, fendrel::Duration expand, fendrel::Instant now);
};

// Plain value; read whole from its cell and written back whole.
struct ScrollbarStateInner {
  fendrel::Instant last_notify_at{};
  VisibilityAnimation visibility;
  bool slide_in = false;
  ThicknessTransition vertical_thickness;
  ThicknessTransition horizontal_thickness;
  std::optional<fendrel::Instant> last_activity_at;
  // Where the thumb was grabbed, from the thumb's start, per axis.
  fendrel::Point<fendrel::Pixels> drag_grab{};
  fendrel::Point<fendrel::Pixels> last_offset{};
  // Moves on at each drag start and end, so a trailing notification of an
  // earlier drag finds itself stale.
  std::uint64_t drag_generation = 0;
  bool notify_pending = false;
  bool hide_timer_pending = false;
  std::optional<BarAxis> hovered_axis;
  std::optional<BarAxis> hovered_thumb_axis;
  std::optional<BarAxis> dragging_axis;

  static ScrollbarStateInner fresh(fendrel::Instant now);

  ThicknessTransition& thickness(BarAxis axis) {
    return axis == BarAxis::Vertical ? vertical_thickness : horizontal_thickness;
  }
  // A copy with `hovered_thumb_axis` replaced; a thumb hover over a bar that
  // shows (or is being dragged) counts as activity.
  ScrollbarStateInner with_hovered_on_thumb(std::optional<BarAxis> axis, fendrel::Instant now) const;
  // The state at a drag's start and end.
  void begin_drag(BarAxis axis, float grab, fendrel::Instant now);
  void finish_drag(fendrel::Instant now);
};

// The positions along one bar that a press or drag maps. Plain value.
struct ThumbGeometry {
  float track_start = 0;
  float inset = 0;
  float thumb_length = 0;
  // The track's length less the thumb's slot.
  float travel = 0;
  // The content's length less the viewport's.
  float max_offset = 0;

  // The offset that puts the thumb's grabbed point under `pointer`; the
  // other axis keeps `current`. Nothing moves when the thumb cannot.
  fendrel::Point<fendrel::Pixels> drag_offset(bool horizontal, fendrel::Point<fendrel::Pixels> pointer,
                                              fendrel::Point<fendrel::Pixels> grab,
                                              fendrel::Point<fendrel::Pixels> current) const;
};

// The gap between notifications during a drag at `fps` frames a second;
// none at 0, which would otherwise hold every move back for ever.
fendrel::Duration drag_interval(std::uint64_t fps);

// A view that a delayed task notifies, reached through its window.
struct NotifyTarget {
  fendrel::EntityId view;
  fendrel::AnyWindowHandle window;
};

// What a scrollbar's state, its listeners and its delayed tasks share. The
// tasks are kept here and reach back only weakly, so they end with the
// state: with the window or the view that drew the scrollbar.
//
// Threading: main-thread-only.
struct ScrollbarCell {
  explicit ScrollbarCell(fendrel::Instant now) : inner(ScrollbarStateInner::fresh(now)) {}

  fendrel::CheckedCell<ScrollbarStateInner> inner;
  std::optional<fendrel::Task<void>> hide_task;
  std::optional<fendrel::Task<void>> notify_task;
};

// The keyed state of one scrollbar.
//
// Threading: main-thread-only.
class ScrollbarState {
 public:
  using Cell = ScrollbarCell;

  explicit ScrollbarState(fendrel::Instant now) : m_cell(std::make_shared<Cell>(now)) {}

  const std::shared_ptr<Cell>& cell() const { return m_cell; }

  // Whole reads and writes.
  static ScrollbarStateInner read(const Cell& cell) { return *cell.inner.borrow(); }
  static void write(const Cell& cell, const ScrollbarStateInner& inner) { *cell.inner.borrow_mut() = inner; }

  // Notifies the view at once when `interval` has passed since the last
  // notification, else once more when it has (unless one is already
  // waiting, or the drag has ended or restarted by then).
  static void notify_drag(const std::shared_ptr<Cell>& cell, fendrel::Instant now, fendrel::Duration interval,
                          NotifyTarget target, fendrel::App& app);
  // Once `delay` has passed, clears the pending hide timer and notifies the
  // view, which then starts the fade-out.
  static void schedule_hide(const std::shared_ptr<Cell>& cell, fendrel::Duration delay, NotifyTarget target,
                            fendrel::App& app);

 private:
  std::shared_ptr<Cell> m_cell;
};

}  // namespace fendrel_base::scrollbar

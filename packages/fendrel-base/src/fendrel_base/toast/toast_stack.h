// The stack of the toasts pinned to one corner or edge of a window. At rest
// it is a fan: the newest toast in front and up to two older ones peeking out
// behind it, each a step further out and a little narrower; while the
// pointer is over it or the focus is inside it, it spreads into a list with
// gaps. Heights and the width are measured in one frame and used in the
// next, and every position, width and opacity follows a spring, so the stack
// moves smoothly between the two layouts and as toasts come and go.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "fendrel/element/any_element.h"
#include "fendrel/elements/anchored.h"
#include "fendrel/elements/div.h"
#include "fendrel/executor/instant.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"
#include "fendrel/util/checked_cell.h"
#include "fendrel/window/element_id.h"
#include "fendrel/window/focus.h"

namespace fendrel_base::toast {

// What a stack keeps from frame to frame: the measured height of each toast
// by its key, the stack's measured width, and whether the pointer is over
// it and the focus inside it. The stack writes all four while it is drawn;
// its owner reads `hovered` and `focused` between frames (to hold the
// toasts' countdown). Copies share the four cells, so the owner keeps one
// and hands a copy to the stack every frame.
//
// Threading: main-thread-only.
class ToastStackState {
 public:
  // No measurements, width 0, neither hovered nor focused.
  ToastStackState();

  bool hovered() const { return *m_hovered->borrow(); }
  bool focused() const { return *m_focused->borrow(); }
  fendrel::Pixels width() const { return *m_width->borrow(); }
  // The height last measured for the toast under `key`, if any.
  std::optional<fendrel::Pixels> measured_height(const fendrel::ElementId& key) const;
  std::size_t measured_count() const { return m_heights->borrow()->size(); }

  // Each returns whether the value changed.
  bool set_hovered(bool hovered) { return replace(*m_hovered, hovered); }
  bool set_focused(bool focused) { return replace(*m_focused, focused); }
  bool set_width(fendrel::Pixels width) { return replace(*m_width, width); }
  bool set_measured_height(const fendrel::ElementId& key, fendrel::Pixels height);
  // Drops every measurement whose key is not in `keys`.
  void retain_measurements(std::span<const fendrel::ElementId> keys);

 private:
  template <class T>
  static bool replace(const fendrel::CheckedCell<T>& cell, T value) {
    auto slot = cell.borrow_mut();
    if (*slot == value)
      return false;
    *slot = value;
    return true;
  }

  std::shared_ptr<fendrel::CheckedCell<std::unordered_map<fendrel::ElementId, fendrel::Pixels>>> m_heights;
  std::shared_ptr<fendrel::CheckedCell<fendrel::Pixels>> m_width;
  std::shared_ptr<fendrel::CheckedCell<bool>> m_hovered;
  std::shared_ptr<fendrel::CheckedCell<bool>> m_focused;
};

enum class ToastStackLayout : std::uint8_t { Collapsed, Expanded };

// The stack's settings that shape its geometry. Plain value.
struct ToastStackMetrics {
  // How many toasts show while collapsed; below 1 counts as 1.
  int max_visible = 3;
  // How far each older toast peeks out behind the next newer one.
  fendrel::Pixels collapsed_step = fendrel::Pixels(14);
  // The gap between toasts while expanded.
  fendrel::Pixels expanded_gap = fendrel::Pixels(14);
  // The fraction of the width by which each older level is narrower.
  float scale_step = 0.05f;
};

// Where one toast goes in one layout: its top from the stack's top, the
// inset on each side, and its opacity. Plain value.
struct ToastTarget {
  fendrel::Pixels offset;
  fendrel::Pixels inset;
  float opacity = 1;

  friend bool operator==(const ToastTarget&, const ToastTarget&) = default;
};

// The stack's geometry for the measured heights, in both layouts. Plain
// value.
struct ToastStackGeometry {
  fendrel::Pixels expanded_height;
  fendrel::Pixels collapsed_height;
  // One per toast, oldest first.
  std::vector<ToastTarget> expanded;
  std::vector<ToastTarget> collapsed;

  fendrel::Pixels height(ToastStackLayout layout) const {
    return layout == ToastStackLayout::Expanded ? expanded_height : collapsed_height;
  }
  const ToastTarget& target(std::size_t index, ToastStackLayout layout) const {
    return layout == ToastStackLayout::Expanded ? expanded[index] : collapsed[index];
  }
};

// Whether the stack grows upward from the bottom: the anchors on the bottom
// edge put the newest toast at the bottom.
bool toast_anchor_at_bottom(fendrel::AnchorCorner anchor);

// The geometry of toasts of `heights` (oldest first) in a stack `width`
// wide. Collapsed, the newest sits at the stack's edge, each older one a
// step further in, narrowed by one more level (levels capped at
// max_visible − 1), and those beyond max_visible are transparent. Expanded,
// they follow each other with the gap at full width. No toasts give height
// 0 in both layouts.
ToastStackGeometry toast_stack_geometry(std::span<const fendrel::Pixels> heights, fendrel::Pixels width,
                                        fendrel::AnchorCorner anchor, const ToastStackMetrics& metrics);

// A component: built by its owner every frame, consumed by its render.
// Threading: main-thread-only.
class ToastStack : public fendrel::Styled<ToastStack> {
 public:
  // No items, the top right anchor, 400 ms springs, no focus handle and the
  // default metrics.
  ToastStack(fendrel::ElementId id, ToastStackState state);
  ToastStack(ToastStack&&) noexcept = default;
  // Owners write `stack = auto(std::move(stack)).item(…)`; assigning a stack to
  // itself keeps it whole.
  ToastStack& operator=(ToastStack&& other) noexcept;

  // Appends a toast, the newest so far, under a name made of `key`. The
  // springs and measurements are kept by key, so keys should differ from the
  // other stacks' keys; within a stack, a key given again replaces the
  // earlier toast (the newer one is drawn, in the newer place).
  template <class T>
  ToastStack&& item(fendrel::SharedString key, T&& element) && {
    m_items.emplace_back(fendrel::ElementId::name(std::move(key)), fendrel::into_any_element(std::forward<T>(element)));
    return std::move(*this);
  }
  // Focus inside the handle's element keeps the stack expanded; replaces an
  // earlier handle.
  ToastStack&& focus_handle(fendrel::FocusHandle handle) && {
    m_focus_handle = std::move(handle);
    return std::move(*this);
  }
  ToastStack&& anchor(fendrel::AnchorCorner anchor) && {
    m_anchor = anchor;
    return std::move(*this);
  }
  // The period of every spring of the stack; zero moves at once.
  ToastStack&& motion_duration(fendrel::Duration duration) && {
    m_motion_duration = duration;
    return std::move(*this);
  }
  ToastStack&& max_visible(int count) && {
    m_metrics.max_visible = count;
    return std::move(*this);
  }
  ToastStack&& collapsed_step(fendrel::Pixels step) && {
    m_metrics.collapsed_step = step;
    return std::move(*this);
  }
  ToastStack&& expanded_gap(fendrel::Pixels gap) && {
    m_metrics.expanded_gap = gap;
    return std::move(*this);
  }
  ToastStack&& scale_step(float step) && {
    m_metrics.scale_step = step;
    return std::move(*this);
  }

  // The owner's styling, refined onto the container last.
  fendrel::StyleRefinement& style() { return m_style; }

  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::ElementId m_id;
  ToastStackState m_state;
  fendrel::StyleRefinement m_style;
  std::vector<std::pair<fendrel::ElementId, fendrel::AnyElement>> m_items;
  std::optional<fendrel::FocusHandle> m_focus_handle;
  fendrel::Duration m_motion_duration = std::chrono::milliseconds(400);
  ToastStackMetrics m_metrics;
  fendrel::AnchorCorner m_anchor = fendrel::AnchorCorner::TopRight;
};

inline ToastStack toast_stack(fendrel::ElementId id, ToastStackState state) {
  return ToastStack(std::move(id), std::move(state));
}

}  // namespace fendrel_base::toast

// Overlays: `Anchored` places its children at an anchor point and keeps them
// inside the window (moving or flipping them); `Deferred` takes its child out
// of the drawing order so that the window draws it above the main tree.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "fendrel/element/element.h"
#include "fendrel/geometry/edges.h"

namespace fendrel {

// Which point of the overlay's box sits on the anchor point (the window
// shell's layer-shell edges are another `Anchor`).
enum class AnchorCorner : std::uint8_t {
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight,
  TopCenter,
  BottomCenter,
  LeftCenter,
  RightCenter,
};

// How an overlay that would leave the window comes back in. Plain value.
struct AnchoredFitMode {
  enum class Kind : std::uint8_t { SnapToWindow, SnapToWindowWithMargin, SwitchAnchor };
  Kind kind = Kind::SwitchAnchor;
  Edges<Pixels> margins{};

  static AnchoredFitMode snap_to_window() { return {Kind::SnapToWindow, {}}; }
  static AnchoredFitMode snap_to_window_with_margin(Edges<Pixels> margins) {
    return {Kind::SnapToWindowWithMargin, margins};
  }
  static AnchoredFitMode switch_anchor() { return {Kind::SwitchAnchor, {}}; }
};

enum class AnchoredPositionMode : std::uint8_t { Window, Local };

struct AnchoredState {
  std::vector<LayoutId> child_layout_ids;
};

// Threading: main-thread-only, like every element.
class Anchored : public ParentElement<Anchored> {
 public:
  using RequestLayoutState = AnchoredState;
  using PrepaintState = NoState;

  Anchored() = default;
  Anchored(Anchored&&) noexcept = default;
  Anchored& operator=(Anchored&&) noexcept = default;

  void push_child(AnyElement child) { m_children.push_back(std::move(child)); }

  Anchored&& anchor(AnchorCorner anchor) && {
    m_anchor = anchor;
    return std::move(*this);
  }
  Anchored&& position(Point<Pixels> position) && {
    m_position = position;
    return std::move(*this);
  }
  Anchored&& offset(Point<Pixels> offset) && {
    m_offset = offset;
    return std::move(*this);
  }
  Anchored&& position_mode(AnchoredPositionMode mode) && {
    m_position_mode = mode;
    return std::move(*this);
  }
  Anchored&& fit_mode(AnchoredFitMode mode) && {
    m_fit_mode = mode;
    return std::move(*this);
  }
  Anchored&& snap_to_window() && { return std::move(*this).fit_mode(AnchoredFitMode::snap_to_window()); }
  Anchored&& snap_to_window_with_margin(Edges<Pixels> margins) && {
    return std::move(*this).fit_mode(AnchoredFitMode::snap_to_window_with_margin(margins));
  }

  std::optional<ElementId> id() const { return std::nullopt; }
  std::pair<LayoutId, AnchoredState> request_layout(const std::optional<GlobalElementId>&, Window& window, App& app);
  NoState prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds, AnchoredState& state,
                   Window& window, App& app);
  void paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, AnchoredState&, NoState&, Window& window,
             App& app);

 private:
  std::vector<AnyElement> m_children;
  AnchorCorner m_anchor = AnchorCorner::TopLeft;
  AnchoredFitMode m_fit_mode;
  std::optional<Point<Pixels>> m_position;
  AnchoredPositionMode m_position_mode = AnchoredPositionMode::Window;
  std::optional<Point<Pixels>> m_offset;
};

inline Anchored anchored() { return Anchored(); }

// Threading: main-thread-only.
class Deferred {
 public:
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;

  explicit Deferred(AnyElement child) : m_child(std::move(child)) {}
  Deferred(Deferred&&) noexcept = default;
  Deferred& operator=(Deferred&&) noexcept = default;

  // Lower priorities are drawn first.
  Deferred&& with_priority(std::uint32_t priority) && {
    m_priority = priority;
    return std::move(*this);
  }

  std::optional<ElementId> id() const { return std::nullopt; }
  std::pair<LayoutId, NoState> request_layout(const std::optional<GlobalElementId>&, Window& window, App& app);
  NoState prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, Window& window, App& app);
  void paint(const std::optional<GlobalElementId>&, Bounds<Pixels>, NoState&, NoState&, Window&, App&) {}

 private:
  std::optional<AnyElement> m_child;
  std::uint32_t m_priority = 0;
};

template <class T>
Deferred deferred(T&& child) {
  return Deferred(into_any_element(std::forward<T>(child)));
}

}  // namespace fendrel

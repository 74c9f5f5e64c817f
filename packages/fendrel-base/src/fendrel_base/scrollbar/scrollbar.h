// The overlay scrollbar: laid over a scrolled area (absolutely placed,
// filling its parent), it draws one bar per axis whose content overflows,
// fades the bars in while scrolling or under the pointer and out again after
// the theme's hide delay, thickens a thumb under the pointer or in a drag,
// and moves the scroll source when a thumb is dragged (mouse or touch) or
// the track is clicked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <source_location>
#include <span>
#include <utility>

#include "fendrel/color/background.h"
#include "fendrel/element/element.h"
#include "fendrel/window/hitbox.h"
#include "fendrel_base/scrollbar/scrollbar_handle.h"
#include "fendrel_base/scrollbar/scrollbar_state.h"
#include "fendrel_base/theme/theme.h"

namespace fendrel_base::scrollbar {

using theme::ScrollbarShowMode;
using theme::ScrollbarThumbStyle;
using theme::ScrollbarTrackStyle;

enum class ScrollbarAxis : std::uint8_t { Vertical = 0, Horizontal = 1, Both = 2 };

// A thumb style with every field known. Plain value.
struct ResolvedThumbStyle {
  float thickness = 0;
  float margin = 0;
  float radius = 0;
  float min_length = 0;
  fendrel::Background fill;
};

// The look of a bar in one state. Plain value.
struct BarLook {
  fendrel::Hsla track_background;
  fendrel::Hsla track_border;
  ResolvedThumbStyle thumb;
};

// One drawn bar, as prepaint found it. Plain value.
struct AxisPrepaintState {
  fendrel::Background thumb_fill;
  fendrel::Hitbox track_hitbox;
  fendrel::Bounds<fendrel::Pixels> track;
  fendrel::Hsla track_background;
  // Resolved and kept, though no border is drawn.
  fendrel::Hsla track_border;
  fendrel::Bounds<fendrel::Pixels> thumb_hit;
  fendrel::Bounds<fendrel::Pixels> thumb;
  float thumb_radius = 0;
  ThumbGeometry click_geometry;
  ThumbGeometry drag_geometry;
  float slide_distance = 0;
  float opacity = 0;
  float reveal = 0;
  BarAxis axis = BarAxis::Vertical;
  bool visible = false;
};

struct ScrollbarPrepaintState {
  // Horizontal first when both are drawn; kept inline, as a frame makes one
  // of these per scrollbar.
  std::array<AxisPrepaintState, 2> bar_slots{};
  std::size_t bar_count = 0;
  std::span<const AxisPrepaintState> bars() const { return {bar_slots.data(), bar_count}; }
  std::optional<fendrel::Hitbox> hitbox;
  std::shared_ptr<ScrollbarState::Cell> state;
  ScrollbarShowMode mode = ScrollbarShowMode::WhileScrolling;
  bool rounded = true;
};

// Threading: main-thread-only; built by a view's render, consumed by the
// frame's phases.
class Scrollbar {
 public:
  using RequestLayoutState = fendrel::NoState;
  using PrepaintState = ScrollbarPrepaintState;

  // The id comes from the calling line, so each call site keeps its own
  // state; replace it where one line makes several scrollbars.
  template <ScrollbarSource S>
  explicit Scrollbar(S source, std::source_location location = std::source_location::current())
      : m_id(fendrel::ElementId::code_location(location)), m_handle(scrollbar_handle(std::move(source))) {}
  Scrollbar(Scrollbar&&) noexcept = default;
  Scrollbar& operator=(Scrollbar&&) noexcept = default;

  Scrollbar&& id(fendrel::ElementId id) && { return set(m_id, std::move(id)); }
  Scrollbar&& axis(ScrollbarAxis axis) && { return set(m_axis, axis); }
  Scrollbar&& show(ScrollbarShowMode mode) && { return set(m_show, mode); }
  Scrollbar&& drag_fps(std::uint64_t fps) && { return set(m_drag_fps, fps); }
  Scrollbar&& content_size_override(fendrel::Size<fendrel::Pixels> size) && { return set(m_content_size_override, size); }
  Scrollbar&& bounds_override(fendrel::Bounds<fendrel::Pixels> bounds) && { return set(m_bounds_override, bounds); }
  Scrollbar&& use_layout_bounds(bool use) && { return set(m_use_layout_bounds, use); }
  Scrollbar&& track_idle(ScrollbarTrackStyle style) && { return set(m_track_idle, style); }
  Scrollbar&& track_hover(ScrollbarTrackStyle style) && { return set(m_track_hover, style); }
  Scrollbar&& track_active(ScrollbarTrackStyle style) && { return set(m_track_active, style); }
  Scrollbar&& thumb_idle(ScrollbarThumbStyle style) && { return set(m_thumb_idle, style); }
  Scrollbar&& thumb_hover(ScrollbarThumbStyle style) && { return set(m_thumb_hover, style); }
  Scrollbar&& thumb_active(ScrollbarThumbStyle style) && { return set(m_thumb_active, style); }

  // Each field on its own: the scrollbar's state style, its idle style, the
  // theme's state style, the theme's idle style, then `defaults`.
  static ResolvedThumbStyle resolve_thumb(const ScrollbarThumbStyle& state, const ScrollbarThumbStyle& idle,
                                          const ScrollbarThumbStyle& theme_state,
                                          const ScrollbarThumbStyle& theme_idle, const ResolvedThumbStyle& defaults);
  // The look of a dragged bar under `theme`.
  BarLook style_for_active(const theme::Theme& theme) const;

  // Element operations.
  std::optional<fendrel::ElementId> id() const { return m_id; }
  std::pair<fendrel::LayoutId, fendrel::NoState> request_layout(const std::optional<fendrel::GlobalElementId>&,
                                                                fendrel::Window& window, fendrel::App& app);
  ScrollbarPrepaintState prepaint(const std::optional<fendrel::GlobalElementId>&, fendrel::Bounds<fendrel::Pixels> bounds,
                                  fendrel::NoState&, fendrel::Window& window, fendrel::App& app);
  void paint(const std::optional<fendrel::GlobalElementId>&, fendrel::Bounds<fendrel::Pixels> bounds, fendrel::NoState&,
             ScrollbarPrepaintState& state, fendrel::Window& window, fendrel::App& app);

 private:
  enum class BarState : std::uint8_t { Idle, Hovered, ThumbHovered, Dragged };

  template <class T, class V>
  Scrollbar&& set(T& field, V&& value) {
    field = std::forward<V>(value);
    return std::move(*this);
  }
  BarLook look(BarState state, const theme::Theme& theme) const;

  fendrel::ElementId m_id;
  SharedScrollbarHandle m_handle;
  ScrollbarTrackStyle m_track_idle;
  ScrollbarTrackStyle m_track_hover;
  ScrollbarTrackStyle m_track_active;
  ScrollbarThumbStyle m_thumb_idle;
  ScrollbarThumbStyle m_thumb_hover;
  ScrollbarThumbStyle m_thumb_active;
  std::uint64_t m_drag_fps = 120;
  std::optional<fendrel::Size<fendrel::Pixels>> m_content_size_override;
  std::optional<fendrel::Bounds<fendrel::Pixels>> m_bounds_override;
  bool m_use_layout_bounds = false;
  ScrollbarAxis m_axis = ScrollbarAxis::Both;
  std::optional<ScrollbarShowMode> m_show;
};

}  // namespace fendrel_base::scrollbar

// The canvas: a styled leaf box whose view draws into the frame itself, or
// learns where the box ended up. A prepaint closure gets the bounds and
// returns a value; a paint closure gets the bounds and that value, and draws
// above the box's background and below its border.
#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "fendrel/element/element.h"
#include "fendrel/element/style_paint.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"

namespace fendrel {

namespace detail {
// The prepaint value of a canvas whose prepaint closure returns nothing.
template <class T>
using CanvasValue = std::conditional_t<std::is_void_v<T>, NoState, T>;
}  // namespace detail

// Threading: main-thread-only; lives for one frame, and each closure runs at
// most once.
template <class T>
class Canvas : public Styled<Canvas<T>> {
 public:
  using Value = detail::CanvasValue<T>;
  using RequestLayoutState = Style;
  using PrepaintState = std::optional<Value>;
  using Prepaint = std::move_only_function<T(Bounds<Pixels>, Window&, App&)>;
  using Paint = std::move_only_function<void(Bounds<Pixels>, Value&, Window&, App&)>;

  Canvas(Prepaint prepaint, Paint paint) : m_prepaint(std::move(prepaint)), m_paint(std::move(paint)) {}
  Canvas(Canvas&&) noexcept = default;
  Canvas& operator=(Canvas&&) noexcept = default;

  StyleRefinement& style() { return m_base_style; }

  std::optional<ElementId> id() const { return std::nullopt; }

  std::pair<LayoutId, Style> request_layout(const std::optional<GlobalElementId>&, Window& window, App& app) {
    Style style;
    style.refine(m_base_style);
    const LayoutId id = window.request_layout(style, {}, app);
    return {id, std::move(style)};
  }

  PrepaintState prepaint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds, Style&, Window& window,
                         App& app) {
    Prepaint prepaint = std::exchange(m_prepaint, nullptr);
    if (!prepaint)
      return std::nullopt;
    if constexpr (std::is_void_v<T>) {
      prepaint(bounds, window, app);
      return NoState{};
    } else {
      return prepaint(bounds, window, app);
    }
  }

  void paint(const std::optional<GlobalElementId>&, Bounds<Pixels> bounds, Style& style, PrepaintState& value,
             Window& window, App& app) {
    Paint paint = std::exchange(m_paint, nullptr);
    paint_style(style, bounds, window, app, [&](Window& window, App& app) {
      if (paint && value)
        paint(bounds, *value, window, app);
    });
  }

 private:
  StyleRefinement m_base_style;
  Prepaint m_prepaint;
  Paint m_paint;
};

// A canvas over `prepaint(bounds, window, app)` and `paint(bounds, value,
// window, app)`, where value is what prepaint returned (`NoState` when it
// returns nothing).
template <class PrepaintFn, class PaintFn>
auto canvas(PrepaintFn prepaint, PaintFn paint) {
  using T = std::invoke_result_t<PrepaintFn&, Bounds<Pixels>, Window&, App&>;
  return Canvas<T>(typename Canvas<T>::Prepaint(std::move(prepaint)), typename Canvas<T>::Paint(std::move(paint)));
}

}  // namespace fendrel

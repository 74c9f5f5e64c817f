// The title bar a window draws in place of the window manager's: a strip
// across the top that holds the application's tabs or title, moves the
// window when dragged, maximises or restores it on a double click, opens the
// window menu on a right click, and ends with the window controls. While the
// bar draws, the window state learns where it ends, so that dialogs leave
// presses above that line to the bar.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "fendrel/color/hsla.h"
#include "fendrel/element/any_element.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/style/style.h"
#include "fendrel/style/styled.h"
#include "fendrel_component/title_bar/controls.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::title_bar {

// The bar's fixed look, in logical pixels.
inline constexpr float k_title_bar_height = 34;
inline constexpr float k_title_bar_left_padding = 12;
// The inner row's extra left padding in full screen, in rems.
inline constexpr float k_title_bar_fullscreen_padding = 0.75f;

// The gradient's top colour: `title_bar` and `background` mixed in RGB,
// 0.55 and 0.45, channels clamped first.
fendrel::Hsla title_bar_top_color(fendrel::Hsla title_bar, fendrel::Hsla background);

// Whether a click on the bar zooms the window: a mouse double click only,
// never a keyboard click.
bool title_bar_zooms(const fendrel::ClickEvent& event);

// The drag state of one title bar, kept in the window's keyed state. Never
// notified: changing it redraws nothing. Threading: main-thread-only.
struct TitleBarState {
  // Between a left press on the bar and the first move that turns the press
  // into a window move.
  bool should_move = false;
};

// The title bar component. Plain value, consumed by `render`.
class TitleBar : public fendrel::Styled<TitleBar> {
 public:
  TitleBar() = default;

  TitleBar&& child(fendrel::AnyElement element) && {
    m_children.push_back(std::move(element));
    return std::move(*this);
  }
  template <class E>
  TitleBar&& child(E element) && {
    return std::move(*this).child(fendrel::into_any_element(std::move(element)));
  }
  TitleBar&& extend(std::vector<fendrel::AnyElement> elements) && {
    for (fendrel::AnyElement& element : elements)
      m_children.push_back(std::move(element));
    return std::move(*this);
  }
  // Runs in place of removing the window when its close control is
  // clicked; replaces an earlier one.
  template <class F>
  TitleBar&& on_close_window(F&& f) && {
    m_on_close = std::make_shared<const std::function<void(const fendrel::ClickEvent&, fendrel::Window&, fendrel::App&)>>(
        std::forward<F>(f));
    return std::move(*this);
  }

  fendrel::StyleRefinement& style() { return m_style; }
  const CloseWindowCallback& close_callback() const { return m_on_close; }

  fendrel::AnyElement render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  fendrel::StyleRefinement m_style;
  std::vector<fendrel::AnyElement> m_children;
  CloseWindowCallback m_on_close;
};

}  // namespace fendrel_component::title_bar

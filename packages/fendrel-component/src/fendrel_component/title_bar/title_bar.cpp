// The title bar: its look from the theme, the drag that becomes a window
// move, the double click that zooms, the window menu, and the line below it
// that the window state keeps for the dialogs.
#include "fendrel_component/title_bar/title_bar.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/element_ext/element_ext.h"
#include "fendrel_component/native_menu.h"
#include "fendrel_component/root/window_state.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::title_bar {

using namespace fendrel;

namespace {

// A channel as the mix reads it: clamped to 0..1, a NaN as 0.
float title_bar_channel(float value) { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f); }

// `should_move` through a weak handle: nothing once the state is gone.
template <class F>
void title_bar_with_state(const WeakEntity<TitleBarState>& weak, App& app, F&& f) {
  if (std::optional<Entity<TitleBarState>> state = weak.upgrade())
    app.update_entity(*state, [&](TitleBarState& s, Context<TitleBarState>&) { f(s); });
}

// The window's zoom factor, 1 when it is not a usable number.
float title_bar_zoom(const Window& window) {
  const float zoom = window.zoom();
  return std::isfinite(zoom) && zoom > 0 ? zoom : 1.0f;
}

// An entry of the in-window menu that stands in for the window manager's:
// the control it acts as, in which window. Compared by the callback's
// identity.
class WindowMenuCommand final : public DataAction<WindowMenuCommand> {
 public:
  static constexpr std::string_view k_name = "title_bar::WindowMenuCommand";

  WindowMenuCommand(ControlKind kind, AnyWindowHandle window, CloseWindowCallback on_close)
      : kind(kind), window(window), on_close(std::move(on_close)) {}

  ControlKind kind;
  AnyWindowHandle window;
  CloseWindowCallback on_close;

  friend bool operator==(const WindowMenuCommand& a, const WindowMenuCommand& b) {
    return a.kind == b.kind && a.window.id == b.window.id && a.on_close == b.on_close;
  }
};

// Marks the application whose global listener runs the menu's entries.
struct TitleBarMenuListening {};

void title_bar_listen_for_menu(App& app) {
  if (app.has_global<TitleBarMenuListening>())
    return;
  app.set_global(TitleBarMenuListening{});
  app.on_action<WindowMenuCommand>([](const WindowMenuCommand& command, App& app) {
    // After the dispatch, which holds the window.
    app.defer([kind = command.kind, handle = command.window, on_close = command.on_close](App& app) {
      static_cast<void>(app.update_window(
          handle, [&](AnyView&, Window& window, App& app) { run_window_control(kind, on_close, window, app); }));
    });
  });
}

// The in-window window menu at `position` (window coordinates).
void title_bar_show_fallback_menu(Point<Pixels> position, const CloseWindowCallback& on_close, Window& window,
                                  App& app) {
  title_bar_listen_for_menu(app);
  const PlatformWindow& platform = window.platform_window();
  const fendrel::WindowControls offered = platform.window_controls();
  native_menu::NativeMenu menu;
  auto entry = [&](ControlKind kind) {
    menu = native_menu::menu_with(std::move(menu), control_label(kind), false, false, std::nullopt,
                                  std::make_unique<WindowMenuCommand>(kind, window.handle(), on_close));
  };
  if (offered.minimize)
    entry(ControlKind::Minimize);
  if (offered.maximize)
    entry(platform.is_maximized() ? ControlKind::Restore : ControlKind::Maximize);
  entry(ControlKind::Close);
  native_menu::fallback::show(std::move(menu), window, app, position);
}

}  // namespace

Hsla title_bar_top_color(Hsla title_bar, Hsla background) {
  const Rgba a = title_bar.to_rgba();
  const Rgba b = background.to_rgba();
  auto mix = [](float x, float y) { return 0.55f * title_bar_channel(x) + 0.45f * title_bar_channel(y); };
  return hsla_from_rgba(Rgba{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)});
}

bool title_bar_zooms(const ClickEvent& event) {
  const ClickEvent::Mouse* mouse = event.mouse();
  return mouse != nullptr && mouse->up.click_count == 2;
}

AnyElement TitleBar::render(Window& window, App& app) && {
  const Decorations decorations = window.window_decorations();
  PlatformWindow& platform = window.platform_window();
  const Entity<TitleBarState> state = window.use_keyed_state<TitleBarState>(
      ElementId::name(SharedString::from_static("title-bar-state")), app,
      [](Window&, Context<TitleBarState>&) { return TitleBarState{}; });
  const WeakEntity<TitleBarState> weak = state.downgrade();
  const theme::ThemeColor& colors = theme::Theme::global(app).colors;

  // The bar, its own look first, then the caller's refinement over it.
  Stateful<Div> bar = div().id(ElementId::name(SharedString::from_static("title-bar")));
  {
    StyleRefinement& s = bar.style();
    s.display = Display::Flex;
    s.flex_direction = FlexDirection::Row;
    s.align_items = AlignItems::Center;
    s.justify_content = AlignContent::SpaceBetween;
    s.size.height = Length(px(k_title_bar_height));
    s.padding.left = DefiniteLength(px(k_title_bar_left_padding));
    s.border_widths.bottom = AbsoluteLength(px(1));
    s.border_color = colors.title_bar_border;
    s.background = Fill(linear_gradient(180, linear_color_stop(title_bar_top_color(colors.title_bar_background, colors.background), 0),
                                        linear_color_stop(colors.title_bar_background, 1), ColorSpace::Srgb));
    s.refine(m_style);
  }

  std::move(bar).on_click([](const ClickEvent& event, Window& window, App&) {
    if (!title_bar_zooms(event))
      return;
    window.platform_window().zoom();
    window.refresh();
  });
  std::move(bar).on_mouse_down_out([weak](const MouseDownEvent&, Window&, App& app) {
    title_bar_with_state(weak, app, [](TitleBarState& s) { s.should_move = false; });
  });
  std::move(bar).on_mouse_down(MouseButton::Left, [weak](const MouseDownEvent&, Window&, App& app) {
    title_bar_with_state(weak, app, [](TitleBarState& s) { s.should_move = true; });
  });
  std::move(bar).on_mouse_up(MouseButton::Left, [weak](const MouseUpEvent&, Window&, App& app) {
    title_bar_with_state(weak, app, [](TitleBarState& s) { s.should_move = false; });
  });
  std::move(bar).on_mouse_move([weak](const MouseMoveEvent&, Window& window, App& app) {
    bool start = false;
    title_bar_with_state(weak, app, [&](TitleBarState& s) {
      start = s.should_move;
      s.should_move = false;
    });
    if (start)
      window.platform_window().start_window_move();
  });

  // The inner row: the window-menu layer, then the caller's children.
  Stateful<Div> row = div().id(ElementId::name(SharedString::from_static("bar")));
  {
    StyleRefinement& s = row.style();
    s.display = Display::Flex;
    s.flex_direction = FlexDirection::Row;
    s.align_items = AlignItems::Center;
    s.justify_content = AlignContent::SpaceBetween;
    s.size.height = Length(relative(1));
    s.flex_grow = 1.0f;
    s.flex_shrink = 1.0f;
    s.flex_basis = Length(relative(0));
    if (platform.is_fullscreen())
      s.padding.left = DefiniteLength(rems(k_title_bar_fullscreen_padding));
  }
  if (decorations.is_client()) {
    Div menu_layer = div();
    StyleRefinement& s = menu_layer.style();
    s.position = Position::Absolute;
    s.inset.top = Length(px(0));
    s.inset.left = Length(px(0));
    s.size.width = Length(relative(1));
    s.size.height = Length(relative(1));
    std::move(menu_layer)
        .on_mouse_down(MouseButton::Right, [on_close = m_on_close](const MouseDownEvent& event, Window& window, App& app) {
          // Without the window manager's menu, the window shows its own.
          if (!window.platform_window().window_controls().window_menu) {
            title_bar_show_fallback_menu(event.position, on_close, window, app);
            return;
          }
          const float zoom = title_bar_zoom(window);
          window.platform_window().show_window_menu(
              Point<Pixels>{px(event.position.x.value() * zoom), px(event.position.y.value() * zoom)});
        });
    row.push_child(into_any_element(std::move(menu_layer)));
  }
  for (AnyElement& child : m_children)
    row.push_child(std::move(child));
  bar.push_child(into_any_element(std::move(row)));
  bar.push_child(into_any_element(WindowControls(m_on_close)));

  // The dialogs leave presses above the bar's bottom edge to the bar.
  // The probe sees the bar inside its border, so the bottom line is added.
  float border_bottom = 0;
  if (const auto& width = bar.style().border_widths.bottom)
    border_bottom = (*width).to_pixels(window.rem_size()).value();
  bar = fendrel_base::element_ext::on_prepaint(std::move(bar), [border_bottom](Bounds<Pixels> bounds, Window& window,
                                                                                 App& app) {
    const Pixels bottom = bounds.origin.y + bounds.size.height + px(std::isfinite(border_bottom) ? border_bottom : 0.0f);
    root::WindowState::try_update(window, app, [&](root::WindowState& s, Window&, root::WindowState::Cx&) {
      s.set_title_bar_bottom(bottom);
    });
  });

  Div outer = div();
  outer.style().flex_shrink = 0.0f;
  outer.push_child(into_any_element(std::move(bar)));
  return into_any_element(std::move(outer));
}

}  // namespace fendrel_component::title_bar

// The window controls: which ones the row holds, their colours from the
// theme or the application's ink, and what a click on each does.
#include "fendrel_component/title_bar/controls.h"

#include "fendrel/app/app.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_component/theme/theme.h"

namespace fendrel_component::title_bar {

using namespace fendrel;

namespace {

// Each control is this wide and as high as its row.
constexpr float k_control_width = 34;

Stateful<Div> controls_row() {
  Stateful<Div> row = div().id(ElementId::name(SharedString::from_static("window-controls")));
  StyleRefinement& s = row.style();
  s.display = Display::Flex;
  s.flex_direction = FlexDirection::Row;
  s.align_items = AlignItems::Center;
  s.flex_shrink = 0.0f;
  s.size.height = Length(relative(1));
  return row;
}

}  // namespace

std::string_view control_id(ControlKind kind) {
  switch (kind) {
    case ControlKind::Minimize:
      return "minimize";
    case ControlKind::Restore:
      return "restore";
    case ControlKind::Maximize:
      return "maximize";
    case ControlKind::Close:
      return "close";
  }
  return "close";
}

icon::IconName control_icon(ControlKind kind) {
  switch (kind) {
    case ControlKind::Minimize:
      return icon::IconName::WindowMinimize;
    case ControlKind::Restore:
      return icon::IconName::WindowRestore;
    case ControlKind::Maximize:
      return icon::IconName::WindowMaximize;
    case ControlKind::Close:
      return icon::IconName::WindowClose;
  }
  return icon::IconName::WindowClose;
}

std::string_view control_label(ControlKind kind) {
  switch (kind) {
    case ControlKind::Minimize:
      return "Minimize";
    case ControlKind::Restore:
      return "Restore";
    case ControlKind::Maximize:
      return "Maximize";
    case ControlKind::Close:
      return "Close";
  }
  return "Close";
}

void run_window_control(ControlKind kind, const CloseWindowCallback& on_close, Window& window, App& app) {
  switch (kind) {
    case ControlKind::Minimize:
      window.platform_window().minimize();
      break;
    case ControlKind::Restore:
    case ControlKind::Maximize:
      window.platform_window().zoom();
      // The row shows the other control once the window manager answers;
      // a redraw picks the answer up even when no resize follows.
      window.refresh();
      break;
    case ControlKind::Close:
      if (on_close)
        (*on_close)(ClickEvent{ClickEvent::Keyboard{}}, window, app);
      else
        window.remove_window();
      break;
  }
}

ControlColors control_colors(ControlKind kind, const App& app) {
  const theme::ThemeColor& colors = theme::Theme::global(app).colors;
  const TitleBarInk* ink = app.has_global<TitleBarInk>() ? &app.global<TitleBarInk>() : nullptr;
  const Hsla rest = ink ? ink->foreground : colors.foreground;
  if (kind == ControlKind::Close)
    return {rest, colors.danger_foreground, colors.danger_background, colors.danger_active_background};
  if (ink)
    return {rest, ink->foreground, ink->hover_background, ink->active_background};
  return {rest, colors.secondary_foreground, colors.secondary_hover_background, colors.secondary_active_background};
}

// A control's hovered or pressed look, applied out of line (see its
// callers).
struct ControlStateLook {
  Hsla background;
  Hsla foreground;

  [[gnu::noinline]] StyleBuilder operator()(StyleBuilder builder) const {
    builder.style().background = Fill(background);
    builder.style().text.color = foreground;
    return builder;
  }
};

Stateful<Div> ControlIcon::render(Window&, App& app) && {
  const ControlColors colors = control_colors(m_kind, app);
  Stateful<Div> control = div().id(ElementId::name(SharedString::from_static(control_id(m_kind))));
  StyleRefinement& s = control.style();
  s.mouse_cursor = CursorStyle::PointingHand;
  s.display = Display::Flex;
  s.flex_shrink = 0.0f;
  s.size.width = Length(px(k_control_width));
  s.size.height = Length(relative(1));
  s.align_items = AlignItems::Center;
  s.align_content = AlignContent::Center;
  s.justify_content = AlignContent::Center;
  s.text.color = colors.rest_foreground;
  // The looks are built out of line: inlined into the element's builder,
  // g++ 12 at -O2 takes the moved builder's fields for uninitialised,
  // depending on which files share the compilation unit.
  std::move(control).hover(ControlStateLook{colors.hover_background, colors.foreground});
  std::move(control).active(ControlStateLook{colors.active_background, colors.foreground});
  std::move(control).role(A11yRole::Button).aria_label(SharedString::from_static(control_label(m_kind)));

  // The bar below must neither start a window move nor see the press.
  std::move(control).on_mouse_down(MouseButton::Left, [](const MouseDownEvent&, Window& window, App& app) {
    window.prevent_default();
    app.set_propagate_event(false);
  });
  std::move(control).on_click([kind = m_kind, on_close = m_on_close](const ClickEvent&, Window& window, App& app) {
    app.set_propagate_event(false);
    run_window_control(kind, on_close, window, app);
  });
  control.push_child(into_any_element(icon::Icon(control_icon(m_kind))));
  return control;
}

Stateful<Div> WindowControls::render(Window& window, App& app) && {
  if (!window.window_decorations().is_client())
    return div().id(ElementId::name(SharedString::from_static("window-controls")));
  Stateful<Div> row = controls_row();
  PlatformWindow& platform = window.platform_window();
  const fendrel::WindowControls offered = platform.window_controls();
  if (offered.minimize)
    row.push_child(into_any_element(ControlIcon::minimize().render(window, app)));
  if (offered.maximize)
    row.push_child(into_any_element(platform.is_maximized() ? ControlIcon::restore().render(window, app)
                                                             : ControlIcon::maximize().render(window, app)));
  row.push_child(into_any_element(ControlIcon::close(m_on_close).render(window, app)));
  return row;
}

}  // namespace fendrel_component::title_bar

// The window controls at the right end of a client-drawn title bar:
// minimise, maximise or restore, and close, as the window manager offers
// them, and the optional application global that recolours the first three
// to match an application's own bar.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "fendrel/color/hsla.h"
#include "fendrel/element/any_element.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel_component/icon/icon.h"

namespace fendrel {
class App;
class Window;
}  // namespace fendrel

namespace fendrel_component::title_bar {

// What closing the window runs in place of removing it: given a default
// click event, the window and the application.
using CloseWindowCallback = std::shared_ptr<const std::function<void(const fendrel::ClickEvent&, fendrel::Window&, fendrel::App&)>>;

// The application's colours for the minimise, maximise and restore controls
// (and the resting colour of close), set as a global while the application
// wants them. Plain value.
struct TitleBarInk {
  fendrel::Hsla foreground;
  fendrel::Hsla hover_background;
  fendrel::Hsla active_background;

  friend bool operator==(const TitleBarInk&, const TitleBarInk&) = default;
};

enum class ControlKind : std::uint8_t { Minimize, Restore, Maximize, Close };

// The element id ("minimize", "restore", "maximize", "close"), the icon and
// the accessibility label ("Minimize", "Restore", "Maximize", "Close").
std::string_view control_id(ControlKind kind);
icon::IconName control_icon(ControlKind kind);
std::string_view control_label(ControlKind kind);

// What a click on a control of `kind` does: minimise, zoom, or close (the
// callback when there is one, given a default click event, else the window
// is removed). The window menu's entries do the same.
void run_window_control(ControlKind kind, const CloseWindowCallback& on_close, fendrel::Window& window,
                        fendrel::App& app);

// The three colours a control takes when hovered and pressed, and the one
// it rests in. Plain value.
struct ControlColors {
  fendrel::Hsla rest_foreground;
  fendrel::Hsla foreground;
  fendrel::Hsla hover_background;
  fendrel::Hsla active_background;

  friend bool operator==(const ControlColors&, const ControlColors&) = default;
};

// The colours of `kind` from the theme, with the ink when the application
// set one.
ControlColors control_colors(ControlKind kind, const fendrel::App& app);

// One control. Plain value, consumed by `render`.
class ControlIcon {
 public:
  static ControlIcon minimize() { return ControlIcon(ControlKind::Minimize, nullptr); }
  static ControlIcon restore() { return ControlIcon(ControlKind::Restore, nullptr); }
  static ControlIcon maximize() { return ControlIcon(ControlKind::Maximize, nullptr); }
  static ControlIcon close(CloseWindowCallback on_close) { return ControlIcon(ControlKind::Close, std::move(on_close)); }

  ControlKind kind() const { return m_kind; }
  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  ControlIcon(ControlKind kind, CloseWindowCallback on_close) : m_on_close(std::move(on_close)), m_kind(kind) {}

  CloseWindowCallback m_on_close;
  ControlKind m_kind;
};

// The row of controls. Plain value, consumed by `render`.
class WindowControls {
 public:
  explicit WindowControls(CloseWindowCallback on_close = nullptr) : m_on_close(std::move(on_close)) {}

  // An empty "window-controls" element while the window manager draws the
  // decorations; else the row of the offered controls, close always last.
  fendrel::Stateful<fendrel::Div> render(fendrel::Window& window, fendrel::App& app) &&;

 private:
  CloseWindowCallback m_on_close;
};

}  // namespace fendrel_component::title_bar

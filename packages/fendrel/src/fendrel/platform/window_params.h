// The values that pass between a window and its platform window: the
// parameters of a new window, its bounds in windowed, maximised or full-screen
// form, frame requests, text-input settings, and the small states a platform
// window reports (visibility, appearance, insets, decorations, controls).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/edges.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/geometry/size.h"
#include "fendrel/shared_string/shared_string.h"

namespace fendrel {

// The platform's identifier of a display. Plain value.
struct DisplayId {
  std::uint32_t value = 0;

  friend constexpr bool operator==(DisplayId, DisplayId) = default;
};

// A window's rectangle (logical pixels) and the form it is shown in: for
// `Maximized` and `Fullscreen` the rectangle is the one to restore. Plain value.
class WindowBounds {
 public:
  enum class Kind : std::uint32_t { Windowed, Maximized, Fullscreen };

  static constexpr WindowBounds windowed(Bounds<Pixels> bounds) { return WindowBounds(Kind::Windowed, bounds); }
  static constexpr WindowBounds maximized(Bounds<Pixels> bounds) { return WindowBounds(Kind::Maximized, bounds); }
  static constexpr WindowBounds fullscreen(Bounds<Pixels> bounds) { return WindowBounds(Kind::Fullscreen, bounds); }

  constexpr Kind kind() const { return m_kind; }
  constexpr const Bounds<Pixels>& bounds() const { return m_bounds; }

  friend constexpr bool operator==(const WindowBounds&, const WindowBounds&) = default;

 private:
  constexpr WindowBounds(Kind kind, Bounds<Pixels> bounds) : m_kind(kind), m_bounds(bounds) {}

  Kind m_kind;
  Bounds<Pixels> m_bounds;
};

// What the platform asks of one frame. Plain value.
struct RequestFrameOptions {
  // The frame must be presented.
  bool must_present = false;
  // The frame must be drawn even if nothing is dirty.
  bool must_render = false;

  friend constexpr bool operator==(RequestFrameOptions, RequestFrameOptions) = default;
};

// Four one-byte settings for the platform's input method; their meaning is
// the back end's, and the default (every byte zero) turns every one off.
// Plain value.
struct TextInputConfiguration {
  std::uint8_t content_type = 0;
  std::uint8_t autocorrect = 0;
  std::uint8_t autocapitalize = 0;
  std::uint8_t spellcheck = 0;

  friend constexpr bool operator==(TextInputConfiguration, TextInputConfiguration) = default;
};

// The platform's thermal level, higher is hotter; Linux always answers
// `Nominal`. Plain value.
enum class ThermalState : std::uint8_t { Nominal, Fair, Serious, Critical };

// Whether the window can be seen. Plain value.
enum class WindowVisibility : std::uint8_t { Visible, Occluded, Hidden };

// The window's light or dark appearance. Plain value.
enum class WindowAppearance : std::uint8_t { Light, VibrantLight, Dark, VibrantDark };

// How the window's background shows what lies behind it. Plain value.
enum class WindowBackgroundAppearance : std::uint8_t { Opaque, Transparent, Blurred };

// Who draws the title bar and borders, as a window asks for it. Plain value.
enum class WindowDecorations : std::uint8_t { Server, Client };

// The edges of a window drawing its own decorations that lie against the
// screen's edge or a neighbouring window, where it draws no shadow band.
// Plain value.
struct Tiling {
  bool top = false;
  bool left = false;
  bool right = false;
  bool bottom = false;

  static constexpr Tiling tiled() { return {true, true, true, true}; }
  constexpr bool is_tiled() const { return top || left || right || bottom; }
  friend constexpr bool operator==(Tiling, Tiling) = default;
};

// Who draws the decorations, as the window answers it; a window drawing
// its own also says which of its edges are tiled. Plain value.
struct Decorations {
  WindowDecorations kind = WindowDecorations::Server;
  // Meaningful only for client decorations; server ones keep it untiled.
  Tiling tiling;

  static constexpr Decorations server() { return {}; }
  static constexpr Decorations client(Tiling tiling = {}) { return {WindowDecorations::Client, tiling}; }
  constexpr bool is_client() const { return kind == WindowDecorations::Client; }
  friend constexpr bool operator==(Decorations, Decorations) = default;
};

// The window controls a platform offers. Plain value.
struct WindowControls {
  bool fullscreen = true;
  bool maximize = true;
  bool minimize = true;
  bool window_menu = true;

  friend constexpr bool operator==(WindowControls, WindowControls) = default;
};

// The area of a client-side decoration under the pointer. Plain value.
enum class WindowControlArea : std::uint8_t { Drag, Close, Max, Min };

// Space along the window's edges that the system covers (logical pixels).
// Plain value.
using WindowInsets = Edges<Pixels>;

// The edge or corner an interactive resize starts from. Plain value.
enum class ResizeEdge : std::uint8_t { Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left, TopLeft };

// The kind of window to open. Plain value.
enum class WindowKind : std::uint8_t { Normal, PopUp, Floating, Dialog };

// The title bar of a new window. Plain value.
struct TitlebarOptions {
  std::optional<SharedString> title;
  bool appears_transparent = false;
  // Where the window controls sit when the title bar is transparent.
  std::optional<Point<Pixels>> traffic_light_position;

  friend bool operator==(const TitlebarOptions&, const TitlebarOptions&) = default;
};

// Everything `Platform::open_window` needs: the resolved rectangle (without
// its form) and the window options that the platform applies. Plain value.
struct WindowParams {
  Bounds<Pixels> bounds;
  std::optional<TitlebarOptions> titlebar;
  WindowKind kind = WindowKind::Normal;
  bool is_movable = true;
  bool is_resizable = true;
  bool is_minimizable = true;
  bool focus = true;
  bool show = true;
  std::optional<DisplayId> display_id;
  std::optional<std::string> app_id;
  std::optional<Size<Pixels>> window_min_size;
  WindowDecorations decorations = WindowDecorations::Server;

  friend bool operator==(const WindowParams&, const WindowParams&) = default;
};

}  // namespace fendrel

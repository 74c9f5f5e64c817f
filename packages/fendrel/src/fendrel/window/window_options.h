// What a view asks of a new window: where it goes (or nothing, for the
// default placement), its title bar and the options the platform applies.
#pragma once

#include <optional>
#include <string>

#include "fendrel/executor/instant.h"
#include "fendrel/platform/window_params.h"

namespace fendrel {

// Plain value.
struct WindowOptions {
  // None: cascaded from the active window, or the display's default bounds.
  std::optional<WindowBounds> window_bounds;
  std::optional<TitlebarOptions> titlebar;
  bool focus = true;
  bool show = true;
  WindowKind kind = WindowKind::Normal;
  bool is_movable = true;
  bool is_resizable = true;
  bool is_minimizable = true;
  std::optional<DisplayId> display_id;
  WindowBackgroundAppearance window_background = WindowBackgroundAppearance::Opaque;
  std::optional<std::string> app_id;
  std::optional<Size<Pixels>> window_min_size;
  WindowDecorations window_decorations = WindowDecorations::Server;
  // Frames of an inactive window without fast input are at least this far
  // apart.
  std::optional<Duration> min_frame_interval;
};

// The logical size of a window opened with no display to place it on.
inline constexpr Size<Pixels> k_default_window_size{Pixels(1536), Pixels(1095)};

}  // namespace fendrel

// The base theme: the one small application global that the base controls
// read (semantic colours, typography, radii, spacing, shadows, scrollbar
// defaults, plot motion and the light or dark mode). The component library's
// theme sync replaces it whole; readers take a fresh copy each time they
// render, prepaint or paint.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "fendrel/color/background.h"
#include "fendrel/color/hsla.h"
#include "fendrel/executor/instant.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/style_types.h"
#include "fendrel_base/motion/spring.h"
#include "fendrel_base/motion/timing.h"

namespace fendrel {
class App;
}

namespace fendrel_base::theme {

// Plain values throughout.

struct ScrollbarTrackStyle {
  std::optional<fendrel::Hsla> background;
  std::optional<fendrel::Hsla> border;
  std::optional<fendrel::Pixels> thickness;
};

struct ScrollbarThumbStyle {
  std::optional<fendrel::Pixels> thickness;
  std::optional<fendrel::Pixels> margin;
  std::optional<fendrel::Pixels> radius;
  std::optional<fendrel::Pixels> min_length;
  std::optional<fendrel::Background> fill;
};

enum class ScrollbarShowMode : std::uint8_t { WhileScrolling = 0, OnHover = 1, Always = 2 };

// Motion settings of plots; nothing in this library reads them.
struct PlotMotion {
  motion::Transition enter;
  motion::Transition update;
  motion::SpringMotion spring;

  // Two zero-length transitions eased by the cubic ease-out, and a spring
  // whose zero period snaps.
  static PlotMotion default_motion();
};

struct PlotTheme {
  PlotMotion motion = PlotMotion::default_motion();
};

struct ShadowTokens {
  std::vector<fendrel::BoxShadow> small;
  std::vector<fendrel::BoxShadow> medium;
  std::vector<fendrel::BoxShadow> large;

  // One shadow per elevation in `color`: 1, 4 and 12 px down.
  static ShadowTokens elevations(fendrel::Hsla color);
};

struct TextStyleToken {
  float size = 16;
  float line_height = 24;
  float weight = 400;
};

struct TypographyTokens {
  fendrel::SharedString font_family = fendrel::SharedString::from_static(".SystemUIFont");
  fendrel::SharedString mono_font_family = fendrel::SharedString::from_static("DejaVu Sans Mono");
  TextStyleToken caption{12, 16, 400};
  TextStyleToken label{14, 20, 400};
  TextStyleToken body{16, 24, 400};
  TextStyleToken title{18, 28, 400};
  TextStyleToken heading{20, 28, 400};
  TextStyleToken code{13, 20, 400};
};

struct ColorTokens {
  fendrel::Hsla background, foreground, popover, popover_foreground, primary, primary_foreground, secondary,
      secondary_foreground, muted, muted_foreground, accent, accent_foreground, danger, danger_foreground, border,
      input_border, ring, selection;

  // The built-in light set, also the default of text-view styles.
  static ColorTokens light();
};

struct RadiusTokens {
  float none = 0;
  float small = 3;
  float medium = 6;
  float large = 8;
  float xlarge = 12;
  float full = 9999;
};

struct SpacingTokens {
  float xxs = 2;
  float xs = 4;
  float sm = 8;
  float md = 12;
  float lg = 16;
  float xl = 24;
  float xxl = 32;
};

struct SemanticThemeTokens {
  ShadowTokens shadows;
  TypographyTokens typography;
  ColorTokens colors = ColorTokens::light();
  RadiusTokens radius;
  SpacingTokens spacing;
};

// The default is the built-in theme: light colours, no shadows, the
// scrollbars' fallbacks, a two-second hide delay.
struct Theme {
  PlotTheme plot;
  SemanticThemeTokens tokens;
  ScrollbarTrackStyle scrollbar_track_idle;
  ScrollbarTrackStyle scrollbar_track_hover;
  ScrollbarTrackStyle scrollbar_track_active;
  ScrollbarThumbStyle scrollbar_thumb_idle;
  ScrollbarThumbStyle scrollbar_thumb_hover;
  ScrollbarThumbStyle scrollbar_thumb_active;
  fendrel::Duration scrollbar_hide_delay = std::chrono::seconds(2);
  fendrel::Duration scrollbar_fade_in{};
  fendrel::Duration scrollbar_fade_out{};
  fendrel::Duration scrollbar_expand{};
  bool scrollbar_slide_in = false;
  bool scrollbar_slide_in_on_thumb_hover = false;
  ScrollbarShowMode scrollbar_show = ScrollbarShowMode::WhileScrolling;
  // The component theme's border colour, and the one drawn around what is
  // being dragged; none in the built-in theme.
  std::optional<fendrel::Hsla> border_color;
  std::optional<fendrel::Hsla> drag_border_color;
  // The component theme's light (0) or dark code.
  std::uint8_t mode = 0;

  // A copy of the installed theme, or the built-in one when none is
  // installed (which installs nothing).
  static Theme global(const fendrel::App& app);
  // The installed theme, installing the built-in one first when there is
  // none; observers of the global hear of the change.
  static Theme& global_mut(fendrel::App& app);
};

}  // namespace fendrel_base::theme

// The component kits: the application's own kit and the liquid-glass kit,
// each dark or light, with their shadow levels, type scale, font families,
// control colours and springs; and the `Active` global that every kit
// control reads while it renders, replaced as a whole by `activate`.
//
// Threading: main-thread-only (an application global); a kit is immutable
// once it is shared.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "fendrel/color/hsla.h"
#include "fendrel/gestures/physics.h"
#include "fendrel/style/style_types.h"
#include "tavrolith_components/kit/kit.h"
#include "tavrolith_components/typeface/typeface.h"

namespace fendrel {
class App;
}  // namespace fendrel

namespace tavrolith_components::theme {

// Which kit to build. Plain value.
enum class KitKind : std::uint8_t { Tavrolith, LiquidGlass };

// The named colours of a kit, by their index into `Kit::colors`.
namespace color {
inline constexpr std::size_t success_tint = 0, success = 1, success_edge = 2, success_fg = 3;
inline constexpr std::size_t warning_tint = 4, warning = 5, warning_edge = 6, warning_fg = 7;
inline constexpr std::size_t danger_tint = 8, danger = 9, danger_edge = 10, danger_fg = 11;
inline constexpr std::size_t info_tint = 12, info = 13, info_edge = 14, info_fg = 15;
inline constexpr std::size_t floating_surface = 19, track_off = 22, indicator_fill = 25, track_on = 27;
inline constexpr std::size_t text_primary = 32, text_secondary = 33, text_disabled = 34;
inline constexpr std::size_t focus_ring = 47, hover_fill = 48, press_fill = 49, hover_fill_on = 50;
inline constexpr std::size_t thumb_highlight = 53, thumb_highlight_end = 54, ink = 55, hairline = 56;
inline constexpr std::size_t thumb_off = 57, thumb_on = 58;
inline constexpr std::size_t standard_track_off = 59, standard_track_off_hover = 61, standard_track_disabled = 66;
inline constexpr std::size_t standard_border_off_hover = 68, standard_border_disabled = 70, standard_border_off = 75;
inline constexpr std::size_t standard_thumb_disabled = 76, standard_thumb_on = 77, standard_track_on = 78;
}  // namespace color

// A colour's name for the named ones (as the gallery labels them), or
// nothing.
std::optional<std::string_view> color_name(std::size_t index);

// The backdrops of floating surfaces and of a pressed compact thumb. Plain
// value.
struct Backdrops {
  fendrel::BackdropStyle floating_backdrop;
  fendrel::BackdropStyle pressed_thumb_backdrop;

  friend bool operator==(const Backdrops&, const Backdrops&) = default;
};

// One kit. Plain value, built once per activation.
struct Kit {
  static constexpr std::size_t k_colors = 80;
  static constexpr std::size_t k_type_entries = 16;
  static constexpr std::size_t k_springs = 3;

  kit::Elevation elevation;
  std::optional<fendrel::Hsla> switch_on_override;
  bool pressed_thumb_glass = false;
  fendrel::Hsla pressed_thumb_fill;
  std::optional<Backdrops> backdrops;
  // The border colour of floating surfaces and menus, for a kit that draws
  // one; neither built-in kit does.
  std::optional<fendrel::Hsla> floating_border;
  std::array<kit::TextSpec, k_type_entries> type_scale{};
  kit::Fonts fonts;
  float display_scale = 1;
  std::array<fendrel::Hsla, k_colors> colors{};
  std::array<fendrel::SpringConfig, k_springs> springs{};

  const kit::TextSpec& large_text() const { return type_scale[2]; }
  const kit::TextSpec& body_text() const { return type_scale[4]; }
  const kit::TextSpec& small_text() const { return type_scale[7]; }
  const fendrel::SpringConfig& spring() const { return springs[0]; }
  fendrel::Hsla named(std::size_t index) const { return colors[index]; }

  friend bool operator==(const Kit& a, const Kit& b);
};

// The application global of the kit in use, with what it was built from.
struct Active {
  std::shared_ptr<const Kit> kit;
  typeface::Typeface title_font = typeface::Typeface::Theme;
  typeface::Typeface text_font = typeface::Typeface::Theme;
  KitKind kind = KitKind::Tavrolith;
  bool light = false;
};

namespace liquid_glass {

// The four rim colours of the glass look, packed RGBA (red in the high
// byte). Plain value.
struct Light {
  std::uint32_t highlight = 0;
  std::uint32_t lower_edge = 0;
  std::uint32_t glow = 0;
  std::uint32_t edge = 0;

  static Light dark_mode() { return {0xffffff40, 0xffffff14, 0xffffff0d, 0xffffff1f}; }
  static Light light_mode() { return {0xffffffe6, 0xffffff80, 0xffffff33, 0xffffffb3}; }

  // `base`, then the glow, the edge, the lower edge and the highlight rims.
  std::vector<fendrel::BoxShadow> glass(const fendrel::BoxShadow& base) const;
};

}  // namespace liquid_glass

namespace tavrolith {
Kit build(bool dark);
}  // namespace tavrolith

namespace macos {
// The macOS-style base that the liquid-glass kit starts from.
Kit build(bool dark);
}  // namespace macos

// A fresh kit of `kind` for the mode; touches no global.
Kit build(KitKind kind, bool light);

// Builds the kit, applies the typefaces (which may register embedded
// fonts), installs `Active` in place of any previous one and redraws every
// window.
void activate(KitKind kind, bool light, typeface::Typeface title, typeface::Typeface text, fendrel::App& app);

// The spring of a response time and a damping ratio with mass 1.
fendrel::SpringConfig spring_from(float response, float damping_ratio);

}  // namespace tavrolith_components::theme

// The colour record of the application's own chrome: the `Palette` that a
// theme preset and mode give, adjusted by the user's surface tones, laid
// over a wallpaper or dressed for controls on an outer panel; the preset
// tables it is built from; and the three colour functions everything here
// mixes with (`blend`, `layer`, `contrast`).
//
// Every function takes any bit pattern: parts that are not numbers count as
// 0 and parts out of range are clamped, so what comes out has parts in
// 0 … 1 whatever went in.
//
// Threading: palettes are plain values; the two glass palettes are built
// once per process, safely from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "fendrel/color/hsla.h"
#include "tavrolith_ui/theme/records.h"

namespace tavrolith_ui::theme {

// `a` × t + `b` × (1 − t) per RGB channel (channels clamped to 0 … 1 first),
// opaque whatever the inputs' alphas. A `t` that is not a number counts as
// 0; `t` is not clamped otherwise, as the mixes here stay within 0 … 1.
fendrel::Hsla blend(fendrel::Hsla a, fendrel::Hsla b, float t);
// `top` over `bottom`, source-over with straight alpha; a top alpha of 0
// or less gives `bottom` unchanged.
fendrel::Hsla layer(fendrel::Hsla top, fendrel::Hsla bottom);
// The contrast ratio (1 … 21) of the two colours' relative luminances;
// alpha is ignored.
float contrast(fendrel::Hsla a, fendrel::Hsla b);

// The inks of controls that stand on an outer panel of a two-tone preset.
// Plain value.
struct OuterInk {
  fendrel::Hsla text;
  fendrel::Hsla muted;
  fendrel::Hsla accent;
  fendrel::Hsla on_accent;
  fendrel::Hsla danger;
  fendrel::Hsla success;
  // The outer surface is dark (lightness below 0.5).
  bool dark = false;

  friend bool operator==(const OuterInk&, const OuterInk&) = default;
};

// The two colours measured from the wallpaper: `dark` is laid under dark
// palettes, `light` under light ones. The glass preset without a wallpaper
// uses (white, black). Plain value.
struct Backdrop {
  fendrel::Hsla dark = fendrel::Hsla::white();
  fendrel::Hsla light = fendrel::Hsla::black();

  friend bool operator==(const Backdrop&, const Backdrop&) = default;
};

// The eight code colours a tone set may carry, by role. Plain value.
struct PresetSyntax {
  fendrel::Hsla keyword;
  fendrel::Hsla string;
  fendrel::Hsla function;
  fendrel::Hsla type;
  fendrel::Hsla number;
  fendrel::Hsla comment;
  fendrel::Hsla property;
  fendrel::Hsla operator_;
};

// The colour record of the application's chrome. Plain value, copied
// freely; application global once the theme is applied.
struct Palette {
  fendrel::Hsla tint;
  fendrel::Hsla center;
  fendrel::Hsla content;
  fendrel::Hsla outer;
  fendrel::Hsla card;
  fendrel::Hsla raised;
  fendrel::Hsla hover;
  fendrel::Hsla border;
  fendrel::Hsla divider;
  fendrel::Hsla text;
  fendrel::Hsla muted;
  fendrel::Hsla accent;
  fendrel::Hsla active;
  fendrel::Hsla primary;
  fendrel::Hsla on_primary;
  fendrel::Hsla primary_hover;
  fendrel::Hsla danger;
  fendrel::Hsla success;
  float rim = 1;
  std::optional<OuterInk> outer_ink;
  ThemeChoice choice = ThemeChoice::Tavrolith;
  RimStyle rim_style = RimStyle::Soft;
  bool dark = false;
  bool glass = false;

  // The palette of a preset; presets that fix their own mode ignore `dark`.
  static Palette for_theme(ThemeChoice choice, bool dark);
  // The liquid-glass kit's palette for the mode, derived from the kit on
  // first use and cached for the life of the process.
  static Palette liquid_glass(bool dark);

  // The three surface tones applied; three neutral tones return the
  // palette bit for bit.
  Palette toned(const Surfaces& surfaces) const;
  // The palette laid over a wallpaper: translucent surfaces, a wash in
  // `tint`, and no outer ink.
  Palette over(const Backdrop& backdrop, const Glass& glass, bool tinted_cards) const;
  // The palette of controls on an outer panel; itself without outer ink.
  Palette on_outer() const;
  // The sixteen terminal colours in ANSI order.
  std::array<fendrel::Hsla, 16> terminal_colors() const;

  // The code colours of the tone set this palette's preset and mode use,
  // or none.
  std::optional<PresetSyntax> syntax() const;

  friend bool operator==(const Palette&, const Palette&) = default;
};

// The fields of a palette by name, in declaration order, for views and
// dumps that list them all.
struct PaletteField {
  std::string_view name;
  fendrel::Hsla Palette::*member;
};
std::span<const PaletteField> palette_fields();

// A preset's display label ("VS Code", "Tokyo Night", …).
std::string_view label(ThemeChoice choice);

// The preset that follows (or precedes) `choice` in declaration order,
// wrapping round.
ThemeChoice next_choice(ThemeChoice choice);
ThemeChoice previous_choice(ThemeChoice choice);

// `true` when the tone changes nothing: no hue, strength and brightness 100.
bool neutral(const Tone& tone);

}  // namespace tavrolith_ui::theme

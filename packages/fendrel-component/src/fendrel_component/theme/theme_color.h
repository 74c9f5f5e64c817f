// The theme's resolved colours: the 139 flat colours that controls paint with
// (ThemeColor), one token per colour that also keeps the gradient a theme
// may give (ThemeTokens), turning a theme configuration into both, and
// bringing the two back into agreement after an edit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "fendrel/color/background.h"
#include "fendrel/color/hsla.h"

namespace fendrel_component::theme {

namespace schema {
struct ThemeConfig;
}

// Plain value. For a solid paint `color` is the paint's colour; for a
// gradient it is the first stop's colour.
//
// Equality: `color` and every colour of `paint` by Hsla's bitwise equality
// (-0.0 differs from 0.0, a NaN equals only the same NaN), the angle and the
// stop positions by ordinary float equality (a NaN angle equals nothing).
struct ThemeToken {
  fendrel::Background paint;
  fendrel::Hsla color;

  // `color` as a solid paint: tag solid, sRGB, angle 0 and both stops all
  // zero.
  static constexpr ThemeToken solid(fendrel::Hsla color) { return {fendrel::solid_background(color), color}; }

  friend constexpr bool operator==(const ThemeToken& a, const ThemeToken& b) {
    return a.color == b.color && a.paint == b.paint;
  }
};


inline constexpr std::size_t k_theme_color_fields = 139;

// The place of each colour in ThemeColor and of its token in ThemeTokens.
enum class ThemeColorField : std::uint8_t {
#define FENDREL_THEME_COLOR(index, key, field, key_index) field = index,
#include "fendrel_component/theme/theme_colors.def"
};

// One colour field's names: its document key and that key's place among the
// 140 keys of a configuration's colours.
struct ThemeColorKey {
  std::string_view field;
  std::string_view key;
  std::size_t key_index;
};
extern const std::array<ThemeColorKey, k_theme_color_fields> k_theme_color_keys;

struct ThemeTokens;

// The resolved colours of one theme, nothing but 139 Hsla in ThemeColorField
// order; a gradient reaches it only as its flat colour. The all-zero value is
// transparent black everywhere. Plain value, copied freely.
struct ThemeColor {
#define FENDREL_THEME_COLOR(index, key, field, key_index) fendrel::Hsla field;
#include "fendrel_component/theme/theme_colors.def"

  fendrel::Hsla& operator[](ThemeColorField field) { return this->*k_members[static_cast<std::size_t>(field)]; }
  const fendrel::Hsla& operator[](ThemeColorField field) const {
    return this->*k_members[static_cast<std::size_t>(field)];
  }
  fendrel::Hsla& at(std::size_t index) { return this->*k_members[index]; }
  const fendrel::Hsla& at(std::size_t index) const { return this->*k_members[index]; }

  // Overwrites every field from `config`'s mode and colour texts over
  // `base` and returns the matching tokens. A colour the configuration
  // leaves out, or gives in a text that does not read, takes its fallback:
  // a colour of `base`, or one derived from colours resolved before it. Never
  // reads this set's old content; never fails.
  ThemeTokens apply_config(const schema::ThemeConfig& config, const ThemeColor& base);

  // The built-in "Default Light" and "Default Dark" colours, resolved once
  // per process on an all-zero base; every call shares the same set. Any
  // thread.
  static std::shared_ptr<const ThemeColor> light();
  static std::shared_ptr<const ThemeColor> dark();

  // Bitwise per colour (see Hsla).
  friend bool operator==(const ThemeColor& a, const ThemeColor& b);

  static const std::array<fendrel::Hsla ThemeColor::*, k_theme_color_fields> k_members;
};

// One token per colour of ThemeColor, in the same order and under the same
// names. Invariant kept by the theme: token k's `color` equals colour k.
// Plain value.
struct ThemeTokens {
#define FENDREL_THEME_COLOR(index, key, field, key_index) ThemeToken field;
#include "fendrel_component/theme/theme_colors.def"

  ThemeToken& operator[](ThemeColorField field) { return this->*k_members[static_cast<std::size_t>(field)]; }
  const ThemeToken& operator[](ThemeColorField field) const {
    return this->*k_members[static_cast<std::size_t>(field)];
  }
  ThemeToken& at(std::size_t index) { return this->*k_members[index]; }
  const ThemeToken& at(std::size_t index) const { return this->*k_members[index]; }

  // Every token the solid token of the colour of the same name.
  static ThemeTokens from(ThemeColor colors);

  // Brings this set and `theme_colors` back into agreement after an edit of
  // either, given both as they were just before it. Per field: where the
  // colour is unchanged, a changed token's colour is copied into the colour
  // set; where the colour changed, the token becomes its solid token unless
  // the token's colour already equals it. Writes only where the two sets
  // disagree; every bit pattern is a valid input.
  void reconcile(ThemeColor& theme_colors, const ThemeColor& colors_before, const ThemeTokens& tokens_before);

  friend bool operator==(const ThemeTokens& a, const ThemeTokens& b);

  static const std::array<ThemeToken ThemeTokens::*, k_theme_color_fields> k_members;
};

}  // namespace fendrel_component::theme

// Reading the colour values of theme documents into theme tokens, and the
// table of rules by which a theme configuration becomes the theme's colours
// (ThemeColor::apply_config, defined beside it).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "fendrel_component/theme/mode.h"
#include "fendrel_component/theme/theme_color.h"

namespace fendrel_component::theme {

// A colour text as a token: a colour paints solid; otherwise the text must
// be a linear gradient, whose first stop gives the flat colour. No alpha is
// limited. A text that is neither gives the gradient reader's error.
base::Result<ThemeToken> try_parse_theme_token(std::string_view text);

// How a colour that the configuration does not give is derived. `x` is the
// colour the rule starts from, `under` the colour a blend lays it over.
enum class ConfigFallbackOp : std::uint8_t {
  // Field x of the base set.
  Base,
  // Field x as resolved earlier in the same pass.
  Field,
  // blend(under, x with alpha × factor).
  BlendAlpha,
  // blend(under, x with lightness × factor).
  BlendLightness,
  // mix_oklab(x, transparent black, factor).
  MixClear,
  // x with alpha × factor.
  Alpha,
  // x with lightness × factor, not clamped.
  Lightness,
};

// Plain value.
struct ConfigFallback {
  ConfigFallbackOp op = ConfigFallbackOp::Base;
  ThemeColorField x{};
  ThemeColorField under{};
  float factor = 1;
};

// A flat colour only, or a colour or a linear gradient.
enum class ConfigValueKind : std::uint8_t { Color, ColorOrGradient };

// What the token of a colour-or-gradient field becomes on fallback: the
// solid token of the fallback colour, or a copy of the whole token of the
// field it falls back to, gradient and all.
enum class ConfigOnFallback : std::uint8_t { Solid, Copy };

// One field's rule. Plain value.
struct ConfigRule {
  ThemeColorField field{};
  ConfigValueKind kind = ConfigValueKind::Color;
  ConfigOnFallback token = ConfigOnFallback::Solid;
  ConfigFallback light;
  ConfigFallback dark;

  ConfigFallback fallback(ThemeMode mode) const;
};

// The 139 rules in the order of resolution: every fallback names only base
// colours and fields that come before it.
const std::array<ConfigRule, k_theme_color_fields>& config_rules();

// The alpha limits applied after the rules, in this order.
struct ConfigAlphaLimit {
  ThemeColorField field{};
  float max_alpha = 1;
};
extern const std::array<ConfigAlphaLimit, 3> k_config_alpha_limits;

}  // namespace fendrel_component::theme

// The colour set and the token set of a theme: their field tables, the solid
// tokens of a colour set, and reconciling the two after an edit.
#include "fendrel_component/theme/theme_color.h"

namespace fendrel_component::theme {

const std::array<ThemeColorKey, k_theme_color_fields> k_theme_color_keys{{
#define FENDREL_THEME_COLOR(index, key, field, key_index) {#field, key, key_index},
#include "fendrel_component/theme/theme_colors.def"
}};

const std::array<fendrel::Hsla ThemeColor::*, k_theme_color_fields> ThemeColor::k_members{{
#define FENDREL_THEME_COLOR(index, key, field, key_index) &ThemeColor::field,
#include "fendrel_component/theme/theme_colors.def"
}};

const std::array<ThemeToken ThemeTokens::*, k_theme_color_fields> ThemeTokens::k_members{{
#define FENDREL_THEME_COLOR(index, key, field, key_index) &ThemeTokens::field,
#include "fendrel_component/theme/theme_colors.def"
}};

bool operator==(const ThemeColor& a, const ThemeColor& b) {
#define FENDREL_THEME_COLOR(index, key, field, key_index) \
  if (!(a.field == b.field))                              \
    return false;
#include "fendrel_component/theme/theme_colors.def"
  return true;
}

bool operator==(const ThemeTokens& a, const ThemeTokens& b) {
#define FENDREL_THEME_COLOR(index, key, field, key_index) \
  if (!(a.field == b.field))                              \
    return false;
#include "fendrel_component/theme/theme_colors.def"
  return true;
}

ThemeTokens ThemeTokens::from(ThemeColor colors) {
  ThemeTokens tokens;
#define FENDREL_THEME_COLOR(index, key, field, key_index) tokens.field = ThemeToken::solid(colors.field);
#include "fendrel_component/theme/theme_colors.def"
  return tokens;
}

namespace {

// One field of the pass. Each step reads and writes only this field's four
// entries, so the fields are independent of each other.
inline void theme_color_reconcile_one(ThemeToken& token, fendrel::Hsla& color, const fendrel::Hsla& color_before,
                                      const ThemeToken& token_before) {
  if (color == color_before) {
    // The colour was left alone: a changed token carries the colour.
    if (!(token == token_before) && !(color == token.color))
      color = token.color;
    return;
  }
  // The colour changed and wins, unless the token already carries it.
  if (!(token.color == color))
    token = ThemeToken::solid(color);
}

}  // namespace

void ThemeTokens::reconcile(ThemeColor& theme_colors, const ThemeColor& colors_before,
                            const ThemeTokens& tokens_before) {
  // Written out per field, so the pass walks fixed offsets with no table.
#define FENDREL_THEME_COLOR(index, key, field, key_index) \
  theme_color_reconcile_one(field, theme_colors.field, colors_before.field, tokens_before.field);
#include "fendrel_component/theme/theme_colors.def"
}

}  // namespace fendrel_component::theme

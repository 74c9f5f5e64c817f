// The colour set and the token set of a theme: their field tables, the solid
// tokens of a colour set, and reconciling the two after an edit.
#include "fendrel_component/theme/theme_color.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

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

// Both sets are their 139 fields and nothing else, in the same order, so a
// run of fields is a run of bytes of the object.
static_assert(sizeof(ThemeColor) == k_theme_color_fields * sizeof(fendrel::Hsla));
static_assert(sizeof(ThemeTokens) == k_theme_color_fields * sizeof(ThemeToken));
static_assert(offsetof(ThemeColor, base_cyan_light) == (k_theme_color_fields - 1) * sizeof(fendrel::Hsla));
static_assert(offsetof(ThemeTokens, base_cyan_light) == (k_theme_color_fields - 1) * sizeof(ThemeToken));

namespace {

constexpr std::size_t k_reconcile_block = 8;

template <class Set>
bool theme_color_same_run(const Set& a, const Set& b, std::size_t first, std::size_t count, std::size_t size) {
  const auto* x = reinterpret_cast<const unsigned char*>(&a) + first * size;
  const auto* y = reinterpret_cast<const unsigned char*>(&b) + first * size;
  return std::memcmp(x, y, count * size) == 0;
}

// A float of a token that token equality compares as a float and that can
// make a token unequal to an identical copy.
bool theme_color_nan_in_paint(const ThemeToken& token) {
  const fendrel::Background& paint = token.paint;
  return std::isnan(paint.gradient_angle_or_pattern_height) || std::isnan(paint.colors[0].percentage) ||
         std::isnan(paint.colors[1].percentage);
}

// Whether any token of a run holds such a NaN, without a branch per token.
bool theme_color_nan_in_run(const ThemeTokens& tokens, std::size_t first, std::size_t count) {
  bool any = false;
  for (std::size_t k = first; k < first + count; ++k) {
    const fendrel::Background& paint = tokens.at(k).paint;
    any |= (paint.gradient_angle_or_pattern_height != paint.gradient_angle_or_pattern_height) |
           (paint.colors[0].percentage != paint.colors[0].percentage) |
           (paint.colors[1].percentage != paint.colors[1].percentage);
  }
  return any;
}

}  // namespace

void ThemeTokens::reconcile(ThemeColor& theme_colors, const ThemeColor& colors_before,
                            const ThemeTokens& tokens_before) {
  // An edit touches a few fields: runs whose bytes match their copies in
  // both sets are skipped whole, unless a NaN in a paint makes a token
  // unequal to its own copy.
  for (std::size_t first = 0; first < k_theme_color_fields; first += k_reconcile_block) {
    const std::size_t count = std::min(k_reconcile_block, k_theme_color_fields - first);
    const bool same = theme_color_same_run(theme_colors, colors_before, first, count, sizeof(fendrel::Hsla)) &&
                      theme_color_same_run(*this, tokens_before, first, count, sizeof(ThemeToken));
    if (same && !theme_color_nan_in_run(*this, first, count))
      continue;
    for (std::size_t k = first; k < first + count; ++k) {
      if (same && !theme_color_nan_in_paint(at(k)))
        continue;
      theme_color_reconcile_one(at(k), theme_colors.at(k), colors_before.at(k), tokens_before.at(k));
    }
  }
}

}  // namespace fendrel_component::theme

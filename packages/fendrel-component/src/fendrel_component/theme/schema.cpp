// Theme tokens from colour texts.
#include "fendrel_component/theme/schema.h"

#include "fendrel_component/theme/color.h"

namespace fendrel_component::theme {

base::Result<ThemeToken> try_parse_theme_token(std::string_view text) {
  if (const base::Result<fendrel::Hsla> color = try_parse_color(text))
    return ThemeToken::solid(*color);
  // One reading gives both halves: the gradient paints, its first stop is
  // the flat colour.
  const LinearGradient gradient = TRY(parse_linear_gradient(text));
  return ThemeToken{fendrel::linear_gradient(gradient.angle, gradient.from, gradient.to), gradient.from.color};
}

}  // namespace fendrel_component::theme

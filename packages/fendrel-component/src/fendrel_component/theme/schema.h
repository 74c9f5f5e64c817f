// Reading the colour values of theme documents into theme tokens.
#pragma once

#include <string_view>

#include "base/result.h"
#include "fendrel_component/theme/theme_color.h"

namespace fendrel_component::theme {

// A colour text as a token: a colour paints solid; otherwise the text must
// be a linear gradient, whose first stop gives the flat colour. No alpha is
// limited. A text that is neither gives the gradient reader's error.
base::Result<ThemeToken> try_parse_theme_token(std::string_view text);

}  // namespace fendrel_component::theme

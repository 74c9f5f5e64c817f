// The gallery view "theme": every resolved theme colour by its key, as the
// built-in light and dark themes paint it and as a theme with a gradient
// background does.
#pragma once

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
}

namespace fendrel_component::gallery {

fendrel::AnyView make_theme_view(fendrel::App& app);

}  // namespace fendrel_component::gallery

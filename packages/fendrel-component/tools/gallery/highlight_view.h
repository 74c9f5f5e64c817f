// The gallery view "highlight": a short sample in each language with a
// grammar, highlighted and coloured by the built-in light theme, each
// labelled with its language.
#pragma once

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
}

namespace fendrel_component::gallery {

fendrel::AnyView make_highlight_view(fendrel::App& app);

}  // namespace fendrel_component::gallery

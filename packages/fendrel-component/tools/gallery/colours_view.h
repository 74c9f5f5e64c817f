// The gallery view "colours": the built-in palette with its names, colour
// texts with the swatch or the error each gives, gradients, and OKLab mixes.
#pragma once

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
}

namespace fendrel_component::gallery {

fendrel::AnyView make_colours_view(fendrel::App& app);

}  // namespace fendrel_component::gallery

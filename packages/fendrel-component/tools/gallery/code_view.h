// The gallery view "code": code blocks of a markdown reply highlighted in
// their languages (python, rust, markdown holding a nested fence, and a
// diff) through the component text view under the built-in light theme.
#pragma once

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
}

namespace fendrel_component::gallery {

fendrel::AnyView make_code_view(fendrel::App& app);

}  // namespace fendrel_component::gallery

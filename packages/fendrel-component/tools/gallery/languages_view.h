// The gallery view "languages": the language catalogue as a table, each
// language with its grammar or none, the grammar's ABI and the sizes of its
// three query texts.
#pragma once

#include "fendrel/view/any_view.h"

namespace fendrel {
class App;
}

namespace fendrel_component::gallery {

fendrel::AnyView make_languages_view(fendrel::App& app);

}  // namespace fendrel_component::gallery

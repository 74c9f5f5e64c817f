// The editor's language names: any spelling a file or a fence gives ("PY",
// "Makefile", "yml") turned into the canonical name it stands for.
#pragma once

#include <string_view>

#include "fendrel/shared_string/shared_string.h"

namespace fendrel_component::highlighter {

// `name` after full Unicode lower-casing (bytes that are not UTF-8 count as
// U+FFFD), then mapped through the editor aliases ("py" and "pyi" to
// "python", "sh" to "bash", "plaintext" to "text", …). A lower-cased name
// that is no alias comes back as it is, known to the catalogue or not.
fendrel::SharedString language_name(std::string_view name);

}  // namespace fendrel_component::highlighter

// The check of a sign-in code that the user pastes.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "engine/base_names.h"

namespace engine::accounts {

inline constexpr std::string_view k_invalid_code_error =
    "Paste the code the sign-in page shows: one line, up to 4096 characters.";

// The code trimmed of white space at both ends; refused when empty, longer
// than 4096 characters, or holding a control character.
Result<std::string> valid_code(std::string_view text);

}  // namespace engine::accounts

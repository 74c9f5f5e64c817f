// The gallery's theme-set check: reads one theme-set file as the theme
// registry would and prints what it holds, or the one fault with its place.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "fendrel_component/theme/theme_set.h"

namespace fendrel_component::tools {

// Theme files are small; anything larger is refused before it is read.
inline constexpr std::uint64_t k_theme_set_file_limit = 64ull * 1024 * 1024;

// The summary of a set as pretty JSON: the set's name, author and url, then
// per theme its name, mode and other fields (null when absent), the colour
// keys it sets with their texts, and the editor, status and syntax keys its
// highlight style sets (null without one).
std::string theme_set_summary(const theme::schema::ThemeSet& set);

// Reads the file at `path` (a regular file of at most 64 MiB) and writes its
// summary to `out`, returning 0; or writes "<path>: <reason>" to `err` — the
// system's reason for a file that cannot be read, the reader's message with
// its line and column for a broken document — and returns 1.
int read_theme_set_main(std::string_view path, std::ostream& out, std::ostream& err);

}  // namespace fendrel_component::tools

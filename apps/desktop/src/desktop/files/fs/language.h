// The highlighting language of a file, from its name alone.
#pragma once

#include <filesystem>
#include <string_view>

namespace desktop::files::fs {

// One of the registry's language names for the last component of `path`
// (relative or absolute, existing or not): the whole-name table first, then
// the extension table, both after lower-casing ASCII letters only; a name
// that is not UTF-8 is still matched by a UTF-8 extension. "plaintext" for
// everything else. Pure; never fails.
std::string_view language_for_path(const std::filesystem::path& path);

}  // namespace desktop::files::fs

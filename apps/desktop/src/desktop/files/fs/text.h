// Text helpers of the file functions: errors in the system's own words,
// lossy UTF-8 and full Unicode lower-casing.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace desktop::files::fs {

// The operating system's description of `error_number` with its number, as
// "No such file or directory (os error 2)".
std::string os_error(int error_number);

// The same text for an error of the system-call layer, whose message names
// the call ("open: Permission denied"); a message the layer did not make is
// returned as it is.
std::string os_error(const base::Error& error);

// `bytes` as UTF-8, every ill-formed sequence replaced by U+FFFD.
std::string lossy(std::string_view bytes);
inline std::string lossy(const std::string& bytes) { return lossy(std::string_view(bytes)); }
std::string lossy(const std::filesystem::path& path);

// `text` (UTF-8) lower-cased with full Unicode lower-casing (the root
// locale's, so "İ" becomes "i̇"). ASCII text takes a fast path.
std::string lower(std::string_view text);

}  // namespace desktop::files::fs

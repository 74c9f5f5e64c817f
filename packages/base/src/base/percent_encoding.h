// Percent-encoding of bytes for URIs: a path segment or query value, or a
// whole file path whose "/" separators stay.
#pragma once

#include <string>
#include <string_view>

namespace base {

// ASCII letters, digits, "-", ".", "_", "~" and each byte of `also_kept`
// stay; every other byte becomes "%" and two upper-case hex digits.
std::string percent_encode(std::string_view bytes, std::string_view also_kept = {});

}  // namespace base

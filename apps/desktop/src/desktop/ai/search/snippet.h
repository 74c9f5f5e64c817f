// The excerpt shown under a thread whose message matched a search: a short
// piece of the message around the first place where the query occurs.
//
// Threading: a pure function, callable from any thread.
#pragma once

#include <string_view>

#include "fendrel/shared_string/shared_string.h"

namespace desktop::ai::search {

// Characters of context kept before the match, and the most characters an
// excerpt holds (before the leading ellipsis).
inline constexpr std::size_t k_snippet_context = 30;
inline constexpr std::size_t k_snippet_length = 160;

// The excerpt of `text` for `query` (already trimmed and lower-cased). The
// match is looked for in the lower-cased text; let n be the number of
// characters before it (0 when there is none). The excerpt starts at
// character max(n − 30, 0) of `text` as written and takes at most 160
// characters from there, every run of white space (line breaks included)
// made one space and the ends trimmed; when n is above 30 it starts with
// "…". Bytes that are not UTF-8 count as one character each and come out as
// U+FFFD. Never fails.
fendrel::SharedString snippet(std::string_view text, std::string_view query);

}  // namespace desktop::ai::search

// The gallery's highlight check: the styled segments of one file in one
// catalogue language, as editors colour it with the built-in light theme.
#pragma once

#include <ostream>
#include <string_view>

namespace fendrel_component::tools {

// Highlights the file at `path` in `language` (a catalogue name or alias)
// and writes one JSON line per segment to `out`, in order:
// {"start":0,"end":2,"color":"#a626a4ff"}, "color" null for a segment
// without one; returns 0. Bytes that are not UTF-8 are read as U+FFFD
// first, and offsets count the text so repaired. An unknown language, a
// language without a grammar (but the diff lines and plain text) or a file
// that cannot be read is one line on `err` and 1.
int highlight_file_main(std::string_view language, std::string_view path, std::ostream& out, std::ostream& err);

}  // namespace fendrel_component::tools

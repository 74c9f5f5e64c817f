// Names for the frames of a sanitizer report written without them.
#pragma once

#include <string>
#include <string_view>

namespace desktop::testing {

// The real program runs with the sanitizers' symbolizer off: at every exit
// its leak check matches each leaked block's first frame against the
// suppressions by name, and naming one frame makes the symbolizer read the
// debug sections of every library loaded, some hundred megabytes, for a
// leak of a system library that is then suppressed anyway. Its report, when
// it writes one, gives each frame as "(module+0xoffset)"; this gives such a
// frame back its function and source line (through addr2line), so that a
// failing test shows a readable report. Text without such frames comes back
// as it was; a frame addr2line cannot name keeps its module and offset.
std::string with_symbols(std::string_view report);

}  // namespace desktop::testing

// The text check of a drawn frame: no glyph cut at its top or bottom by the
// clip it was painted under (a field whose box is lower than its line, a
// label squeezed by its row), and no glyphs of two elements painted over
// each other where nothing opaque lies between them (a count over its label,
// a toast over a button's text). An element opts out with
// `Div::allow_text` (a marquee, a cross-fade); a line cut at the edge of a
// scrolling viewport is scrolled half out of view and no fault.
#pragma once

#include <string>
#include <vector>

#include "fendrel/window/text_record.h"

namespace fendrel::testing {

// One line per fault found in `record`, drawn at `scale`, in logical pixels:
// what is wrong, the elements' innermost ids and where. Each element's cuts
// and each pair's overlaps are reported once. Empty when the text is sound.
std::vector<std::string> text_scene_faults(const TextRecord& record, float scale);

}  // namespace fendrel::testing

// Which bytes of a laid-out text run lie between the selection's two window
// points, and how far a laid-out text's rows reach: what every participant's
// highlight and selected text are computed from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "fendrel/elements/text.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/highlight.h"

namespace fendrel_base::text_selection {

// One run of a participant's text, laid out and prepainted. Plain value;
// the layout is shared.
struct TextSelectionRun {
  fendrel::SharedString text;
  fendrel::TextLayout layout;
  std::uint64_t order = 0;
  fendrel::Bounds<fendrel::Pixels> bounds;
};

// The top and bottom of a laid-out text's rows: from the top of its
// prepainted bounds down to the top of its last row plus `last_row_height`.
// Fatal on a layout not measured and prepainted.
std::pair<float, float> text_rows_extent(const fendrel::TextLayout& layout, float last_row_height);

// Where a character is drawn: the top left of its box, on its own row, and
// its width. Plain value.
struct CharacterBox {
  fendrel::Point<fendrel::Pixels> origin;
  fendrel::Pixels width;
};

// The box of the character of `text` at bytes [at, next) in `layout`, which
// holds `text`. The layout places an index that starts a wrapped row at the
// end of the row before it (where a caret there would stand); the character
// itself is drawn at the start of its own row, and that is where it lies
// here. A character whose next position lies on another row (a line's last
// one) is `fallback_width` wide. None where the layout has no position.
std::optional<CharacterBox> character_box(const fendrel::TextLayout& layout, std::string_view text, std::size_t at,
                                          std::size_t next, fendrel::Pixels fallback_width);

// The bytes from the start of the first character of `text` inside
// `within` for which `selected(at, next)` holds to the end of the last one;
// none when no character does. The characters are tried from both ends of
// `within` inward, so a selection that covers most of a long text costs the
// characters at its two ends, not one test per character. `length(at)` is
// the byte length of the character at `at`; going backwards, a character
// starts at the byte before a run of at most three continuation bytes.
std::optional<fendrel::ByteRange> selected_characters(std::string_view text, fendrel::ByteRange within,
                                                      const std::function<std::size_t(std::size_t at)>& length,
                                                      const std::function<bool(std::size_t at, std::size_t next)>& selected);

// The bytes of the run's text that lie between the two window points (the
// resolved anchor and head), on character boundaries; none when nothing
// does, when the run is empty or when its layout holds another text length.
std::optional<fendrel::ByteRange> selection_range_for_run(const TextSelectionRun& run,
                                                          fendrel::Point<fendrel::Pixels> anchor,
                                                          fendrel::Point<fendrel::Pixels> head);

}  // namespace fendrel_base::text_selection

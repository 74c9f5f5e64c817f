// The style runs an input's visible text is shaped with: syntax colours,
// diagnostics, semantic tokens, decorations and the definition link merged
// into one list of highlights over the visible lines, turned into text runs
// with the composition underlined, and the helpers that slice, recolour and
// align those runs for each shaped row.
//
// Offsets are UTF-8 byte offsets of the shown text (a masked input's shown
// text is its bullets). Run lengths added up address the text from the start
// of the first visible line when the runs come from highlights, and from the
// start of the shown text on the plain path.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fendrel/color/hsla.h"
#include "fendrel/style/highlight.h"
#include "fendrel/style/text_style.h"
#include "fendrel/text_system/text_system.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/input/editor/decorations.h"
#include "fendrel_base/input/editor/diagnostics.h"
#include "fendrel_base/input/editor/language.h"
#include "fendrel/util/inline_vector.h"

namespace fendrel_base::input {

// Lines longer than this (without their line break) are never handed to the
// highlighter: they are shown in the default style, alone.
inline constexpr std::size_t k_max_highlight_line_bytes = 10'000;

// One or more consecutive visible lines highlighted together, or one long
// line on its own. Plain value.
struct HighlightLineGroup {
  std::size_t first_line = 0;
  std::size_t last_line = 0;
  // A line over `k_max_highlight_line_bytes`, shown in the default style.
  bool long_line = false;

  friend bool operator==(const HighlightLineGroup&, const HighlightLineGroup&) = default;
};

// The visible lines (ascending buffer line indices) cut into groups of
// consecutive lines; a long line closes the open group and stands alone.
std::vector<HighlightLineGroup> highlight_line_groups(const Rope& text, std::span<const std::size_t> visible_lines);

// What the highlight list of one frame is built from. The references live
// for the call. Plain value.
struct HighlightSources {
  // The text shown (the input's own text; never the placeholder).
  const Rope& text;
  // Ascending buffer lines with a visible row, and the bytes they cover:
  // from the first visible line's start to the end (before its break) of
  // the last line of the visible range.
  std::span<const std::size_t> visible_lines;
  fendrel::ByteRange visible_bytes;
  // The code editor's highlighter when its layout has one; null otherwise.
  InputHighlighter* highlighter = nullptr;
  const HighlightStyleResolver& resolver;
  // The code editor layout's diagnostics, null elsewhere; used only with a
  // highlighter.
  const DiagnosticSet* diagnostics = nullptr;
  // Underline colours by severity.
  fendrel::Hsla error_color;
  fendrel::Hsla warning_color;
  fendrel::Hsla info_color;
  fendrel::Hsla hint_color;
  // The code editor's extras; empty in the other modes.
  std::vector<fendrel::HighlightedRange> semantic_tokens;
  std::span<const std::span<const TextDecoration>> decoration_layers;
  // The go-to-definition link's range, when one is shown.
  std::optional<fendrel::ByteRange> link;
  bool masked = false;
};

// The highlight list of the visible lines, ascending and not overlapping,
// with the syntax step's ranges; none when the plain path is to be taken
// (a masked input without highlighter, or nothing composed).
struct HighlightList {
  std::vector<fendrel::HighlightedRange> styles;
  // One range per group of `highlight_line_groups`, in order.
  std::vector<fendrel::ByteRange> highlighted;
};
std::optional<HighlightList> highlight_styles(const HighlightSources& sources);

// Cuts the styles to the given ascending, disjoint ranges: a style over a
// gap between two ranges gives one piece per range, one outside every
// range vanishes.
std::vector<fendrel::HighlightedRange> clip_styles_to_ranges(std::vector<fendrel::HighlightedRange> styles,
                                                             std::span<const fendrel::ByteRange> ranges);

// The underline the composition's text gets: the shown text's colour
// (already halved when disabled), 1 px, straight.
fendrel::UnderlineStyle marked_text_underline(fendrel::Hsla text_color);

// The base run restyled by one highlight: a set colour blended over the
// text colour, then faded; weight, style, background, underline and
// strikethrough replaced where set; alpha halved when `disabled`.
fendrel::TextRun run_for_style(const fendrel::TextRun& base, const fendrel::HighlightStyle& style, std::size_t len,
                               bool disabled);

// 1 to 3 runs (none for an empty run) with the part inside `marked`
// underlined; in place, no heap.
using ImeSplitRuns = fendrel::InlineVector<fendrel::TextRun, 3>;
ImeSplitRuns split_run_for_ime_underline(fendrel::TextRun run, fendrel::ByteRange covered,
                                         std::optional<fendrel::ByteRange> marked,
                                         const fendrel::UnderlineStyle& underline);

// The runs of a highlight list: one per piece (split at the composition),
// from the first piece's start.
std::vector<fendrel::TextRun> runs_from_styles(std::span<const fendrel::HighlightedRange> styles,
                                               const fendrel::TextRun& base, bool disabled,
                                               std::optional<fendrel::ByteRange> marked,
                                               const fendrel::UnderlineStyle& underline);

// The plain path: one base run of `len` bytes split at the composition. The
// base run's colour is used as it is (the caller halves it when disabled).
std::vector<fendrel::TextRun> plain_runs(const fendrel::TextRun& base, std::size_t len,
                                         std::optional<fendrel::ByteRange> marked,
                                         const fendrel::UnderlineStyle& underline);

// The runs clipped to [offset + range.start, offset + range.end) of the run
// sequence; empty pieces are dropped.
std::vector<fendrel::TextRun> runs_for_range(std::span<const fendrel::TextRun> runs, std::size_t offset,
                                             fendrel::ByteRange range);

// A document colour swatch under the text: its range in text offsets.
struct ColorSegment {
  fendrel::ByteRange range;
  fendrel::Hsla color;
};

// The runs of one row (starting at text offset `start`) with the text over
// each swatch turned black on light swatches (lightness ≥ 0.5) and white on
// dark ones, for contrast. Segments are ascending and do not overlap.
std::vector<fendrel::TextRun> split_runs_by_bg_segments(std::size_t start, std::span<const fendrel::TextRun> runs,
                                                        std::span<const ColorSegment> segments);

// None when every run boundary already lies on a character boundary of
// `text` (the runs are used as they are); otherwise the runs with each
// boundary moved to the next character boundary, runs left empty dropped.
std::optional<std::vector<fendrel::TextRun>> align_runs_to_char_boundaries(std::string_view text,
                                                                           std::span<const fendrel::TextRun> runs);

// The placeholder's lines (split at every line feed; a trailing one gives a
// last empty line) each with its runs.
struct PlaceholderLine {
  std::string text;
  std::vector<fendrel::TextRun> runs;
};
std::vector<PlaceholderLine> placeholder_line_runs(std::string_view text, std::span<const fendrel::TextRun> runs);

}  // namespace fendrel_base::input

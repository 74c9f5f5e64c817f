// Painting shaped lines: the area a line paints into, the foreground pass
// (glyphs, underlines, strikethroughs) and the background pass, both aligned
// within a width and carried across the rows of a wrapped line.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>

#include "base/result.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/geometry/pixels.h"
#include "fendrel/geometry/point.h"
#include "fendrel/platform/line_layout.h"
#include "fendrel/style/text_style.h"
#include "fendrel/text_system/line_layout.h"
#include "fendrel/text_system/shaped_line.h"

namespace fendrel {

class App;
class Window;

// The rectangle the line may paint into: the layout's width by one line
// height per row at `origin`, grown to cover rows that centre or right
// alignment moves within `align_width` (the layout's width when none).
Bounds<Pixels> line_paint_bounds(const LineLayout& layout, TextAlign align, std::optional<Pixels> align_width,
                                 std::span<const WrapBoundary> wrap_boundaries, Pixels line_height,
                                 Point<Pixels> origin);

// Paints one underline segment: given the text's byte range it covers (as
// far as the underline has been extended), its start, width and style (its
// colour resolved), and the window. Called once per segment.
using UnderlinePainter = std::function<void(std::size_t start, std::size_t end, Point<Pixels> origin, Pixels width,
                                            const UnderlineStyle& style, Window& window)>;
// The painter of the text system's own lines: the window's underline
// primitive, inserted into the scene.
void paint_scene_underline(std::size_t start, std::size_t end, Point<Pixels> origin, Pixels width,
                           const UnderlineStyle& style, Window& window);

// Glyphs, underlines and strikethroughs. Glyphs outside the content mask are
// skipped while their decorations stay continuous. The first error of a
// glyph stops the pass; what was painted stays. Underlines go through
// `paint_underline`.
base::Result<void> paint_line(Point<Pixels> origin, const LineLayout& layout, Pixels line_height, TextAlign align,
                              std::optional<Pixels> align_width, std::span<const DecorationRun> decoration_runs,
                              std::span<const WrapBoundary> wrap_boundaries, const UnderlinePainter& paint_underline,
                              Window& window, App& app);

// The background quads of the decoration runs.
void paint_line_background(Point<Pixels> origin, const LineLayout& layout, Pixels line_height, TextAlign align,
                           std::optional<Pixels> align_width, std::span<const DecorationRun> decoration_runs,
                           std::span<const WrapBoundary> wrap_boundaries, Window& window, App& app);

}  // namespace fendrel

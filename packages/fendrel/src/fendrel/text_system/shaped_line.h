// Lines ready to paint: a shaped layout with the spans of colour, background,
// underline and strikethrough over its text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/result.h"
#include "fendrel/color/hsla.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/platform/line_layout.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/text_style.h"
#include "fendrel/text_system/line_layout.h"

namespace fendrel {

class App;
class Window;

// One span of uniform decoration over a line, in text order from byte 0.
// Plain value; equality compares colours bitwise and thicknesses as floats.
struct DecorationRun {
  std::uint32_t len = 0;
  Hsla color;
  std::optional<Hsla> background_color;
  std::optional<UnderlineStyle> underline;
  std::optional<StrikethroughStyle> strikethrough;

  friend bool operator==(const DecorationRun&, const DecorationRun&) = default;
};

// One visual row. Plain value: a copy shares the layout and the text.
struct ShapedLine {
  SharedString text;
  std::shared_ptr<const LineLayout> layout;
  std::vector<DecorationRun> decoration_runs;

  Pixels width() const { return layout->width; }
  std::size_t len() const { return layout->len; }
  Pixels x_at_index(std::size_t index) const { return fendrel::x_at_index(*layout, index); }
  std::size_t closest_index_for_x(Pixels x) const { return fendrel::closest_index_for_x(*layout, x); }

  // Painting (line_paint.cpp): glyphs and decorations, then backgrounds,
  // each in a layer over the line's paint bounds.
  base::Result<void> paint(Point<Pixels> origin, Pixels line_height, TextAlign align,
                           std::optional<Pixels> align_width, Window& window, App& app) const;
  void paint_background(Point<Pixels> origin, Pixels line_height, TextAlign align,
                        std::optional<Pixels> align_width, Window& window, App& app) const;
};

// One hard line, broken into rows at its wrap boundaries. Plain value.
struct WrappedLine {
  std::shared_ptr<const WrappedLineLayout> layout;
  std::vector<DecorationRun> decoration_runs;
  // The hard line without its newline.
  SharedString text;

  Pixels width() const { return layout->width(); }
  std::size_t len() const { return layout->len(); }

  // Painting (line_paint.cpp). The rows align within `bounds`' width when
  // given, else within the wrap width.
  base::Result<void> paint(Point<Pixels> origin, Pixels line_height, TextAlign align,
                           std::optional<Bounds<Pixels>> bounds, Window& window, App& app) const;
  void paint_background(Point<Pixels> origin, Pixels line_height, TextAlign align,
                        std::optional<Pixels> align_width, Window& window, App& app) const;
};

}  // namespace fendrel

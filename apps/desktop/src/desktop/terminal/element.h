// The grid element's colours and its walk over the visible cells: the
// background runs and the text segments one frame draws.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/terminal/core.h"
#include "fendrel/color/hsla.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::terminal::element {

// The 20 colours of a frame: 16 ANSI, then the default foreground (16), the
// default background (17), the cursor (18) and the selection (19).
struct Colors {
  std::array<fendrel::Hsla, 20> entries{};

  static Colors from_palette(const tavrolith_ui::theme::Palette& palette);
  // A colour index 0–268.
  fendrel::Hsla indexed(std::size_t index) const;
  // A cell colour, through the overrides that programs set.
  fendrel::Hsla resolve(const core::CellColor& color, const core::Term& term) const;
};

fendrel::Hsla from_rgb(core::Rgb rgb);

// One style of a run of text.
struct Style {
  bool bold = false;
  bool italic = false;
  fendrel::Hsla color;
  // Any of the underlines, drawn as one line (wavy for the curly one).
  bool underline = false;
  bool wavy = false;
  bool strike = false;
  friend bool operator==(const Style&, const Style&) = default;
};

struct Run {
  std::size_t length = 0;  // bytes of the segment's text
  Style style;
};

using LineSize = core::Term::LineSize;

// A run of cells of one screen line, shaped as one line of text. On a line
// of double width or height the columns count cells of double width, and on
// a line of double width each cell's text is followed by a space.
struct Segment {
  std::string text;
  std::vector<Run> runs;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  LineSize size = LineSize::Normal;
  // The cells from the first text cell to the last (a wide character's
  // spacer too), which the grid keeps what the segment draws inside.
  std::uint32_t cells = 0;
  // A wide character or one with combining characters, alone in its
  // segment.
  bool alone = false;
};

// One background rectangle in cells.
struct Background {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::uint32_t cells = 0;
  fendrel::Hsla color;
  LineSize size = LineSize::Normal;
};

enum class CursorShape : std::uint8_t { Block, Underline, Bar, HollowBlock };

struct Cursor {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  bool wide = false;
  // On a line of double width or height.
  bool doubled = false;
  CursorShape shape = CursorShape::Block;
};

struct Walk {
  std::vector<Background> backgrounds;
  std::vector<Segment> segments;
  std::optional<Cursor> cursor;
};

// Walks the visible cells of `term` (whose lock the caller holds) for a grid
// of `lines` × `columns`: the cursor only when `running`, hollow when not
// `focused`.
Walk walk(const core::Term& term, const Colors& colors, std::uint32_t lines, std::uint32_t columns, bool running,
          bool focused);

}  // namespace desktop::terminal::element

#include "desktop/terminal/element.h"

#include <algorithm>
#include <cstring>

namespace desktop::terminal::element {

namespace {


fendrel::Hsla with_alpha(fendrel::Hsla color, float alpha) {
  color.a = alpha;
  return color;
}

bool same_bits(const fendrel::Hsla& a, const fendrel::Hsla& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Bold text is drawn in the bright form of a normal colour.
core::CellColor brightened(core::CellColor color) {
  using core::CellColor;
  if (color.kind == CellColor::Kind::Named) {
    if (color.index < 8)
      return CellColor::named(static_cast<std::uint16_t>(color.index + 8));
    if (color.index == core::k_named_foreground)
      return CellColor::named(core::k_named_bright_foreground);
    if (color.index >= core::k_named_dim_black && color.index < core::k_named_dim_black + 8)
      return CellColor::named(static_cast<std::uint16_t>(color.index - core::k_named_dim_black));
    if (color.index == core::k_named_dim_foreground)
      return CellColor::named(core::k_named_foreground);
    return color;
  }
  if (color.kind == CellColor::Kind::Indexed && color.index < 8)
    return CellColor::indexed(static_cast<std::uint8_t>(color.index + 8));
  return color;
}

// Neighbouring cells mostly share their colours: the walk keeps the last
// colour it resolved for the foreground and for the background and resolves
// again only when the cell's colour differs.
class LastColour {
 public:
  LastColour(const Colors& colors, const core::Term& term) : m_colors(colors), m_term(term) {}
  fendrel::Hsla resolve(const core::CellColor& color) {
    if (!m_known || !(color == m_color)) {
      m_value = m_colors.resolve(color, m_term);
      m_color = color;
      m_known = true;
    }
    return m_value;
  }

 private:
  const Colors& m_colors;
  const core::Term& m_term;
  bool m_known = false;
  core::CellColor m_color;
  fendrel::Hsla m_value;
};

}  // namespace

fendrel::Hsla from_rgb(core::Rgb rgb) {
  const float r = rgb.red / 255.0f;
  const float g = rgb.green / 255.0f;
  const float b = rgb.blue / 255.0f;
  const float max = std::max({r, g, b});
  const float min = std::min({r, g, b});
  const float l = (max + min) / 2;
  if (max == min)
    return fendrel::Hsla{0, 0, l, 1};
  const float d = max - min;
  const float s = l > 0.5f ? d / (2 - max - min) : d / (max + min);
  float h = 0;
  if (max == r)
    h = (g - b) / d + (g < b ? 6 : 0);
  else if (max == g)
    h = (b - r) / d + 2;
  else
    h = (r - g) / d + 4;
  return fendrel::Hsla{h / 6, s, l, 1};
}

Colors Colors::from_palette(const tavrolith_ui::theme::Palette& palette) {
  Colors colors;
  const auto ansi = palette.terminal_colors();
  std::copy(ansi.begin(), ansi.end(), colors.entries.begin());
  colors.entries[16] = palette.text;
  colors.entries[17] = with_alpha(palette.center, 1.0f);
  colors.entries[18] = palette.text;
  colors.entries[19] = with_alpha(palette.accent, 0.3f);
  return colors;
}

fendrel::Hsla Colors::indexed(std::size_t index) const {
  if (index < 16)
    return entries[index];
  if (index < 232) {
    const std::size_t c = index - 16;
    auto level = [](std::size_t v) { return static_cast<std::uint8_t>(v == 0 ? 0 : 55 + 40 * v); };
    return from_rgb(core::Rgb{level(c / 36), level((c / 6) % 6), level(c % 6)});
  }
  if (index < 256) {
    const float value = static_cast<float>(8 + 10 * (index - 232)) / 255.0f;
    return fendrel::Hsla{0, 0, value, 1};
  }
  switch (index) {
    case core::k_named_foreground:
    case core::k_named_bright_foreground:
      return entries[16];
    case core::k_named_background:
      return entries[17];
    case core::k_named_cursor:
      return entries[18];
    default:
      break;
  }
  if (index >= core::k_named_dim_black && index < core::k_named_dim_black + 8) {
    fendrel::Hsla dim = entries[index - core::k_named_dim_black];
    dim.a *= 0.7f;
    return dim;
  }
  fendrel::Hsla dim = entries[16];
  dim.a *= 0.7f;
  return dim;
}

fendrel::Hsla Colors::resolve(const core::CellColor& color, const core::Term& term) const {
  if (color.kind == core::CellColor::Kind::Rgb)
    return from_rgb(color.rgb);
  if (auto override_rgb = term.color_override(color.index))
    return from_rgb(*override_rgb);
  return indexed(color.index);
}

Walk walk(const core::Term& term, const Colors& colors, std::uint32_t lines, std::uint32_t columns, bool running,
          bool focused) {
  Walk out;
  lines = std::min<std::uint32_t>(lines, term.screen_lines());
  columns = std::min<std::uint32_t>(columns, term.columns());
  const auto offset = static_cast<std::int64_t>(term.display_offset());

  // The cursor.
  const core::Cursor cursor = term.cursor();
  const std::int64_t cursor_row = cursor.point.line + offset;
  bool filled_block = false;
  if (running && cursor.shape != core::CursorShape::Hidden && cursor_row >= 0 && cursor_row < lines) {
    Cursor drawn;
    drawn.line = static_cast<std::uint32_t>(cursor_row);
    drawn.doubled = term.line_size(cursor.point.line) != LineSize::Normal;
    const std::uint32_t row_columns = drawn.doubled ? (columns + 1) / 2 : columns;
    drawn.column = std::min(cursor.point.column, row_columns == 0 ? 0 : row_columns - 1);
    drawn.wide = (term.cell(cursor.point.line, drawn.column).flags & core::flags::wide) != 0;
    switch (cursor.shape) {
      case core::CursorShape::Underline:
        drawn.shape = CursorShape::Underline;
        break;
      case core::CursorShape::Bar:
        drawn.shape = CursorShape::Bar;
        break;
      case core::CursorShape::HollowBlock:
        drawn.shape = CursorShape::HollowBlock;
        break;
      default:
        drawn.shape = focused ? CursorShape::Block : CursorShape::HollowBlock;
        break;
    }
    filled_block = drawn.shape == CursorShape::Block;
    out.cursor = drawn;
  }

  // On a reversed screen (DECSCNM) libvterm has swapped every cell's
  // inverse flag, and the space behind the cells is the default foreground:
  // a cell that is inverse itself, swapped back, shows the default
  // background there, and the cursor takes the other colour too.
  const bool reversed = term.reverse_screen();
  const std::optional<core::SelectionRange> selection = term.selection_range();
  LastColour foreground(colors, term);
  LastColour background(colors, term);
  for (std::uint32_t row = 0; row < lines; ++row) {
    const auto line = static_cast<std::int32_t>(static_cast<std::int64_t>(row) - offset);
    // A line of double width shows the first half of its cells.
    const LineSize size = term.line_size(line);
    const std::uint32_t row_columns = size == LineSize::Normal ? columns : (columns + 1) / 2;
    // Letters of the normal size on a line of double width: each cell's text
    // is followed by a space, so that the letters sit on every other cell.
    const std::size_t spread = size == LineSize::DoubleWidth ? 2 : 1;
    std::optional<Background> run;
    Segment* segment = nullptr;
    bool previous_ordinary = false;
    std::size_t blanks = 0;
    for (std::uint32_t column = 0; column < row_columns; ++column) {
      const core::Cell cell = term.cell(line, column);
      const std::uint16_t f = cell.flags;
      // a. Foreground, brightened for bold text.
      fendrel::Hsla fg = foreground.resolve((f & core::flags::bold) ? brightened(cell.foreground) : cell.foreground);
      // b. Background.
      std::optional<fendrel::Hsla> bg;
      if (!(cell.background.kind == core::CellColor::Kind::Named && cell.background.index == core::k_named_background))
        bg = background.resolve(cell.background);
      // c. Inverse.
      if (f & core::flags::inverse) {
        const fendrel::Hsla old_fg = fg;
        fg = bg.value_or(colors.entries[17]);
        bg = old_fg;
      } else if (reversed && !bg) {
        bg = colors.entries[17];
      }
      // d. Dim, selection, the block cursor.
      if (f & core::flags::dim)
        fg.a *= 0.7f;
      if (selection && selection->contains(core::Point{line, column}))
        bg = colors.entries[19];
      if (filled_block && out.cursor && out.cursor->line == row && out.cursor->column == column)
        fg = colors.entries[reversed ? 16 : 17];
      // e. Background runs.
      if (run && (!bg || !same_bits(*bg, run->color))) {
        out.backgrounds.push_back(*run);
        run.reset();
      }
      if (bg) {
        if (!run)
          run = Background{row, column, 0, *bg, size};
        ++run->cells;
      }
      // f. Spacers draw only their background.
      if (f & (core::flags::wide_spacer | core::flags::leading_wide_spacer))
        continue;
      // g. Blanks.
      const bool decorated = (f & (core::flags::any_underline | core::flags::strike)) != 0;
      const bool blank = cell.character == U' ' || cell.character == U'\t' || (f & core::flags::hidden);
      if (blank && !decorated) {
        ++blanks;
        continue;
      }
      // h. Text cells.
      const bool ordinary = !(f & core::flags::wide) && cell.combining.empty();
      if (segment == nullptr || !ordinary || !previous_ordinary) {
        out.segments.push_back(Segment{{}, {}, row, column, size});
        segment = &out.segments.back();
        segment->alone = !ordinary;
        blanks = 0;
      }
      previous_ordinary = ordinary;
      if (blanks > 0) {
        // The blanks skipped since the last text cell are undecorated: they
        // keep the run before them, without its underline or strike.
        Style plain = segment->runs.back().style;
        plain.underline = plain.wavy = plain.strike = false;
        if (segment->runs.back().style == plain)
          segment->runs.back().length += blanks * spread;
        else
          segment->runs.push_back(Run{blanks * spread, plain});
        segment->text.append(blanks * spread, ' ');
        blanks = 0;
      }
      segment->cells = std::min<std::uint32_t>(column + ((f & core::flags::wide) ? 2 : 1), row_columns) - segment->column;
      const std::size_t before = segment->text.size();
      core::append_utf8(segment->text, blank ? U' ' : cell.character);
      for (char32_t extra : cell.combining)
        core::append_utf8(segment->text, extra);
      if (spread > 1)
        segment->text += ' ';
      // i. The style run.
      Style style;
      style.bold = (f & core::flags::bold) != 0;
      style.italic = (f & core::flags::italic) != 0;
      style.color = fg;
      style.underline = (f & core::flags::any_underline) != 0;
      style.wavy = (f & core::flags::curly_underline) != 0;
      style.strike = (f & core::flags::strike) != 0;
      const std::size_t appended = segment->text.size() - before;
      if (!segment->runs.empty() && segment->runs.back().style == style)
        segment->runs.back().length += appended;
      else
        segment->runs.push_back(Run{appended, style});
    }
    if (run) {
      // A run open at the end of the row reaches its last column.
      run->cells = row_columns - run->column;
      out.backgrounds.push_back(*run);
    }
  }
  return out;
}

}  // namespace desktop::terminal::element

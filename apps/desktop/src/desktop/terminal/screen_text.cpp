/*
 * Flattens the rows a terminal currently shows into one newline-joined string, with a caret
 * counted in code points rather than bytes.
 */
#include "desktop/terminal/screen_text.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace desktop::terminal {

namespace {

// Skips UTF-8 continuation bytes, so a two-byte "é" counts once.
std::size_t characters(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char byte : text)
    count += (byte & 0xc0) != 0x80;
  return count;
}

}  // namespace

ScreenText screen_text(const core::Term& term) {
  const auto offset = static_cast<std::int32_t>(term.display_offset());
  const std::int32_t shown = term.screen_lines();
  const core::Cursor cursor = term.cursor();
  // The cursor's row among the shown ones, when it is shown.
  std::optional<std::int32_t> cursor_row;
  if (cursor.point.line + offset >= 0 && cursor.point.line + offset < shown)
    cursor_row = cursor.point.line + offset;
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(shown));
  std::size_t kept = 0;
  for (std::int32_t row = 0; row < shown; ++row) {
    std::string line = term.line_text(row - offset);
    // A cursor past the line's last printed cell stands after blanks: the
    // prompt's space before it, say.
    if (cursor_row == row) {
      const std::size_t column = cursor.point.column;
      const std::size_t have = characters(line);
      if (column > have)
        line.append(column - have, ' ');
    }
    // Empty rows at the bottom are dropped, but those above the last text or cursor row stay.
    if (!line.empty() || cursor_row == row)
      kept = lines.size() + 1;
    lines.push_back(std::move(line));
  }
  lines.resize(kept);
  ScreenText screen;
  for (std::size_t row = 0; row < lines.size(); ++row) {
    if (row > 0)
      screen.text += '\n';
    // Measured before the row is appended, so it covers earlier rows and their newlines; the
    // padding keeps the column within this row.
    if (cursor_row && static_cast<std::size_t>(*cursor_row) == row)
      screen.caret = characters(screen.text) + cursor.point.column;
    screen.text += lines[row];
  }
  // With the cursor out of view, the caret falls at the end.
  if (!cursor_row)
    screen.caret = characters(screen.text);
  return screen;
}

}  // namespace desktop::terminal

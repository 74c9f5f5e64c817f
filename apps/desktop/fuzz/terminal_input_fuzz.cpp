// A program's output as the terminal reads it: any bytes, in reads of any
// size, on a grid of any size, must leave a screen that every reading of the
// grid element, the selection and the screen reader can walk, and what the
// terminal answers the program never holds a line break (an answer that
// echoed a request's bytes could type a command into the shell). The same
// text cut at other places gives the same screen, malformed UTF-8 too. The
// cursor never leaves the grid, also where the grid changes size and the
// terminal is reset between any two reads, and the same output printed
// again after a full reset.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "desktop/terminal/core.h"
#include "fuzz/fuzz_target.h"

namespace {

using desktop::terminal::core::Cell;
using desktop::terminal::core::Event;
using desktop::terminal::core::Term;
namespace event = desktop::terminal::core::event;

void check_answer(const Event& reported) {
  if (const auto* write = std::get_if<event::PtyWrite>(&reported))
    FUZZ_CHECK(write->text.find_first_of("\r\n") == std::string::npos);
}

// Feeds `stream` in reads whose sizes follow a short cycle from `step`.
void feed_in_reads(Term& term, std::string_view stream, std::size_t step) {
  std::size_t size = step;
  while (!stream.empty()) {
    const std::size_t chunk = std::min(stream.size(), size);
    term.feed(stream.substr(0, chunk));
    stream.remove_prefix(chunk);
    size = size * 7 % 61 + 1;
  }
}

void check_cursor(const Term& term) {
  const desktop::terminal::core::Cursor cursor = term.cursor();
  FUZZ_CHECK(cursor.point.line >= 0 && cursor.point.line < term.screen_lines());
  FUZZ_CHECK(cursor.point.column < term.columns());
}

void walk_everything(Term& term, std::uint16_t lines, std::uint16_t columns) {
  FUZZ_CHECK(term.screen_lines() == lines && term.columns() == columns);
  check_cursor(term);
  FUZZ_CHECK(term.scrollback_size() <= desktop::terminal::core::k_scrollback_lines);
  FUZZ_CHECK(term.display_offset() <= term.scrollback_size());
  std::size_t cells = 0;
  term.visible_cells([&](const Cell& cell) {
    FUZZ_CHECK(cell.point.column < columns);
    ++cells;
  });
  FUZZ_CHECK(cells == std::size_t{lines} * columns);
  const auto top = -static_cast<std::int32_t>(term.scrollback_size());
  for (std::int32_t line = std::max(top, -3); line < lines; ++line) {
    (void)term.line_text(line, Term::Blanks::Keep);
    (void)term.line_size(line);
    (void)term.fills_width(line);
  }
  term.set_selection({desktop::terminal::core::SelectionKind::Semantic,
                      {{top, 0}, desktop::terminal::core::Side::Left},
                      {{lines - 1, static_cast<std::uint32_t>(columns - 1)}, desktop::terminal::core::Side::Right}});
  (void)term.selection_text();
  term.clear_selection();
}

// Feeds `stream` in reads as `feed_in_reads` does; after a read, its last
// byte may change the grid's size (to one its first bytes choose) or reset
// the terminal, however the read cut the output.
void feed_churned(Term& term, std::string_view stream, std::size_t step) {
  std::size_t size = step;
  while (!stream.empty()) {
    const std::string_view read = stream.substr(0, std::min(stream.size(), size));
    term.feed(read);
    check_cursor(term);
    stream.remove_prefix(read.size());
    size = size * 7 % 61 + 1;
    const auto last = static_cast<std::uint8_t>(read.back());
    if (last % 29 == 3) {
      const auto lines = static_cast<std::uint16_t>(static_cast<std::uint8_t>(read.front()) % 30 + 1);
      const auto columns = static_cast<std::uint16_t>(static_cast<std::uint8_t>(read[read.size() / 2]) % 100 + 2);
      term.resize(lines, columns);
      walk_everything(term, lines, columns);
    } else if (last % 29 == 5) {
      term.feed("\x1b" "c");
      check_cursor(term);
    }
  }
}

}  // namespace

FUZZ_TARGET(terminal_input) {
  // The first bytes choose the grid and the size of the reads.
  base::fuzz::Choices choices(input);
  const auto lines = static_cast<std::uint16_t>(choices.byte() % 30 + 1);
  const auto columns = static_cast<std::uint16_t>(choices.byte() % 100 + 2);
  const std::size_t step = choices.byte() % 64 + 1;
  const std::string_view stream = base::fuzz::text(choices.rest());

  Term whole(lines, columns, check_answer);
  whole.feed(stream);
  walk_everything(whole, lines, columns);

  Term cut(lines, columns, check_answer);
  feed_in_reads(cut, stream, step);
  walk_everything(cut, lines, columns);
  for (std::int32_t line = 0; line < lines; ++line)
    FUZZ_CHECK(cut.line_text(line) == whole.line_text(line));
  FUZZ_CHECK(cut.cursor().point == whole.cursor().point);
  FUZZ_CHECK(cut.modes() == whole.modes());

  // The grid changes size under the output, and the exit notice is fed
  // after whatever the program left unfinished.
  cut.resize(static_cast<std::uint16_t>(lines / 2 + 1), static_cast<std::uint16_t>(columns + 7));
  cut.feed_fresh("\r\n\x1b[0m\x1b[2mThe shell exited.\x1b[0m");
  walk_everything(cut, static_cast<std::uint16_t>(lines / 2 + 1), static_cast<std::uint16_t>(columns + 7));

  // The grid changes size and the terminal is reset among the reads, and
  // the output comes again after a full reset, to what the first pass left.
  Term churned(lines, columns, check_answer);
  feed_churned(churned, stream, step);
  churned.feed("\x1b" "c");
  feed_churned(churned, stream, step % 13 + 1);
  walk_everything(churned, churned.screen_lines(), churned.columns());
}

/*
 * Wraps a libvterm terminal as a grid of cells with scrollback, a scrolled view and a selection.
 * Bytes fed to libvterm come back through static callbacks, which update the Term's state, move
 * lines into and out of the scrollback, or emit events to the sink. Readers address both stores
 * with one line number: 0 and up is the screen, -1 is the newest scrollback line, and text that
 * scrolls by one line has its number lowered by one. Reading a cell can fill caches even in const
 * methods, so concurrent readers need a lock around the Term.
 */
#include "desktop/terminal/core.h"

#include <vterm.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "desktop/terminal/core_vterm.h"
#include "fendrel/text_system/utf8_walk.h"

namespace desktop::terminal::core {

using detail::number_after;

// ---- FairLock ----------------------------------------------------------------

void FairLock::lock() {
  // Tickets are served in the order they are drawn, which makes the lock fair: with 5 being
  // served, the holder of 6 enters next, however late others arrive. Relaxed order is enough here
  // because the ticket just has to be unique; the acquire load of m_serving pairs with the release
  // in unlock and makes the previous holder's writes visible.
  const std::uint32_t ticket = m_next.fetch_add(1, std::memory_order_relaxed);
  for (;;) {
    std::uint32_t serving = m_serving.load(std::memory_order_acquire);
    if (serving == ticket)
      return;
    // The wait can end while another ticket is being served, so the loop loads and compares again.
    m_serving.wait(serving, std::memory_order_acquire);
  }
}

void FairLock::unlock() {
  m_serving.fetch_add(1, std::memory_order_release);
  // All waiters sleep on the same counter, each for a different ticket. Waking a single one could
  // pick the wrong ticket, which would go back to sleep and leave the next in line asleep too.
  m_serving.notify_all();
}

// ---- Selection helpers -----------------------------------------------------

bool ends_word(char32_t c) {
  // Slash, dot and hyphen are not in the list, so a double-clicked path such as src/main.cpp stays
  // one word, while main.cpp:12 splits at the colon.
  switch (c) {
    case U',':
    case U'\u2502':
    case U'`':
    case U'|':
    case U':':
    case U'"':
    case U'\'':
    case U' ':
    case U'(':
    case U')':
    case U'[':
    case U']':
    case U'{':
    case U'}':
    case U'<':
    case U'>':
    case U'\t':
      return true;
    default:
      return false;
  }
}

bool SelectionRange::contains(Point point) const {
  if (point.line < start.line || point.line > end.line)
    return false;
  if (block)
    return point.column >= start.column && point.column <= end.column;
  if (point.line == start.line && point.column < start.column)
    return false;
  if (point.line == end.line && point.column > end.column)
    return false;
  return true;
}

// ---- libvterm glue ---------------------------------------------------------

namespace {

// Tells whether a cell can be cut from the end of a stored line without a visible change. The
// foreground does not matter for a blank, but a coloured background, an underline, reverse or
// strike would show, so those cells are kept.
bool blank_default(const VTermScreenCell& cell) {
  return (cell.chars[0] == 0 || cell.chars[0] == U' ') && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) &&
         cell.attrs.underline == 0 && cell.attrs.reverse == 0 && cell.attrs.strike == 0;
}

// Writes the fields in place: the walk over a screen converts two colours a
// cell, and a small struct built byte by byte and returned whole stalls on
// its way through the stack.
void from_vterm(const VTermColor& color, bool foreground, CellColor& out) {
  out.rgb = {};
  // The default flags are tested first because libvterm sets them in addition to the colour's
  // indexed or RGB type; the later branches would otherwise take a default colour as a concrete
  // one.
  if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&color)) {
    out.kind = CellColor::Kind::Named;
    out.index = k_named_foreground;
  } else if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&color)) {
    out.kind = CellColor::Kind::Named;
    out.index = k_named_background;
  } else if (VTERM_COLOR_IS_INDEXED(&color)) {
    // The first 16 palette entries count as named colours: index 3 becomes Named 3, index 200
    // stays Indexed 200.
    out.kind = color.indexed.idx < 16 ? CellColor::Kind::Named : CellColor::Kind::Indexed;
    out.index = color.indexed.idx;
  } else {
    out.kind = CellColor::Kind::Rgb;
    out.index = 0;
    out.rgb = Rgb{color.rgb.red, color.rgb.green, color.rgb.blue};
  }
}

Cell blank_cell(Point point) {
  Cell out;
  out.point = point;
  return out;
}

}  // namespace

void append_utf8(std::string& out, char32_t character) {
  char bytes[4];
  out.append(bytes, fendrel::utf8::encode(character, bytes));
}

// The functions libvterm calls back, with the Term as `user`. They run inside calls such as
// vterm_input_write, so the parser is in mid-sequence while they work. Returning 1 reports the
// call as handled; for a property, libvterm drops the change on 0.
struct Term::Callbacks {
  static int settermprop(VTermProp prop, VTermValue* value, void* user) {
    auto* term = static_cast<Term*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        term->m_cursor_visible = value->boolean != 0;
        break;
      case VTERM_PROP_CURSORBLINK:
        term->emit(event::CursorBlinking{});
        break;
      case VTERM_PROP_ALTSCREEN:
        term->m_modes.alt_screen = value->boolean != 0;
        // The alternate screen has its own content, so entering or leaving it brings the view back
        // to the bottom.
        term->m_display_offset = 0;
        break;
      case VTERM_PROP_REVERSE:
        term->m_reverse_screen = value->boolean != 0;
        break;
      case VTERM_PROP_CURSORSHAPE:
        switch (value->number) {
          case VTERM_PROP_CURSORSHAPE_UNDERLINE:
            term->m_cursor_shape = CursorShape::Underline;
            break;
          case VTERM_PROP_CURSORSHAPE_BAR_LEFT:
            term->m_cursor_shape = CursorShape::Bar;
            break;
          default:
            term->m_cursor_shape = CursorShape::Block;
            break;
        }
        term->emit(event::MouseCursorDirty{});
        break;
      case VTERM_PROP_MOUSE:
        term->emit(event::MouseCursorDirty{});
        break;
      default:
        break;
    }
    return 1;
  }
  static int bell(void* user) {
    static_cast<Term*>(user)->emit(event::Bell{});
    return 1;
  }
  static int sb_pushline(int cols, const VTermScreenCell* cells, void* user) {
    static_cast<Term*>(user)->push_line(cols, cells);
    return 1;
  }
  static int sb_popline(int cols, VTermScreenCell* cells, void* user) {
    return static_cast<Term*>(user)->pop_line(cols, cells);
  }
  static int moverect(VTermRect dest, VTermRect src, void* user) {
    static_cast<Term*>(user)->moved(dest.start_row, src.start_row, src.end_row, src.start_col, src.end_col);
    // libvterm still marks the damage.
    return 0;
  }
  static int csi(const char* leader, const long args[], int argcount, const char* intermed, char command,
                 void* user) {
    return static_cast<Term*>(user)->handle_csi(leader, args, argcount, intermed, command);
  }
  static void output(const char* bytes, size_t length, void* user) {
    auto* term = static_cast<Term*>(user);
    // While ask is running, replies go into its string instead of to the program behind the
    // terminal, which never sent that query.
    if (term->m_capture != nullptr)
      term->m_capture->append(bytes, length);
    else
      term->emit(event::PtyWrite{std::string(bytes, length)});
  }
};

namespace {

// The entries are positional, in the order of libvterm's struct, and a null entry is a callback
// that is not wanted. libvterm keeps the pointer to the table, so the table must outlive every
// Term.
const VTermScreenCallbacks k_screen_callbacks = {
    nullptr,
    &Term::Callbacks::moverect,
    nullptr,
    &Term::Callbacks::settermprop,
    &Term::Callbacks::bell,
    nullptr,
    &Term::Callbacks::sb_pushline,
    &Term::Callbacks::sb_popline,
};

// Also positional: the fourth entry receives CSI sequences that libvterm does not handle itself.
const VTermParserCallbacks k_fallbacks = {
    nullptr, nullptr, nullptr, &Term::Callbacks::csi, nullptr, nullptr, nullptr,
};

// A grid has two columns at least, as the grid element makes it: libvterm
// 0.1.4 writes the right half of a wide character past a line of one.
constexpr std::uint16_t k_min_columns = 2;

// Brings a size into low to 1000: 0 becomes `low`, 5000 becomes 1000.
std::uint16_t clamp_size(std::uint16_t value, std::uint16_t low) {
  return std::clamp<std::uint16_t>(value, low, 1000);
}

}  // namespace

// The callbacks are set before the reset, so the properties the reset sets reach this Term.
// steady_cursor comes last because the reset turns blinking on again. The sink can therefore be
// called before the constructor returns.
Term::Term(std::uint16_t lines, std::uint16_t columns, EventSink sink)
    : m_sink(std::move(sink)), m_lines(clamp_size(lines, 1)), m_columns(clamp_size(columns, k_min_columns)) {
  m_vterm = vterm_new(m_lines, m_columns);
  vterm_set_utf8(m_vterm, 1);
  vterm_output_set_callback(m_vterm, &Callbacks::output, this);
  m_screen = vterm_obtain_screen(m_vterm);
  m_state = vterm_obtain_state(m_vterm);
  vterm_screen_set_callbacks(m_screen, &k_screen_callbacks, this);
  vterm_screen_set_unrecognised_fallbacks(m_screen, &k_fallbacks, this);
  vterm_screen_enable_altscreen(m_screen, 1);
  vterm_screen_reset(m_screen, 1);
  steady_cursor();
}

void Term::steady_cursor() {
  // Our cursor is a block that does not blink; libvterm 0.1.4 starts and
  // resets its own as a blinking one, and answers a status request for the
  // cursor style (DECSCUSR) so.
  VTermValue steady{};
  steady.boolean = 0;
  vterm_state_set_termprop(m_state, VTERM_PROP_CURSORBLINK, &steady);
}

Term::~Term() {
  vterm_free(m_vterm);
  // The probe exists only once a character's width had to be measured.
  if (m_mark_probe != nullptr)
    vterm_free(m_mark_probe);
}

// The sink runs within the caller, often while libvterm is still parsing. Without a sink the event
// is dropped.
void Term::emit(Event event) {
  if (m_sink)
    m_sink(std::move(event));
}

// Sends a query to libvterm itself and returns its reply. This works because libvterm answers
// through the output callback before vterm_input_write returns. m_capture points at a local
// string, so it is cleared before leaving; after that, replies become PtyWrite events again.
std::string Term::ask(std::string_view query) {
  std::string answer;
  m_capture = &answer;
  vterm_input_write(m_vterm, query.data(), query.size());
  m_capture = nullptr;
  return answer;
}

namespace detail {

// The number that follows `marker` in an answer of libvterm, or `otherwise`.
long number_after(std::string_view answer, std::string_view marker, long otherwise) {
  // Takes the first match of the marker. In an answer holding "$r5;20r", the marker "$r" gives 5
  // and ";" gives 20, because from_chars stops at the first character that is not part of the
  // number.
  const std::size_t at = answer.find(marker);
  if (at == std::string_view::npos)
    return otherwise;
  std::string_view rest = answer.substr(at + marker.size());
  long value = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (error != std::errc() || end == rest.data())
    return otherwise;
  return value;
}

}  // namespace detail

// Answers the window size reports, CSI 14, 16 and 18 t. Sequences with a leader or intermediate
// bytes, and other numbers, return 0 for unhandled. The Term does not know the cell's pixel size,
// so the event carries a function that makes the reply once the receiver supplies the sizes.
int Term::handle_csi(const char* leader, const long args[], int argcount, const char* intermed, char command) {
  if (command != 't' || (leader != nullptr && leader[0] != 0) || (intermed != nullptr && intermed[0] != 0) ||
      argcount < 1)
    return 0;
  const long what = CSI_ARG(args[0]);
  if (what == 14) {
    // The text area in pixels, height first: 24 lines of 80 columns with cells 8 wide and 17 high
    // give "4;408;640t". The casts keep the products unsigned, as two 16-bit values would
    // otherwise be multiplied as int and could overflow.
    emit(event::SizeQuery{[](std::uint16_t lines, std::uint16_t columns, std::uint16_t width, std::uint16_t height) {
      return fmt::format("\x1b[4;{};{}t", static_cast<unsigned>(lines) * height, static_cast<unsigned>(columns) * width);
    }});
    return 1;
  }
  if (what == 16) {
    emit(event::SizeQuery{[](std::uint16_t, std::uint16_t, std::uint16_t width, std::uint16_t height) {
      return fmt::format("\x1b[6;{};{}t", height, width);
    }});
    return 1;
  }
  if (what == 18) {
    emit(event::SizeQuery{[](std::uint16_t lines, std::uint16_t columns, std::uint16_t, std::uint16_t) {
      return fmt::format("\x1b[8;{};{}t", lines, columns);
    }});
    return 1;
  }
  return 0;
}

// ---- Scrollback ---------------------------------------------------------------

void Term::push_line(int cols, const void* cells) {
  const auto* begin = static_cast<const VTermScreenCell*>(cells);
  // Trailing default blanks are not stored. Readers get them back, because cell returns a blank
  // for a column past the stored ones.
  int used = cols;
  while (used > 0 && blank_default(begin[used - 1]))
    --used;
  // A full scrollback gives its oldest line's storage to the newest: a flood
  // of output scrolls without an allocation per line.
  std::unique_ptr<StoredLine> line;
  if (m_scrollback.size() >= k_scrollback_lines) {
    line = std::move(m_scrollback.back());
    m_scrollback.pop_back();
  } else {
    line = std::make_unique<StoredLine>();
  }
  // assign reuses the recycled capacity. The check below then releases it when it is excessive:
  // room for 200 cells holding 10 is above 2 * 10 + 16 = 36 and shrinks.
  line->cells.assign(begin, begin + used);
  // Storage far larger than the line (a wide screen's lines, given to short
  // ones) goes, so the scrollback holds about what it shows.
  if (line->cells.capacity() > 2 * line->cells.size() + 16)
    line->cells.shrink_to_fit();
  // The newest line is at the front, so index 0 is line -1 and each older line moves one further
  // back.
  m_scrollback.push_front(std::move(line));
  // What the user looks at stays put while output scrolls below it.
  if (m_display_offset > 0)
    m_display_offset = std::min(m_display_offset + 1, m_scrollback.size());
  if (m_selection) {
    --m_selection->first.point.line;
    --m_selection->second.point.line;
  }
}

// The reverse of push_line, for when libvterm wants a line back on the screen. Returning 0 tells
// it there is none. The stored line may be shorter than `cols`, and the rest is filled with blanks
// in the current default colours.
int Term::pop_line(int cols, void* cells) {
  if (m_scrollback.empty())
    return 0;
  auto line = std::move(m_scrollback.front());
  m_scrollback.pop_front();
  auto* out = static_cast<VTermScreenCell*>(cells);
  VTermColor fg;
  VTermColor bg;
  vterm_state_get_default_colors(m_state, &fg, &bg);
  for (int i = 0; i < cols; ++i) {
    // A wide character cut in two by a narrower grid is left out: libvterm
    // 0.1.4 would reach for its right half past the line's end.
    const bool cut = i + 1 == cols && static_cast<std::size_t>(i) < line->cells.size() &&
                     line->cells[static_cast<std::size_t>(i)].width > 1;
    if (static_cast<std::size_t>(i) < line->cells.size() && !cut) {
      out[i] = line->cells[static_cast<std::size_t>(i)];
    } else {
      std::memset(&out[i], 0, sizeof out[i]);
      // A zeroed cell has width 0 and would take up no column, so a blank needs its width set.
      out[i].width = 1;
      out[i].fg = fg;
      out[i].bg = bg;
    }
  }
  // One line fewer is stored, so a view scrolled to the very top would otherwise point past the
  // end.
  m_display_offset = std::min(m_display_offset, m_scrollback.size());
  if (m_selection) {
    ++m_selection->first.point.line;
    ++m_selection->second.point.line;
  }
  return 1;
}

// ---- Reading -----------------------------------------------------------------

void Term::resize(std::uint16_t lines, std::uint16_t columns) {
  // Clamping comes before the comparison, so a request for 1 column on a grid of 2 counts as no
  // change.
  lines = clamp_size(lines, 1);
  columns = clamp_size(columns, k_min_columns);
  if (lines == m_lines && columns == m_columns)
    return;
  m_edge_glyph.reset();
  m_lines = lines;
  m_columns = columns;
  m_kept_halves.clear();
  // libvterm calls back from here to push lines that no longer fit or to pop them again. The new
  // size is stored beforehand, so those callbacks find it.
  vterm_set_size(m_vterm, lines, columns);
  // libvterm 0.1.4 keeps the margins where they were, also outside a grid
  // that became smaller, and then scrolls memory it does not own: a resize
  // sets them to the whole screen, as xterm's does, and keeps the cursor.
  const long top = number_after(ask("\x1bP$qr\x1b\\"), "$r", 1);
  // The same answer holds both margins, the bottom one after the semicolon. The fallbacks, 1 and
  // `lines`, stand for full margins, so a missing answer causes no reset. For mode 69, an answer
  // of 1 means that side margins are on.
  const long bottom = number_after(ask("\x1bP$qr\x1b\\"), ";", lines);
  const bool side_margins = number_after(ask("\x1b[?69$p"), "?69;", 2) == 1;
  if (top != 1 || bottom != lines || side_margins) {
    // Resetting the margins moves the cursor to the top left, so its position is read first and
    // restored at the end. The sequence counts from 1: row 4, column 9 is sent as "5;10H".
    VTermPos at{};
    vterm_state_get_cursorpos(m_state, &at);
    const std::string reset = fmt::format("\x1b[r{}\x1b[{};{}H", side_margins ? "\x1b[s" : "", at.row + 1, at.col + 1);
    vterm_input_write(m_vterm, reset.data(), reset.size());
  }
  m_display_offset = std::min(m_display_offset, m_scrollback.size());
}

// Positive `lines` scroll back into history, negative ones towards the bottom. With 100 lines
// stored and an offset of 98, +5 stops at 100 and -200 at 0. The signed 64-bit sum keeps a
// negative result from wrapping before the clamp.
void Term::scroll_display(std::int64_t lines) {
  const auto limit = static_cast<std::int64_t>(m_scrollback.size());
  const std::int64_t next = std::clamp<std::int64_t>(static_cast<std::int64_t>(m_display_offset) + lines, 0, limit);
  m_display_offset = static_cast<std::size_t>(next);
}

std::optional<Rgb> Term::color_override(std::size_t index) const {
  if (index >= m_overrides.size())
    return std::nullopt;
  return m_overrides[index];
}

// Translates one libvterm cell; `raw` must point to a VTermScreenCell. It looks at this cell
// alone, so the wide flags may still be wrong until keep_wide_characters_whole compares the
// neighbours.
Cell Term::convert(const void* raw, Point point) const {
  const auto& cell = *static_cast<const VTermScreenCell*>(raw);
  Cell out;
  out.point = point;
  from_vterm(cell.fg, true, out.foreground);
  from_vterm(cell.bg, false, out.background);
  // libvterm marks the right half of a wide character with -1. It reads as a space with the spacer
  // flag, which text and word walks test so as to skip it.
  if (cell.chars[0] == static_cast<std::uint32_t>(-1)) {
    out.flags |= flags::wide_spacer;
    out.character = U' ';
  } else {
    out.character = cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    for (int i = 1; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[0] != 0 && cell.chars[i] != 0; ++i)
      out.combining += static_cast<char32_t>(cell.chars[i]);
  }
  if (cell.width == 2)
    out.flags |= flags::wide;
  if (cell.attrs.bold)
    out.flags |= flags::bold;
  if (cell.attrs.italic)
    out.flags |= flags::italic;
  if (cell.attrs.reverse)
    out.flags |= flags::inverse;
  if (cell.attrs.strike)
    out.flags |= flags::strike;
  switch (cell.attrs.underline) {
    case 1:
      out.flags |= flags::underline;
      break;
    case 2:
      out.flags |= flags::double_underline;
      break;
    case 3:
      out.flags |= flags::curly_underline;
      break;
    default:
      break;
  }
  // The font number is read as two bits, 1 for dim and 2 for hidden, so font 3 sets both.
  if (cell.attrs.font & 1)
    out.flags |= flags::dim;
  if (cell.attrs.font & 2)
    out.flags |= flags::hidden;
  return out;
}

namespace {

constexpr std::uint32_t k_right_half = static_cast<std::uint32_t>(-1);
// Below this no character takes two columns in libvterm's tables.
constexpr std::uint32_t k_first_wide = 0x1100;

}  // namespace

// Tells whether libvterm gives the character two columns. Although const, it writes the width
// cache and the probe terminal.
bool Term::wide_character(std::uint32_t character) const {
  if (character < k_first_wide || character == k_right_half)
    return false;
  if (const auto known = m_widths.find(character); known != m_widths.end())
    return known->second;
  // libvterm keeps no glyph's width, only the right half's marker beside
  // it: the probe's cursor tells how far the character moves it.
  VTerm* probe = mark_probe();
  // Returning to column 0 and clearing the line gives each measurement the same start, so a final
  // column of 2 means a wide character. The probe's 8 columns leave room for it without wrapping.
  std::string text = "\r\x1b[K";
  append_utf8(text, static_cast<char32_t>(character));
  vterm_input_write(probe, text.data(), text.size());
  VTermPos at{};
  vterm_state_get_cursorpos(vterm_obtain_state(probe), &at);
  const bool wide = at.col == 2;
  // The cache stops growing at 4096 entries; characters beyond that are measured anew each time.
  if (m_widths.size() < 4096)
    m_widths.emplace(character, wide);
  return wide;
}

// A separate terminal of one line, made on first use, so that measuring does not disturb the real
// screen or its cursor.
VTerm* Term::mark_probe() const {
  if (m_mark_probe == nullptr) {
    m_mark_probe = vterm_new(1, 8);
    vterm_set_utf8(m_mark_probe, 1);
    vterm_screen_reset(vterm_obtain_screen(m_mark_probe), 1);
  }
  return m_mark_probe;
}

// `neighbour` returns the raw cell at a column of the same line, or null where there is none. That
// lets the screen and the scrollback share this check.
template <class Neighbour>
void Term::keep_wide_characters_whole(Cell& out, const void* cell, std::uint32_t column, Neighbour neighbour) const {
  const auto& raw = *static_cast<const VTermScreenCell*>(cell);
  // A wide character keeps both its halves or reads as a blank, as xterm
  // blanks one whose half was erased, overwritten or shifted away: libvterm
  // 0.1.4 leaves the other half as it was (and tells a cell's width only by
  // the right half's marker beside it), and a wide glyph drawn from it
  // would cover the character now beside it.
  const auto blank = [&] {
    // The colours and other attributes stay, so the blank keeps the background of the cell.
    out.character = U' ';
    out.combining.clear();
    out.flags &= static_cast<std::uint16_t>(~(flags::wide | flags::wide_spacer | flags::leading_wide_spacer));
  };
  // A right half is valid only beside a wide character. If the left one was overwritten by "a", or
  // this is column 0, the spacer becomes an ordinary blank.
  if (raw.chars[0] == k_right_half) {
    const VTermScreenCell* left = column > 0 ? neighbour(column - 1) : nullptr;
    if (left == nullptr || !wide_character(left->chars[0]))
      blank();
    return;
  }
  // A wide character whose marker is gone has width 1 and is blanked. A narrow character left
  // beside a stale marker has width 2; it keeps its text and loses the wide flag.
  const bool wide = wide_character(raw.chars[0]);
  if (wide && raw.width != 2)
    blank();
  else if (!wide && raw.width == 2)
    out.flags &= static_cast<std::uint16_t>(~flags::wide);
}

// Any position may be asked for: outside the screen, the scrollback or a line's stored cells the
// result is a blank that still carries the point.
Cell Term::cell(std::int32_t line, std::uint32_t column) const {
  Point point{line, column};
  if (line >= 0) {
    if (line >= m_lines || column >= m_columns)
      return blank_cell(point);
    VTermScreenCell raw;
    vterm_screen_get_cell(m_screen, VTermPos{line, static_cast<int>(column)}, &raw);
    Cell out = convert(&raw, point);
    // Spares most narrow text the neighbour lookup. The right half's marker, being the largest
    // 32-bit value, passes this test too.
    if (raw.width == 2 || raw.chars[0] >= k_first_wide) {
      VTermScreenCell other;
      keep_wide_characters_whole(out, &raw, column, [&](std::uint32_t at) -> const VTermScreenCell* {
        if (at >= m_columns)
          return nullptr;
        vterm_screen_get_cell(m_screen, VTermPos{line, static_cast<int>(at)}, &other);
        return &other;
      });
    }
    return out;
  }
  // Line -1 is index 0 and line -3 is index 2. Widening before the negation keeps the lowest
  // 32-bit line from overflowing.
  const auto index = static_cast<std::size_t>(-static_cast<std::int64_t>(line) - 1);
  if (index >= m_scrollback.size())
    return blank_cell(point);
  const StoredLine& stored = *m_scrollback[index];
  if (column >= stored.cells.size())
    return blank_cell(point);
  const VTermScreenCell& raw = stored.cells[column];
  Cell out = convert(&raw, point);
  if (raw.width == 2)
    out.flags |= flags::wide;
  else
    out.flags &= static_cast<std::uint16_t>(~flags::wide);
  if (raw.width == 2 || raw.chars[0] >= k_first_wide)
    keep_wide_characters_whole(out, &raw, column, [&](std::uint32_t at) -> const VTermScreenCell* {
      return at < stored.cells.size() ? &stored.cells[at] : nullptr;
    });
  return out;
}

void Term::visible_cells(const std::function<void(const Cell&)>& visit) const {
  const auto offset = static_cast<std::int32_t>(m_display_offset);
  for (std::int32_t row = 0; row < m_lines; ++row)
    for (std::uint32_t column = 0; column < m_columns; ++column)
      visit(cell(row - offset, column));
}

// The point is a line of the screen and takes no account of how far the view is scrolled. A cursor
// the program has hidden keeps its shape in m_cursor_shape for when it is shown again.
Cursor Term::cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(m_state, &pos);
  Cursor out;
  out.point = Point{pos.row, static_cast<std::uint32_t>(std::max(pos.col, 0))};
  out.shape = m_cursor_visible ? m_cursor_shape : CursorShape::Hidden;
  return out;
}

std::string Term::line_text(std::int32_t line, Blanks trailing) const {
  std::string out;
  // `keep` is the length in bytes up to the last character that is not a space: "ab  c" followed
  // by blanks keeps 5. Spaces in between survive because a later character moves `keep` past them.
  std::size_t keep = 0;
  for (std::uint32_t column = 0; column < m_columns; ++column) {
    Cell c = cell(line, column);
    if (c.flags & flags::wide_spacer)
      continue;
    append_utf8(out, c.character);
    for (char32_t extra : c.combining)
      append_utf8(out, extra);
    if (c.character != U' ')
      keep = out.size();
  }
  if (trailing == Blanks::Drop)
    out.resize(keep);
  return out;
}

// Double sizes are looked up for lines on the screen; scrollback lines read as normal.
Term::LineSize Term::line_size(std::int32_t line) const {
  if (line < 0 || line >= m_lines)
    return LineSize::Normal;
  const VTermLineInfo* info = vterm_state_get_lineinfo(m_state, line);
  if (info == nullptr || !info->doublewidth)
    return LineSize::Normal;
  switch (info->doubleheight) {
    case 1:
      return LineSize::DoubleTop;
    case 2:
      return LineSize::DoubleBottom;
    default:
      return LineSize::DoubleWidth;
  }
}

// Tells whether something was printed in the last column. On the screen a printed space counts, as
// an untouched cell holds 0. In the scrollback push_line has cut plain trailing blanks, so a line
// ending in one does not fill the width there.
bool Term::fills_width(std::int32_t line) const {
  if (m_columns == 0)
    return false;
  const std::uint32_t last = m_columns - 1u;
  if (line >= 0) {
    if (line >= m_lines)
      return false;
    VTermScreenCell raw;
    vterm_screen_get_cell(m_screen, VTermPos{line, static_cast<int>(last)}, &raw);
    // The right half of a wide character reads as -1: printed too.
    return raw.chars[0] != 0;
  }
  const auto index = static_cast<std::size_t>(-static_cast<std::int64_t>(line) - 1);
  if (index >= m_scrollback.size())
    return false;
  const StoredLine& stored = *m_scrollback[index];
  return stored.cells.size() > last && stored.cells[last].chars[0] != 0;
}

// ---- Selection -----------------------------------------------------------------

void Term::extend_selection(Anchor to) {
  // The first anchor stays where it was, so the second may move to either side of it;
  // selection_range puts them in order.
  if (m_selection)
    m_selection->second = to;
}

// Walks left within the line until a separator stands before the point; a point on a separator is
// returned as it is. In "ls foo", column 4 gives 3. Right halves read as spaces, so they are
// skipped by their flag, or each wide character would end the word.
Point Term::word_start(Point point) const {
  if (ends_word(cell(point.line, point.column).character))
    return point;
  while (point.column > 0) {
    Cell before = cell(point.line, point.column - 1);
    if (!(before.flags & flags::wide_spacer) && ends_word(before.character))
      break;
    --point.column;
  }
  return point;
}

// The mirror of word_start, stopping at the last column: in "ls foo", column 4 gives 5.
Point Term::word_end(Point point) const {
  if (ends_word(cell(point.line, point.column).character))
    return point;
  while (point.column + 1 < m_columns) {
    Cell after = cell(point.line, point.column + 1);
    if (!(after.flags & flags::wide_spacer) && ends_word(after.character))
      break;
    ++point.column;
  }
  return point;
}

// Turns the two anchors into an inclusive range: clamp them to the lines that exist, order them,
// then apply the kind. An anchor has a side because it lies on the left or right half of a cell,
// which decides whether that cell is included.
std::optional<SelectionRange> Term::selection_range() const {
  if (!m_selection || m_columns == 0)
    return std::nullopt;
  const auto top = -static_cast<std::int32_t>(m_scrollback.size());
  const std::int32_t bottom = m_lines - 1;
  const std::uint32_t last = m_columns - 1u;
  auto clamp = [&](Anchor a) {
    a.point.line = std::clamp(a.point.line, top, bottom);
    a.point.column = std::min(a.point.column, last);
    return a;
  };
  Anchor a = clamp(m_selection->first);
  Anchor b = clamp(m_selection->second);
  auto before = [](const Anchor& x, const Anchor& y) {
    // Within one cell, the left side comes before the right.
    return x.point != y.point ? x.point < y.point : (x.side == Side::Left && y.side == Side::Right);
  };
  if (before(b, a))
    std::swap(a, b);
  SelectionRange range;
  switch (m_selection->kind) {
    case SelectionKind::Lines:
      range.start = {a.point.line, 0};
      range.end = {b.point.line, last};
      return range;
    case SelectionKind::Semantic:
      range.start = word_start(a.point);
      range.end = word_end(b.point);
      return range;
    case SelectionKind::Block: {
      // `a` and `b` are ordered by line, but a block dragged down and to the left has its left
      // edge at `b`. So the columns are ordered separately, and the lines still come from `a` and
      // `b`.
      Anchor left = a.point.column <= b.point.column ? a : b;
      Anchor right = a.point.column <= b.point.column ? b : a;
      if (left.point.column == right.point.column) {
        // One column: empty unless the sides cover the cell.
        if (!(left.side == Side::Left && right.side == Side::Right) &&
            !(a.side == Side::Left && b.side == Side::Right))
          return std::nullopt;
      }
      // An edge on the far side of its cell leaves that cell out: from column 3, right side, to
      // column 7, left side, covers 4 to 6. Columns 3 and 4 with those sides give 4 and 3, which
      // is empty. Signed values let `hi` reach -1 at column 0.
      std::int64_t lo = left.point.column + (left.side == Side::Right ? 1 : 0);
      std::int64_t hi = static_cast<std::int64_t>(right.point.column) - (right.side == Side::Left ? 1 : 0);
      if (left.point.column == right.point.column)
        lo = hi = left.point.column;
      if (lo > hi)
        return std::nullopt;
      range.block = true;
      range.start = {a.point.line, static_cast<std::uint32_t>(lo)};
      range.end = {b.point.line, static_cast<std::uint32_t>(hi)};
      return range;
    }
    case SelectionKind::Simple: {
      Point start = a.point;
      if (a.side == Side::Right) {
        if (start.column == last) {
          start.column = 0;
          ++start.line;
        } else {
          ++start.column;
        }
      }
      Point end = b.point;
      if (b.side == Side::Left) {
        if (end.column == 0) {
          end.column = last;
          --end.line;
        } else {
          --end.column;
        }
      }
      // A click without a drag ends here: both anchors on the left of column 5 give a start of 5
      // and an end of 4, so nothing is selected.
      if (end < start)
        return std::nullopt;
      range.start = start;
      range.end = end;
      return range;
    }
  }
  return std::nullopt;
}

std::optional<std::string> Term::selection_text() const {
  auto range = selection_range();
  if (!range)
    return std::nullopt;
  std::string out;
  for (std::int32_t line = range->start.line; line <= range->end.line; ++line) {
    // A block uses the same columns on each line; otherwise the lines between the first and last
    // are taken whole.
    const std::uint32_t lo = (range->block || line == range->start.line) ? range->start.column : 0;
    const std::uint32_t hi = (range->block || line == range->end.line) ? range->end.column : m_columns - 1u;
    std::string text;
    std::size_t keep = 0;
    for (std::uint32_t column = lo; column <= hi && column < m_columns; ++column) {
      Cell c = cell(line, column);
      if (c.flags & flags::wide_spacer)
        continue;
      append_utf8(text, c.character);
      for (char32_t extra : c.combining)
        append_utf8(text, extra);
      // Trailing spaces and tabs are cut from each line, so the padding of the grid does not get
      // into the copied text.
      if (c.character != U' ' && c.character != U'\t')
        keep = text.size();
    }
    text.resize(keep);
    // The break goes before each line but the first, so blank lines within the selection are kept
    // and the text gets no extra break at its end.
    if (line != range->start.line)
      out += '\n';
    out += text;
  }
  return out;
}

}  // namespace desktop::terminal::core

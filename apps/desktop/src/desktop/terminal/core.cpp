#include "desktop/terminal/core.h"

#include <vterm.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "fendrel/text_system/utf8_walk.h"

namespace desktop::terminal::core {

// ---- FairLock ----------------------------------------------------------------

void FairLock::lock() {
  const std::uint32_t ticket = m_next.fetch_add(1, std::memory_order_relaxed);
  for (;;) {
    std::uint32_t serving = m_serving.load(std::memory_order_acquire);
    if (serving == ticket)
      return;
    m_serving.wait(serving, std::memory_order_acquire);
  }
}

void FairLock::unlock() {
  m_serving.fetch_add(1, std::memory_order_release);
  m_serving.notify_all();
}

// ---- Selection helpers -----------------------------------------------------

bool ends_word(char32_t c) {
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

// One line given to the scrollback, trailing blank cells with the default
// background left out.
struct Term::StoredLine {
  std::vector<VTermScreenCell> cells;
};

namespace {

// Output longer than this in one OSC string is cut by libvterm already; our
// scanner only skips strings, so it keeps no text of its own.
constexpr std::size_t k_max_params = 32;
constexpr long k_max_param = 1'000'000;
// What libvterm's CSI parser holds: sixteen parameters, and a few leader
// and intermediate bytes.
constexpr std::size_t k_vterm_max_args = 16;
constexpr std::size_t k_vterm_max_extra = 8;
// The longest OSC string we read; a longer one is dropped whole.
constexpr std::size_t k_max_osc = 4096;
// The longest device control string we read: a status request is a few
// bytes; a longer string is no request we answer.
constexpr std::size_t k_max_dcs = 64;
// Work that the end of a sequence leaves for after libvterm has seen it.
constexpr std::uint16_t k_after_sgr = 1 << 0;
constexpr std::uint16_t k_after_clear_scrollback = 1 << 1;
constexpr std::uint16_t k_after_column_mode = 1 << 2;
constexpr std::uint16_t k_after_restore_charsets = 1 << 3;
constexpr std::uint16_t k_after_soft_reset = 1 << 4;
// The work of a sequence that libvterm does not see as the program sent it:
// it runs in place of the sequence, once the bytes before it are parsed.
constexpr std::uint16_t k_after_mode_list = 1 << 5;
constexpr std::uint16_t k_after_dcs = 1 << 6;
constexpr std::uint16_t k_after_cursor_report = 1 << 7;
constexpr std::uint16_t k_after_line_size = 1 << 8;
// An erase, which libvterm has seen, of lines that may have a kept half.
constexpr std::uint16_t k_after_erase = 1 << 9;
// A full reset, after which libvterm 0.1.4 keeps the screen reversed.
constexpr std::uint16_t k_after_full_reset = 1 << 10;
// The tertiary device attributes (CSI = c), which libvterm does not answer.
constexpr std::uint16_t k_after_tertiary_attributes = 1 << 11;
// The leader of a CSI sequence whose leader bytes mean nothing to libvterm.
constexpr char k_csi_unknown_leader = 0x01;
// A repeat of a wide glyph, which libvterm counts in columns.
constexpr std::uint16_t k_after_repeat = 1 << 12;
// Intermediate bytes of an escape sequence worth keeping.
constexpr std::size_t k_max_escape_intermediates = 4;

bool blank_default(const VTermScreenCell& cell) {
  return (cell.chars[0] == 0 || cell.chars[0] == U' ') && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) &&
         cell.attrs.underline == 0 && cell.attrs.reverse == 0 && cell.attrs.strike == 0;
}


std::optional<unsigned> parse_number(std::string_view text) {
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty())
    return std::nullopt;
  return value;
}

// One hex channel of 1 to 4 digits scaled to 8 bits, as XParseColor reads it.
std::optional<std::uint8_t> parse_channel(std::string_view text) {
  if (text.empty() || text.size() > 4)
    return std::nullopt;
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  const unsigned max = (1u << (4 * text.size())) - 1;
  return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

// "rgb:R/G/B" or "#RRGGBB".
std::optional<Rgb> parse_color(std::string_view spec) {
  if (spec.starts_with("rgb:")) {
    spec.remove_prefix(4);
    std::array<std::string_view, 3> parts;
    for (int i = 0; i < 3; ++i) {
      std::size_t slash = spec.find('/');
      if ((i < 2) != (slash != std::string_view::npos))
        return std::nullopt;
      parts[static_cast<std::size_t>(i)] = spec.substr(0, slash);
      spec = slash == std::string_view::npos ? std::string_view() : spec.substr(slash + 1);
    }
    auto r = parse_channel(parts[0]);
    auto g = parse_channel(parts[1]);
    auto b = parse_channel(parts[2]);
    if (!r || !g || !b)
      return std::nullopt;
    return Rgb{*r, *g, *b};
  }
  if (spec.size() == 7 && spec[0] == '#') {
    auto r = parse_channel(spec.substr(1, 2));
    auto g = parse_channel(spec.substr(3, 2));
    auto b = parse_channel(spec.substr(5, 2));
    if (!r || !g || !b)
      return std::nullopt;
    return Rgb{*r, *g, *b};
  }
  return std::nullopt;
}

std::string color_reply(std::string_view prefix, Rgb rgb) {
  return fmt::format("\x1b]{};rgb:{:02x}{:02x}/{:02x}{:02x}/{:02x}{:02x}\x1b\\", prefix, rgb.red, rgb.red, rgb.green,
                     rgb.green, rgb.blue, rgb.blue);
}

// Writes the fields in place: the walk over a screen converts two colours a
// cell, and a small struct built byte by byte and returned whole stalls on
// its way through the stack.
void from_vterm(const VTermColor& color, bool foreground, CellColor& out) {
  out.rgb = {};
  if (foreground && VTERM_COLOR_IS_DEFAULT_FG(&color)) {
    out.kind = CellColor::Kind::Named;
    out.index = k_named_foreground;
  } else if (!foreground && VTERM_COLOR_IS_DEFAULT_BG(&color)) {
    out.kind = CellColor::Kind::Named;
    out.index = k_named_background;
  } else if (VTERM_COLOR_IS_INDEXED(&color)) {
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
    if (term->m_capture != nullptr)
      term->m_capture->append(bytes, length);
    else
      term->emit(event::PtyWrite{std::string(bytes, length)});
  }
};

namespace {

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

const VTermParserCallbacks k_fallbacks = {
    nullptr, nullptr, nullptr, &Term::Callbacks::csi, nullptr, nullptr, nullptr,
};

std::uint16_t clamp_size(std::uint16_t value, std::uint16_t low) {
  return std::clamp<std::uint16_t>(value, low, 1000);
}

}  // namespace

Term::Term(std::uint16_t lines, std::uint16_t columns, EventSink sink)
    : m_sink(std::move(sink)), m_lines(clamp_size(lines, 1)), m_columns(clamp_size(columns, 1)) {
  m_vterm = vterm_new(m_lines, m_columns);
  vterm_set_utf8(m_vterm, 1);
  vterm_output_set_callback(m_vterm, &Callbacks::output, this);
  m_screen = vterm_obtain_screen(m_vterm);
  m_state = vterm_obtain_state(m_vterm);
  vterm_screen_set_callbacks(m_screen, &k_screen_callbacks, this);
  vterm_screen_set_unrecognised_fallbacks(m_screen, &k_fallbacks, this);
  vterm_screen_enable_altscreen(m_screen, 1);
  vterm_screen_reset(m_screen, 1);
}

Term::~Term() { vterm_free(m_vterm); }

void Term::emit(Event event) {
  if (m_sink)
    m_sink(std::move(event));
}

// ---- Output -----------------------------------------------------------------

void Term::feed(std::string_view bytes) {
  if (m_utf8_tail.empty()) {
    feed_read(bytes);
    return;
  }
  std::string joined = std::exchange(m_utf8_tail, {});
  joined.append(bytes);
  feed_read(joined);
}

namespace {

// The length a UTF-8 character's first byte says it has; 0 for a byte
// that continues one, 1 for ASCII and for a byte no character starts with.
std::size_t utf8_length(unsigned char byte) {
  if (byte < 0x80 || byte >= 0xF8)
    return 1;
  if (byte < 0xC0)
    return 0;
  return byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
}

constexpr std::string_view k_replacement = "\xef\xbf\xbd";

}  // namespace

void Term::feed_read(std::string_view bytes) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (m_scan == ScanState::Ground) {
      // Only an ESC and the two shifts between character sets mean anything
      // to the scanner between sequences: plain text goes to libvterm as it
      // comes, but for its broken characters.
      const char* rest = bytes.data() + i;
      std::size_t length = bytes.size() - i;
      for (const int wanted : {0x1B, 0x0E, 0x0F})
        if (const void* found = std::memchr(rest, wanted, length))
          length = static_cast<std::size_t>(static_cast<const char*>(found) - rest);
      const bool ends_read = length == bytes.size() - i;
      start = write_text(bytes, start, i, i + length, ends_read);
      if (ends_read)
        return;
      i += length;
    }
    const Pass pass = scan(static_cast<unsigned char>(bytes[i]));
    if (pass != Pass::Keep) {
      if (i > start)
        vterm_input_write(m_vterm, bytes.data() + start, i - start);
      if (pass == Pass::CancelAndDrop)
        vterm_input_write(m_vterm, "\x18", 1);
      if (pass == Pass::EscapeThenKeep) {
        vterm_input_write(m_vterm, "\x1b", 1);
        start = i;
      } else {
        start = i + 1;
        if (m_after != 0)
          finish_sequence();
        continue;
      }
    }
    if (m_after == 0)
      continue;
    vterm_input_write(m_vterm, bytes.data() + start, i + 1 - start);
    start = i + 1;
    finish_sequence();
  }
  if (start < bytes.size())
    vterm_input_write(m_vterm, bytes.data() + start, bytes.size() - start);
}

std::size_t Term::write_text(std::string_view bytes, std::size_t start, std::size_t from, std::size_t end,
                             bool ends_read) {
  // libvterm 0.1.4 keeps the first bytes of a character that a control
  // breaks off and draws its replacement later, after the control (on the
  // next line after a newline) or never (after an escape sequence). Each
  // broken character, and each byte that continues none, is written here
  // as one replacement character in its place, as xterm draws it, so that
  // libvterm only sees whole characters. The last character printed is
  // written apart, to learn the width of libvterm's last glyph, which its
  // repeat needs.
  std::size_t at = from;
  // The last printed character that is not ASCII, written apart below.
  std::size_t last_first = end;
  std::size_t last_end = end;
  const auto flush_to = [&](std::size_t to) {
    if (to > start)
      vterm_input_write(m_vterm, bytes.data() + start, to - start);
  };
  const auto measured = [&](std::string_view glyph) {
    VTermPos before{};
    vterm_state_get_cursorpos(m_state, &before);
    vterm_input_write(m_vterm, glyph.data(), glyph.size());
    VTermPos after{};
    vterm_state_get_cursorpos(m_state, &after);
    // A glyph that moved the cursor on its line, or to the next one where
    // it wrapped.
    const int width = after.row == before.row && after.col > before.col ? after.col - before.col
                      : after.row != before.row                        ? after.col
                                                                       : 0;
    m_repeatable = width > 0;
    m_repeat_width = width > 0 ? width : 1;
  };
  // Writes the bytes up to the last character that is not ASCII, and that
  // character apart.
  const auto write_last = [&] {
    if (last_first >= end)
      return;
    flush_to(last_first);
    measured(bytes.substr(last_first, last_end - last_first));
    start = last_end;
    last_first = last_end = end;
  };
  while (at < end) {
    std::size_t ascii = at;
    while (ascii < end && static_cast<unsigned char>(bytes[ascii]) < 0x80)
      ++ascii;
    if (ascii > at) {
      // libvterm 0.1.4 reads the text of one write in the character set its
      // first byte picks: ASCII after a character that is not would be read
      // as UTF-8, past the line-drawing set. It starts a write of its own.
      if (at > from && static_cast<unsigned char>(bytes[at - 1]) >= 0x80 &&
          static_cast<unsigned char>(bytes[at]) >= 0x20) {
        write_last();
        flush_to(at);
        start = at;
      }
      // Of ASCII, only the last character printed matters here.
      for (std::size_t back = ascii; back > at; --back)
        if (bytes[back - 1] >= 0x20 && bytes[back - 1] != 0x7F) {
          m_repeatable = true;
          m_repeat_width = 1;
          last_first = last_end = end;
          break;
        }
      at = ascii;
      continue;
    }
    const auto byte = static_cast<unsigned char>(bytes[at]);
    const std::size_t length = utf8_length(byte);
    std::size_t whole = 1;
    while (length > 1 && whole < length && at + whole < end &&
           (static_cast<unsigned char>(bytes[at + whole]) & 0xC0) == 0x80)
      ++whole;
    if (whole == length && length > 1) {
      last_first = at;
      last_end = at + length;
      at += length;
      continue;
    }
    if (at + whole == end && ends_read && length > 1) {
      // The read cut it: the next read begins with its first bytes.
      write_last();
      flush_to(at);
      m_utf8_tail.assign(bytes.substr(at, end - at));
      return end;
    }
    // A broken character, or a byte no character starts with.
    flush_to(at);
    measured(k_replacement);
    last_first = last_end = end;
    at += whole;
    start = at;
  }
  write_last();
  flush_to(end);
  return end;
}

void Term::feed_fresh(std::string_view bytes) {
  if (m_scan != ScanState::Ground) {
    // CAN ends whatever sequence the program left unfinished.
    vterm_input_write(m_vterm, "\x18", 1);
    m_scan = ScanState::Ground;
  }
  feed(bytes);
}

void Term::finish_sequence() {
  const std::uint16_t after = std::exchange(m_after, 0);
  if (after & k_after_sgr)
    finish_sgr();
  if (after & k_after_clear_scrollback)
    clear_scrollback();
  if (after & k_after_column_mode) {
    // Switching between 80 and 132 columns clears the screen, resets the
    // scrolling region and homes the cursor, also where the grid keeps the
    // size of its element.
    static constexpr std::string_view k_column_mode = "\x1b[r\x1b[2J\x1b[H";
    vterm_input_write(m_vterm, k_column_mode.data(), k_column_mode.size());
  }
  if (after & k_after_restore_charsets)
    restore_charsets();
  if (after & k_after_soft_reset)
    soft_reset();
  if (after & k_after_repeat) {
    const std::string repeat = fmt::format("\x1b[{}b", m_repeat_columns);
    vterm_input_write(m_vterm, repeat.data(), repeat.size());
  }
  if (after & k_after_mode_list)
    apply_mode_list();
  if (after & k_after_dcs)
    finish_dcs();
  if (after & k_after_cursor_report)
    report_cursor();
  if (after & k_after_line_size)
    change_line_size();
  if (after & k_after_erase)
    erase_kept_halves(m_erase_command, m_erase_mode);
  if (after & k_after_tertiary_attributes)
    // A unit id of zeros, as xterm answers.
    emit(event::PtyWrite{"\x1bP!|00000000\x1b\\"});
  if (after & k_after_full_reset) {
    m_modes = Modes{};
    m_repeatable = false;
    reset_tracked();
    m_kept_halves.clear();
    if (m_reverse_screen)
      vterm_input_write(m_vterm, "\x1b[?5l", 6);
  }
}

std::string Term::ask(std::string_view query) {
  std::string answer;
  m_capture = &answer;
  vterm_input_write(m_vterm, query.data(), query.size());
  m_capture = nullptr;
  return answer;
}

namespace {

// The number that follows `marker` in an answer of libvterm, or `otherwise`.
long number_after(std::string_view answer, std::string_view marker, long otherwise) {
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

}  // namespace

void Term::apply_mode_list() {
  const std::vector<long> modes = std::exchange(m_mode_list, {});
  for (const long mode : modes) {
    if (m_mode_list_private)
      apply_private_mode(mode, m_mode_list_set);
    else if (mode == 4)
      m_insert = m_mode_list_set;
    const std::string one = fmt::format("\x1b[{}{}{}", m_mode_list_private ? "?" : "", mode, m_mode_list_set ? 'h' : 'l');
    vterm_input_write(m_vterm, one.data(), one.size());
    // What this mode asks of us once libvterm has it (a column-mode switch
    // clears the screen), before the next mode goes.
    if (m_after != 0)
      finish_sequence();
  }
}

void Term::finish_dcs() {
  const std::string text = std::exchange(m_dcs, {});
  if (m_dcs_overflow || !text.starts_with("$q"))
    return;
  const std::string_view request = std::string_view(text).substr(2);
  // What libvterm 0.1.4 answers itself: the pen, the margins and the cursor
  // style. For any other request its answer reads memory it was never
  // given, so the answer that xterm gives ("not a valid request") is ours,
  // and never holds the request's own bytes.
  static constexpr std::string_view k_known[] = {"m", "r", "s", " q", "\"q"};
  if (std::find(std::begin(k_known), std::end(k_known), request) != std::end(k_known)) {
    const std::string forward = "\x1bP$q" + std::string(request) + "\x1b\\";
    vterm_input_write(m_vterm, forward.data(), forward.size());
    return;
  }
  emit(event::PtyWrite{"\x1bP0$r\x1b\\"});
}

void Term::report_cursor() {
  VTermPos at{};
  vterm_state_get_cursorpos(m_state, &at);
  long row = at.row + 1;
  long column = at.col + 1;
  if (number_after(ask("\x1b[?6$p"), "?6;", 2) == 1) {
    // In origin mode the home position is the margins' top left corner.
    row -= number_after(ask("\x1bP$qr\x1b\\"), "$r", 1) - 1;
    column -= number_after(ask("\x1bP$qs\x1b\\"), "$r", 1) - 1;
  }
  emit(event::PtyWrite{fmt::format("\x1b[{}{};{}R", m_report_private ? "?" : "", row, column)});
}

void Term::change_line_size() {
  VTermPos at{};
  vterm_state_get_cursorpos(m_state, &at);
  const int row = at.row;
  const VTermLineInfo* info = vterm_state_get_lineinfo(m_state, row);
  const bool was_double = info != nullptr && info->doublewidth;
  const bool to_double = m_line_size != '5';
  if (to_double && !was_double) {
    // libvterm erases the half that a double-width line cannot show; xterm
    // keeps it for when the line is single width again.
    auto half = std::make_unique<StoredLine>();
    for (int column = m_columns / 2; column < m_columns; ++column) {
      VTermScreenCell cell;
      vterm_screen_get_cell(m_screen, VTermPos{row, column}, &cell);
      half->cells.push_back(cell);
    }
    forget_kept_halves(row, row + 1);
    m_kept_halves.emplace_back(row, std::move(half));
  }
  const char sequence[] = {'\x1b', '#', static_cast<char>(m_line_size)};
  vterm_input_write(m_vterm, sequence, sizeof sequence);
  if (to_double || !was_double)
    return;
  for (auto it = m_kept_halves.begin(); it != m_kept_halves.end(); ++it) {
    if (it->first != row)
      continue;
    std::unique_ptr<StoredLine> half = std::move(it->second);
    m_kept_halves.erase(it);
    show_kept_half(row, *half);
    return;
  }
}

namespace {

void append_color(std::string& out, const VTermColor& color, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color))
    out += foreground ? "\x1b[39m" : "\x1b[49m";
  else if (VTERM_COLOR_IS_INDEXED(&color))
    out += fmt::format("\x1b[{};5;{}m", foreground ? 38 : 48, color.indexed.idx);
  else
    out += fmt::format("\x1b[{};2;{};{};{}m", foreground ? 38 : 48, color.rgb.red, color.rgb.green, color.rgb.blue);
}

// The SGR sequences of a pen: its attributes and font, then each colour in
// a sequence of its own, so that none holds more parameters than libvterm
// keeps (sixteen).
std::string pen_sgr(bool bold, int underline, bool italic, bool blink, bool reverse, bool strike, int font,
                    const VTermColor& foreground, const VTermColor& background) {
  std::string out = "\x1b[0";
  if (bold)
    out += ";1";
  if (italic)
    out += ";3";
  static constexpr std::string_view k_underlines[] = {"", ";4", ";21", ";4:3"};
  out += k_underlines[underline & 3];
  if (blink)
    out += ";5";
  if (reverse)
    out += ";7";
  if (strike)
    out += ";9";
  out += fmt::format(";{}m", 10 + font);
  append_color(out, foreground, true);
  append_color(out, background, false);
  return out;
}

}  // namespace

void Term::show_kept_half(int row, const StoredLine& half) {
  // The cells are printed back where they were, with nothing of the
  // program's state in their way (insert mode, origin mode, the character
  // sets), and the cursor, pen and that state are put back afterwards.
  VTermPos at{};
  vterm_state_get_cursorpos(m_state, &at);
  const bool origin = number_after(ask("\x1b[?6$p"), "?6;", 2) == 1;
  VTermValue value;
  auto attr = [&](VTermAttr which) {
    vterm_state_get_penattr(m_state, which, &value);
    return value;
  };
  const bool bold = attr(VTERM_ATTR_BOLD).boolean != 0;
  const int underline = attr(VTERM_ATTR_UNDERLINE).number;
  const bool italic = attr(VTERM_ATTR_ITALIC).boolean != 0;
  const bool blink = attr(VTERM_ATTR_BLINK).boolean != 0;
  const bool reverse = attr(VTERM_ATTR_REVERSE).boolean != 0;
  const bool strike = attr(VTERM_ATTR_STRIKE).boolean != 0;
  const int font = attr(VTERM_ATTR_FONT).number;
  const VTermColor foreground = attr(VTERM_ATTR_FOREGROUND).color;
  const VTermColor background = attr(VTERM_ATTR_BACKGROUND).color;
  std::string out;
  if (m_insert)
    out += "\x1b[4l";
  if (origin)
    out += "\x1b[?6l";
  out += "\x1b(B\x0f";
  out += fmt::format("\x1b[{};{}H", row + 1, m_columns / 2 + 1);
  for (const VTermScreenCell& cell : half.cells) {
    // The right half of a wide character comes with its left half.
    if (cell.chars[0] == static_cast<std::uint32_t>(-1))
      continue;
    // A cell read from a reversed screen has its reverse flipped.
    out += pen_sgr(cell.attrs.bold, cell.attrs.underline, cell.attrs.italic, cell.attrs.blink,
                   (cell.attrs.reverse != 0) != m_reverse_screen, cell.attrs.strike, cell.attrs.font, cell.fg,
                   cell.bg);
    if (cell.chars[0] == 0) {
      out += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
      append_utf8(out, static_cast<char32_t>(cell.chars[i]));
  }
  out += pen_sgr(bold, underline, italic, blink, reverse, strike, font, foreground, background);
  out += charsets_text();
  long cursor_row = at.row + 1;
  long cursor_column = at.col + 1;
  if (origin) {
    out += "\x1b[?6h";
    cursor_row -= number_after(ask("\x1bP$qr\x1b\\"), "$r", 1) - 1;
    cursor_column -= number_after(ask("\x1bP$qs\x1b\\"), "$r", 1) - 1;
  }
  out += fmt::format("\x1b[{};{}H", cursor_row, cursor_column);
  if (m_insert)
    out += "\x1b[4h";
  vterm_input_write(m_vterm, out.data(), out.size());
}

void Term::forget_kept_halves(int first_row, int end_row) {
  std::erase_if(m_kept_halves, [&](const auto& kept) { return kept.first >= first_row && kept.first < end_row; });
}

void Term::erase_kept_halves(unsigned char command, long mode) {
  VTermPos at{};
  vterm_state_get_cursorpos(m_state, &at);
  if (command == 'K') {
    if (mode != 1)
      forget_kept_halves(at.row, at.row + 1);
    return;
  }
  if (mode == 0)
    forget_kept_halves(at.row, m_lines);
  else if (mode == 1)
    forget_kept_halves(0, at.row);
  else
    m_kept_halves.clear();
}

void Term::moved(int dest_start, int src_start, int src_end, int start_col, int end_col) {
  if (m_kept_halves.empty())
    return;
  const int by = dest_start - src_start;
  const int low = std::min(src_start, dest_start);
  const int high = std::max(src_end, src_end + by);
  const bool whole_lines = start_col == 0 && end_col >= m_columns;
  // Whole lines that scroll take their kept halves with them; lines that
  // the scroll covers or that move only in part lose theirs.
  std::erase_if(m_kept_halves, [&](const auto& kept) {
    if (kept.first < low || kept.first >= high)
      return false;
    return !whole_lines || kept.first < src_start || kept.first >= src_end;
  });
  if (whole_lines)
    for (auto& kept : m_kept_halves)
      if (kept.first >= src_start && kept.first < src_end)
        kept.first += by;
}

void Term::restore_charsets() {
  m_charsets = m_saved_charsets;
  const std::string out = charsets_text();
  vterm_input_write(m_vterm, out.data(), out.size());
}

std::string Term::charsets_text() const {
  std::string out;
  static constexpr std::string_view k_ascii[] = {"\x1b(B", "\x1b)B", "\x1b*B", "\x1b+B"};
  for (std::size_t g = 0; g < 4; ++g)
    out += m_charsets.designations[g].empty() ? std::string(k_ascii[g]) : m_charsets.designations[g];
  static constexpr std::string_view k_gl[] = {"\x0f", "\x0e", "\x1bn", "\x1bo"};
  static constexpr std::string_view k_gr[] = {"", "\x1b~", "\x1b}", "\x1b|"};
  out += k_gl[m_charsets.gl & 3];
  out += k_gr[m_charsets.gr & 3];
  return out;
}

void Term::reset_tracked() {
  m_modes.app_cursor = false;
  m_insert = false;
  m_dim = m_hidden = false;
  m_applied_font = 0;
  m_charsets = m_saved_charsets = Charsets{};
}

void Term::soft_reset() {
  // libvterm ignores a soft reset (DECSTR): it is done here as the VT510
  // and xterm do it. The cursor becomes visible; insert mode, origin mode,
  // the application cursor keys and the margins go off; the pen
  // is plain and the character sets are ASCII; the saved cursor is the home
  // position with those defaults. The cursor stays where it is, and the
  // screen, the autowrap mode and the mouse and paste modes as they are.
  VTermPos at{};
  vterm_state_get_cursorpos(m_state, &at);
  static constexpr std::string_view k_defaults = "\x1b[?25h\x1b[4l\x1b[?6l\x1b[?1l\x1b>\x1b[?69l\x1b[r\x1b[m";
  vterm_input_write(m_vterm, k_defaults.data(), k_defaults.size());
  restore_charsets();
  const std::string saved = fmt::format("\x1b[H\x1b" "7\x1b[{};{}H", at.row + 1, at.col + 1);
  vterm_input_write(m_vterm, saved.data(), saved.size());
}

void Term::clear_scrollback() {
  m_scrollback.clear();
  m_display_offset = 0;
  if (m_selection && (m_selection->first.point.line < 0 || m_selection->second.point.line < 0))
    m_selection.reset();
}

void Term::escape_final(unsigned char byte) {
  if (m_esc_intermediates.empty()) {
    switch (byte) {
      case '7':
        m_saved_charsets = m_charsets;
        break;
      case '8':
        m_after |= k_after_restore_charsets;
        break;
      case 'n':
        m_charsets.gl = 2;
        break;
      case 'o':
        m_charsets.gl = 3;
        break;
      case '~':
        m_charsets.gr = 1;
        break;
      case '}':
        m_charsets.gr = 2;
        break;
      case '|':
        m_charsets.gr = 3;
        break;
      default:
        break;
    }
    return;
  }
  // ESC ( ) * + designate G0 … G3 for a set of 94 characters, ESC - . / G1 …
  // G3 for one of 96.
  static constexpr std::string_view k_designators = "()*+-./";
  const std::size_t at = k_designators.find(m_esc_intermediates[0]);
  if (at == std::string_view::npos)
    return;
  const std::size_t g = at < 4 ? at : at - 3;
  m_charsets.designations[g] = "\x1b" + m_esc_intermediates + static_cast<char>(byte);
}

void Term::finish_sgr() {
  const std::uint8_t wanted = static_cast<std::uint8_t>((m_dim ? 1 : 0) | (m_hidden ? 2 : 0));
  if (wanted == m_applied_font)
    return;
  // Dim and hidden ride in the pen's font number, which nothing draws.
  char text[8];
  int length = std::snprintf(text, sizeof text, "\x1b[%dm", 10 + wanted);
  vterm_input_write(m_vterm, text, static_cast<std::size_t>(length));
  m_applied_font = wanted;
}

void Term::apply_private_mode(long mode, bool set) {
  switch (mode) {
    case 1:
      m_modes.app_cursor = set;
      break;
    case 3:
      m_after |= k_after_column_mode;
      m_kept_halves.clear();
      break;
    case 1000:
      m_modes.mouse_click = set;
      break;
    case 1002:
      m_modes.mouse_drag = set;
      break;
    case 1003:
      m_modes.mouse_motion = set;
      break;
    case 1006:
      m_modes.sgr_mouse = set;
      break;
    case 47:
    case 1047:
      m_kept_halves.clear();
      break;
    case 1048:
    case 1049:
      // Saving the cursor saves the character sets with it.
      if (set)
        m_saved_charsets = m_charsets;
      else
        m_after |= k_after_restore_charsets;
      if (mode == 1049)
        m_kept_halves.clear();
      break;
    case 1007:
      m_modes.alternate_scroll = set;
      break;
    case 2004:
      m_modes.bracketed_paste = set;
      break;
    default:
      break;
  }
}

bool Term::control_inside_sequence(unsigned char byte) {
  if (byte == 0x1B)
    begin_escape();
  else if (byte == 0x18 || byte == 0x1A)
    m_scan = ScanState::Ground;
  return byte < 0x20;
}

Term::Pass Term::scan(unsigned char byte) {
  // The locking shifts run wherever libvterm runs controls: between
  // sequences and inside an escape or a CSI sequence.
  if ((byte == 0x0E || byte == 0x0F) &&
      (m_scan == ScanState::Ground || m_scan == ScanState::Escape || m_scan == ScanState::Csi))
    m_charsets.gl = byte == 0x0E ? 1 : 0;
  switch (m_scan) {
    case ScanState::Ground:
      if (byte == 0x1B)
        begin_escape();
      return Pass::Keep;
    case ScanState::CsiDiscard:
      // The rest of a sequence that libvterm could not hold, up to its end.
      if (byte == 0x1B) {
        begin_escape();
        return Pass::Keep;
      }
      if (byte >= 0x40 && byte <= 0x7E)
        m_scan = ScanState::Ground;
      return Pass::Drop;
    case ScanState::Osc:
      if (byte == 0x07) {
        finish_osc();
        m_scan = ScanState::Ground;
      } else if (byte == 0x18 || byte == 0x1A) {
        m_scan = ScanState::Ground;
      } else if (byte == 0x1B) {
        m_scan = ScanState::OscEscape;
      } else if (m_osc.size() < k_max_osc) {
        m_osc += static_cast<char>(byte);
      } else {
        m_osc_overflow = true;
      }
      return Pass::Drop;
    case ScanState::OscEscape:
      finish_osc();
      if (byte == '\\') {
        m_scan = ScanState::Ground;
        return Pass::Drop;
      }
      return escape_after_string(byte);
    case ScanState::Dcs:
      // Controls inside the string do nothing, as in xterm: none of them
      // moves the cursor while the string is read.
      if (byte == 0x07) {
        m_scan = ScanState::Ground;
        m_after |= k_after_dcs;
      } else if (byte == 0x18 || byte == 0x1A) {
        m_scan = ScanState::Ground;
      } else if (byte == 0x1B) {
        m_scan = ScanState::DcsEscape;
      } else if (byte >= 0x20) {
        if (m_dcs.size() < k_max_dcs)
          m_dcs += static_cast<char>(byte);
        else
          m_dcs_overflow = true;
      }
      return Pass::Drop;
    case ScanState::DcsEscape:
      if (byte == '\\') {
        m_scan = ScanState::Ground;
        m_after |= k_after_dcs;
        return Pass::Drop;
      }
      // Another sequence cuts the string short: it asks nothing.
      return escape_after_string(byte);
    case ScanState::Ignored:
      if (byte == 0x07 || byte == 0x18 || byte == 0x1A)
        m_scan = ScanState::Ground;
      else if (byte == 0x1B)
        m_scan = ScanState::IgnoredEscape;
      return Pass::Drop;
    case ScanState::IgnoredEscape:
      if (byte == '\\') {
        m_scan = ScanState::Ground;
        return Pass::Drop;
      }
      return escape_after_string(byte);
    case ScanState::Escape:
      if (control_inside_sequence(byte))
        return Pass::Keep;
      // libvterm passes over DEL and bytes past ASCII inside an escape
      // sequence: the sequence goes on.
      if (byte >= 0x7F)
        return Pass::Keep;
      if (byte < 0x30) {
        // Intermediates (ESC ( B) keep the escape open.
        if (m_esc_intermediates.size() < k_max_escape_intermediates)
          m_esc_intermediates += static_cast<char>(byte);
        return Pass::Keep;
      }
      // libvterm starts a CSI, OSC or DCS sequence at these finals whatever
      // intermediates came before them; the scanner does as it does.
      if (!m_esc_intermediates.empty() && byte != '[' && byte != ']' && byte != 'P') {
        m_scan = ScanState::Ground;
        if (m_esc_intermediates == "#" && byte >= '3' && byte <= '6') {
          // The line's size changes here, once what came before is parsed.
          m_line_size = byte;
          m_after |= k_after_line_size;
          return Pass::CancelAndDrop;
        }
        if (m_esc_intermediates == "#" && byte == '8')
          m_kept_halves.clear();
        escape_final(byte);
        return Pass::Keep;
      }
      switch (byte) {
        case '[':
          m_scan = ScanState::Csi;
          m_csi_leader = 0;
          m_csi_intermediates.clear();
          m_csi_params.clear();
          m_csi_value = -1;
          m_csi_sub = false;
          m_csi_separators = 0;
          m_csi_extra = 0;
          return Pass::Keep;
        case ']':
          // The ESC already went to libvterm: CAN takes it back.
          m_scan = ScanState::Osc;
          m_osc.clear();
          m_osc_overflow = false;
          return Pass::CancelAndDrop;
        case 'P':
          m_scan = ScanState::Dcs;
          m_dcs.clear();
          m_dcs_overflow = false;
          return Pass::CancelAndDrop;
        case '_':
        case '^':
        case 'X':
          // libvterm 0.1.4 would print these strings as text; xterm
          // swallows them.
          m_scan = ScanState::Ignored;
          return Pass::CancelAndDrop;
        case 'c':
          // A full reset: the pen, the modes and the character sets start
          // over, once libvterm has seen what came before it.
          m_after |= k_after_full_reset;
          m_scan = ScanState::Ground;
          return Pass::Keep;
        default:
          escape_final(byte);
          m_scan = ScanState::Ground;
          return Pass::Keep;
      }
    case ScanState::Csi:
      break;
  }
  // Inside a CSI sequence. libvterm 0.1.4 ends one at a parameter byte
  // after an intermediate, or a leader byte after a parameter, and drops
  // that byte: what follows is text. The scanner ends it there too.
  const bool in_parameters = m_csi_value != -1 || m_csi_separators > 0;
  const bool after_intermediates = !m_csi_intermediates.empty();
  if ((byte >= 0x30 && byte <= 0x3F && after_intermediates) ||
      (byte >= 0x3C && byte <= 0x3F && in_parameters)) {
    m_scan = ScanState::Ground;
    return Pass::Keep;
  }
  if (byte >= '0' && byte <= '9') {
    // libvterm multiplies without a bound and repeats some operations that
    // many times: digits past five are left out.
    if (m_csi_value >= 10'000)
      return Pass::Drop;
    if (m_csi_value < 0)
      m_csi_value = 0;
    m_csi_value = std::min(m_csi_value * 10 + (byte - '0'), k_max_param);
    return Pass::Keep;
  }
  if (byte == ';' || byte == ':') {
    // libvterm keeps sixteen parameters and writes past them: a longer
    // sequence is cancelled there and the rest of it dropped.
    if (++m_csi_separators >= k_vterm_max_args) {
      m_scan = ScanState::CsiDiscard;
      return Pass::CancelAndDrop;
    }
    // What follows a ':' is a sub-parameter of the parameter before it.
    if (m_csi_params.size() < k_max_params)
      m_csi_params.push_back(CsiParam{m_csi_value, m_csi_sub});
    m_csi_value = -1;
    m_csi_sub = byte == ':';
    return Pass::Keep;
  }
  if ((byte >= 0x3C && byte <= 0x3F) || (byte >= 0x20 && byte <= 0x2F)) {
    if (++m_csi_extra >= k_vterm_max_extra) {
      m_scan = ScanState::CsiDiscard;
      return Pass::CancelAndDrop;
    }
  }
  if (byte >= 0x3C && byte <= 0x3F) {
    // A leader of more than one byte is none that libvterm acts on.
    m_csi_leader = m_csi_leader == 0 ? static_cast<char>(byte) : k_csi_unknown_leader;
    return Pass::Keep;
  }
  if (byte >= 0x20 && byte <= 0x2F) {
    m_csi_intermediates += static_cast<char>(byte);
    return Pass::Keep;
  }
  // DEL is passed over inside a CSI sequence too.
  if (control_inside_sequence(byte) || byte == 0x7F)
    return Pass::Keep;
  m_scan = ScanState::Ground;
  if (m_csi_params.size() < k_max_params)
    m_csi_params.push_back(CsiParam{m_csi_value, m_csi_sub});
  return csi_final(byte);
}

Term::Pass Term::escape_after_string(unsigned char byte) {
  // The string ends, and the ESC we held back begins the next sequence:
  // what that sequence needs of libvterm decides whether it sees the ESC.
  begin_escape();
  return scan(byte) == Pass::Keep ? Pass::EscapeThenKeep : Pass::Drop;
}

Term::Pass Term::csi_final(unsigned char byte) {
  if (!m_csi_intermediates.empty()) {
    if (m_csi_leader == 0 && m_csi_intermediates == "!" && byte == 'p') {
      reset_tracked();
      m_after |= k_after_soft_reset;
    }
    return Pass::Keep;
  }
  const CsiParam first = m_csi_params.front();
  if ((m_csi_leader == '?' || m_csi_leader == 0) && (byte == 'h' || byte == 'l')) {
    std::vector<long> modes;
    for (const CsiParam& mode : m_csi_params)
      if (!mode.sub && mode.value >= 0)
        modes.push_back(mode.value);
    const bool set = byte == 'h';
    if (modes.size() > 1) {
      // libvterm would apply the first mode alone: each goes to it on its own.
      m_mode_list = std::move(modes);
      m_mode_list_private = m_csi_leader == '?';
      m_mode_list_set = set;
      m_after |= k_after_mode_list;
      return Pass::CancelAndDrop;
    }
    for (long mode : modes) {
      if (m_csi_leader == '?')
        apply_private_mode(mode, set);
      else if (mode == 4)
        m_insert = set;
    }
    return Pass::Keep;
  }
  if ((m_csi_leader == '?' || m_csi_leader == 0) && byte == 'n' && first.value == 6 && !first.sub) {
    // libvterm 0.1.4 reports the cursor from the screen's corner also in
    // origin mode.
    m_report_private = m_csi_leader == '?';
    m_after |= k_after_cursor_report;
    return Pass::CancelAndDrop;
  }
  if (m_csi_leader == 0 && byte == 'b') {
    // libvterm 0.1.4 repeats the last glyph (REP) for as many columns as
    // asked, and loops for ever where the glyph has no width: before
    // anything was printed, after a full reset, or after a character of no
    // width. Only a repeat of a glyph that moved the cursor reaches it (one
    // at the line's end, which did not, would only be drawn again where it
    // stands), and a wide one's count is made one of columns.
    if (!m_repeatable)
      return Pass::CancelAndDrop;
    if (m_repeat_width > 1 && !first.sub && m_csi_params.size() == 1) {
      m_repeat_columns = std::min(std::max(first.value, 1L) * m_repeat_width, k_max_param);
      m_after |= k_after_repeat;
      return Pass::CancelAndDrop;
    }
  }
  if (m_csi_leader == '=' && byte == 'c' && first.value <= 0 && !first.sub)
    m_after |= k_after_tertiary_attributes;
  if ((m_csi_leader == '?' || m_csi_leader == 0) && (byte == 'J' || byte == 'K') && !m_kept_halves.empty()) {
    m_erase_command = byte;
    m_erase_mode = first.value < 0 ? 0 : first.value;
    m_after |= k_after_erase;
  }
  if (m_csi_leader == 0 && byte == 'J' && first.value == 3 && !first.sub) {
    // Erase the saved lines (what `clear` sends), which libvterm ignores.
    m_after |= k_after_clear_scrollback;
    return Pass::Keep;
  }
  if (m_csi_leader != 0 || byte != 'm')
    return Pass::Keep;
  // SGR: follow dim, hidden, and the font number that libvterm keeps.
  for (std::size_t i = 0; i < m_csi_params.size(); ++i) {
    const CsiParam& param = m_csi_params[i];
    if (param.sub)
      continue;
    const long p = param.value < 0 ? 0 : param.value;
    switch (p) {
      case 0:
        m_dim = m_hidden = false;
        m_applied_font = 0;
        break;
      case 2:
        m_dim = true;
        break;
      case 22:
        m_dim = false;
        break;
      case 8:
        m_hidden = true;
        break;
      case 28:
        m_hidden = false;
        break;
      case 38:
      case 48:
      case 58:
        // The semicolon forms carry their colour in the next parameters.
        if (i + 1 < m_csi_params.size() && !m_csi_params[i + 1].sub) {
          const long kind = m_csi_params[i + 1].value;
          if (kind == 5)
            i += 2;
          else if (kind == 2)
            i += 4;
        }
        break;
      default:
        if (p >= 10 && p <= 19)
          m_applied_font = static_cast<std::uint8_t>(p - 10);
        break;
    }
  }
  m_after |= k_after_sgr;
  return Pass::Keep;
}

void Term::finish_osc() {
  if (!m_osc_overflow)
    handle_osc(m_osc);
  m_osc.clear();
  m_osc_overflow = false;
}

void Term::handle_osc(std::string_view text) {
  std::size_t semicolon = text.find(';');
  auto number = parse_number(text.substr(0, semicolon));
  if (!number)
    return;
  std::string_view rest = semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
  switch (*number) {
    case 0:
    case 2:
      if (rest.empty())
        emit(event::ResetTitle{});
      else
        emit(event::Title{std::string(rest)});
      return;
    case 4: {
      // Pairs of an index and a colour: a value to set, or "?" to ask.
      while (!rest.empty()) {
        std::size_t a = rest.find(';');
        if (a == std::string_view::npos)
          return;
        auto index = parse_number(rest.substr(0, a));
        rest.remove_prefix(a + 1);
        std::size_t b = rest.find(';');
        std::string_view colour = rest.substr(0, b);
        rest = b == std::string_view::npos ? std::string_view() : rest.substr(b + 1);
        if (!index || *index > 255)
          continue;
        if (colour == "?") {
          unsigned i = *index;
          emit(event::ColorQuery{static_cast<std::uint16_t>(i),
                                 [i](Rgb rgb) { return color_reply(fmt::format("4;{}", i), rgb); }});
        } else if (auto rgb = parse_color(colour)) {
          m_overrides[*index] = *rgb;
        }
      }
      return;
    }
    case 10:
    case 11:
    case 12: {
      const auto index = static_cast<std::uint16_t>(k_named_foreground + (*number - 10));
      if (rest == "?") {
        if (*number == 12)
          return;
        unsigned n = *number;
        emit(event::ColorQuery{index, [n](Rgb rgb) { return color_reply(fmt::format("{}", n), rgb); }});
      } else if (auto rgb = parse_color(rest)) {
        m_overrides[index] = *rgb;
      }
      return;
    }
    case 104:
      if (rest.empty()) {
        for (std::size_t i = 0; i < 256; ++i)
          m_overrides[i].reset();
        return;
      }
      while (!rest.empty()) {
        std::size_t a = rest.find(';');
        if (auto index = parse_number(rest.substr(0, a)); index && *index < 256)
          m_overrides[*index].reset();
        rest = a == std::string_view::npos ? std::string_view() : rest.substr(a + 1);
      }
      return;
    case 110:
    case 111:
    case 112:
      m_overrides[k_named_foreground + (*number - 110)].reset();
      return;
    default:
      // OSC 52 (clipboard) among others: never honoured.
      return;
  }
}

int Term::handle_csi(const char* leader, const long args[], int argcount, const char* intermed, char command) {
  if (command != 't' || (leader != nullptr && leader[0] != 0) || (intermed != nullptr && intermed[0] != 0) ||
      argcount < 1)
    return 0;
  const long what = CSI_ARG(args[0]);
  if (what == 14) {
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
  line->cells.assign(begin, begin + used);
  // Storage far larger than the line (a wide screen's lines, given to short
  // ones) goes, so the scrollback holds about what it shows.
  if (line->cells.capacity() > 2 * line->cells.size() + 16)
    line->cells.shrink_to_fit();
  m_scrollback.push_front(std::move(line));
  // What the user looks at stays put while output scrolls below it.
  if (m_display_offset > 0)
    m_display_offset = std::min(m_display_offset + 1, m_scrollback.size());
  if (m_selection) {
    --m_selection->first.point.line;
    --m_selection->second.point.line;
  }
}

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
    if (static_cast<std::size_t>(i) < line->cells.size()) {
      out[i] = line->cells[static_cast<std::size_t>(i)];
    } else {
      std::memset(&out[i], 0, sizeof out[i]);
      out[i].width = 1;
      out[i].fg = fg;
      out[i].bg = bg;
    }
  }
  m_display_offset = std::min(m_display_offset, m_scrollback.size());
  if (m_selection) {
    ++m_selection->first.point.line;
    ++m_selection->second.point.line;
  }
  return 1;
}

// ---- Reading -----------------------------------------------------------------

void Term::resize(std::uint16_t lines, std::uint16_t columns) {
  lines = clamp_size(lines, 1);
  columns = clamp_size(columns, 1);
  if (lines == m_lines && columns == m_columns)
    return;
  m_lines = lines;
  m_columns = columns;
  m_kept_halves.clear();
  vterm_set_size(m_vterm, lines, columns);
  // libvterm 0.1.4 keeps the margins where they were, also outside a grid
  // that became smaller, and then scrolls memory it does not own: a resize
  // sets them to the whole screen, as xterm's does, and keeps the cursor.
  const long top = number_after(ask("\x1bP$qr\x1b\\"), "$r", 1);
  const long bottom = number_after(ask("\x1bP$qr\x1b\\"), ";", lines);
  const bool side_margins = number_after(ask("\x1b[?69$p"), "?69;", 2) == 1;
  if (top != 1 || bottom != lines || side_margins) {
    VTermPos at{};
    vterm_state_get_cursorpos(m_state, &at);
    const std::string reset = fmt::format("\x1b[r{}\x1b[{};{}H", side_margins ? "\x1b[s" : "", at.row + 1, at.col + 1);
    vterm_input_write(m_vterm, reset.data(), reset.size());
  }
  m_display_offset = std::min(m_display_offset, m_scrollback.size());
}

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

Cell Term::convert(const void* raw, Point point) const {
  const auto& cell = *static_cast<const VTermScreenCell*>(raw);
  Cell out;
  out.point = point;
  from_vterm(cell.fg, true, out.foreground);
  from_vterm(cell.bg, false, out.background);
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
  if (cell.attrs.font & 1)
    out.flags |= flags::dim;
  if (cell.attrs.font & 2)
    out.flags |= flags::hidden;
  return out;
}

Cell Term::cell(std::int32_t line, std::uint32_t column) const {
  Point point{line, column};
  if (line >= 0) {
    if (line >= m_lines || column >= m_columns)
      return blank_cell(point);
    VTermScreenCell raw;
    vterm_screen_get_cell(m_screen, VTermPos{line, static_cast<int>(column)}, &raw);
    return convert(&raw, point);
  }
  const auto index = static_cast<std::size_t>(-static_cast<std::int64_t>(line) - 1);
  if (index >= m_scrollback.size())
    return blank_cell(point);
  const StoredLine& stored = *m_scrollback[index];
  if (column >= stored.cells.size())
    return blank_cell(point);
  Cell out = convert(&stored.cells[column], point);
  if (stored.cells[column].width == 2)
    out.flags |= flags::wide;
  else
    out.flags &= static_cast<std::uint16_t>(~flags::wide);
  return out;
}

void Term::visible_cells(const std::function<void(const Cell&)>& visit) const {
  const auto offset = static_cast<std::int32_t>(m_display_offset);
  for (std::int32_t row = 0; row < m_lines; ++row)
    for (std::uint32_t column = 0; column < m_columns; ++column)
      visit(cell(row - offset, column));
}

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
  if (m_selection)
    m_selection->second = to;
}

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
      Anchor left = a.point.column <= b.point.column ? a : b;
      Anchor right = a.point.column <= b.point.column ? b : a;
      if (left.point.column == right.point.column) {
        // One column: empty unless the sides cover the cell.
        if (!(left.side == Side::Left && right.side == Side::Right) &&
            !(a.side == Side::Left && b.side == Side::Right))
          return std::nullopt;
      }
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
      if (c.character != U' ' && c.character != U'\t')
        keep = text.size();
    }
    text.resize(keep);
    if (line != range->start.line)
      out += '\n';
    out += text;
  }
  return out;
}

}  // namespace desktop::terminal::core

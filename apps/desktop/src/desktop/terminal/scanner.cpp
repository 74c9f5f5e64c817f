// The scanner in front of libvterm 0.1.4: it sees every byte of a program's
// output before libvterm does, passes plain text and most sequences on as
// they come, and keeps from libvterm what that version gets wrong. What it
// keeps, and why (each again where the code does it):
//
// - OSC strings are read here alone (up to 4 KiB; a longer one is dropped
//   whole): titles, colour overrides and queries.
// - A CSI sequence of more than sixteen parameters is cancelled: libvterm
//   writes past its own array. Digits past five are left out: it multiplies
//   without a bound and repeats some operations that many times.
// - Device control strings: only the status requests (DECRQSS) that
//   libvterm answers soundly reach it, and its answer for the pen is given
//   as xterm's; any other request, and one too long to read, is answered as
//   not valid (libvterm formatted its answer from a number taken for a
//   string).
// - Application program commands, privacy messages and start-of-string
//   strings, which it printed, are swallowed.
// - An escape sequence with intermediates ends at its final byte, also at
//   P, [ and ], where libvterm began a string or a control sequence.
// - Lists of modes to set or reset: it applied only the first; each goes to
//   it on its own.
// - Cursor position reports are answered from the margins in origin mode;
//   the tertiary device attributes, the state of the alternate screen
//   with the saved cursor (DECRQM ? 1049) and of the ANSI modes (DECRQM:
//   insert and newline mode), which it does not know, here.
// - Lines inserted or deleted inside the scrolling region (IL, DL) leave
//   the cursor at the left margin, as on the VT102 and in xterm; 0.1.4 left
//   it in its column.
// - A line's change to double width: the half that it cannot show is kept
//   and written back when the line is single width again.
// - A full reset also ends a reversed screen, the any-motion and urxvt
//   mouse modes and the saved cursor, which 0.1.4 keeps, and leaves the
//   cursor the steady block it is at the start.
// - A soft reset (DECSTR), which it ignores, is done here.
// - A character that a read cuts waits for the rest of it (0.1.4 drew a
//   replacement character when other text came before it in the read); a
//   character broken off by a control is written as one replacement
//   character where it stood (0.1.4 drew it after the control, or never).
// - A C1 control written as a character (U+0080 … U+009F) prints nothing:
//   0.1.4 gives it a width of -1 and moves the cursor back, out of the grid
//   at its left edge, where the next character in insert mode scrolls
//   memory outside the screen.
// - A repeat (CSI b) reaches libvterm only after a glyph that moved the
//   cursor (it loops for ever on one of no width); a wide glyph's count is
//   made one of columns, as many as fit whole (it wrote the right half of
//   the last past the line's end).
// - A restored cursor (DECRC) is kept inside the grid: 0.1.4 put back a
//   place saved before the grid became smaller, outside it.
// - A control sequence ends where libvterm ends one, at a leader byte after
//   its parameters or a parameter byte after its intermediates.
// - A combining mark that comes apart from its character (a read cut
//   between them, or the scanner wrote the last character apart) is joined
//   to it here where the character stands in a line's last column: 0.1.4
//   joins a mark of a later write only to a glyph the cursor moved past.
// - ASCII after a character that is not is written apart: 0.1.4 reads a
//   write's text in the character set its first byte picks and would leave
//   the line-drawing set.
// - The character sets are saved and restored with the cursor, and a
//   column-mode switch clears the screen, resets the region and homes the
//   cursor, also where the grid keeps its element's size.
#include "desktop/terminal/core.h"

#include <vterm.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "desktop/terminal/core_vterm.h"

namespace desktop::terminal::core {

using detail::number_after;

namespace {

// The parameters of a CSI sequence that the scanner keeps, and the largest
// value of one.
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
constexpr std::uint32_t k_after_sgr = 1 << 0;
constexpr std::uint32_t k_after_clear_scrollback = 1 << 1;
constexpr std::uint32_t k_after_column_mode = 1 << 2;
constexpr std::uint32_t k_after_restore_charsets = 1 << 3;
constexpr std::uint32_t k_after_soft_reset = 1 << 4;
// The work of a sequence that libvterm does not see as the program sent it:
// it runs in place of the sequence, once the bytes before it are parsed.
constexpr std::uint32_t k_after_mode_list = 1 << 5;
constexpr std::uint32_t k_after_dcs = 1 << 6;
constexpr std::uint32_t k_after_cursor_report = 1 << 7;
constexpr std::uint32_t k_after_line_size = 1 << 8;
// An erase, which libvterm has seen, of lines that may have a kept half.
constexpr std::uint32_t k_after_erase = 1 << 9;
// A full reset, after which libvterm 0.1.4 keeps the screen reversed.
constexpr std::uint32_t k_after_full_reset = 1 << 10;
// The tertiary device attributes (CSI = c), which libvterm does not answer.
constexpr std::uint32_t k_after_tertiary_attributes = 1 << 11;
// The leader of a CSI sequence whose leader bytes mean nothing to libvterm.
constexpr char k_csi_unknown_leader = 0x01;
// A repeat of a wide glyph, which libvterm counts in columns.
constexpr std::uint32_t k_after_repeat = 1 << 12;
// A restore of the saved cursor (DECRC), which libvterm 0.1.4 does not keep
// inside a grid that became smaller since the cursor was saved.
constexpr std::uint32_t k_after_restore_cursor = 1 << 13;
// A request for the state of the alternate screen with the saved cursor
// (DECRQM ? 1049), which libvterm does not know.
constexpr std::uint32_t k_after_alt_screen_report = 1 << 14;
// A request for the state of an ANSI mode (DECRQM), which libvterm 0.1.4
// leaves unanswered.
constexpr std::uint32_t k_after_ansi_mode_report = 1 << 15;
// An insert or delete of lines (IL, DL), after which libvterm 0.1.4 leaves
// the cursor in its column.
constexpr std::uint32_t k_after_line_edit = 1 << 16;
// Intermediate bytes of an escape sequence worth keeping.
constexpr std::size_t k_max_escape_intermediates = 4;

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

}  // namespace

// ---- Output -----------------------------------------------------------------

void Term::feed(std::string_view bytes) {
  m_read_at = m_fed - m_utf8_tail.size();
  m_fed += bytes.size();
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
// What libvterm keeps as the character of a wide glyph's right half.
constexpr std::uint32_t k_wide_half = 0xFFFFFFFF;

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
  // written apart with the marks that combine with it, to learn the width
  // of libvterm's last glyph, which its repeat needs.
  std::size_t at = from;
  // The last printed character that is not ASCII, written apart below.
  std::size_t last_first = end;
  std::size_t last_end = end;
  const auto flush_to = [&](std::size_t to) {
    if (to > start)
      put_text(bytes.substr(start, to - start), m_read_at + start);
  };
  // Writes one glyph, the output's bytes from `first` to `last` (or the
  // replacement for them), and notes where it stands if the cursor stays on
  // it at the line's end, for a mark that comes apart from it.
  const auto glyph_apart = [&](std::string_view glyph, std::size_t first, std::size_t last) {
    VTermPos before{};
    vterm_state_get_cursorpos(m_state, &before);
    const int joined = put_text(glyph, m_read_at + first);
    VTermPos after{};
    vterm_state_get_cursorpos(m_state, &after);
    // It went where the cursor was unless the line ended there.
    const int column = joined >= 0                                              ? joined
                       : after.row == before.row && after.col >= before.col ? before.col
                                                                             : 0;
    VTermScreenCell cell{};
    vterm_screen_get_cell(m_screen, VTermPos{after.row, column}, &cell);
    // There the cursor stays on its first column, waiting to wrap.
    if (cell.chars[0] != 0 && cell.chars[0] != k_wide_half && after.col == column)
      m_edge_glyph = EdgeGlyph{m_read_at + last, after.row, column};
    return std::pair{before, after};
  };
  const auto measured = [&](std::string_view glyph, std::size_t first, std::size_t last, bool marked) {
    const auto [before, after] = glyph_apart(glyph, first, last);
    if (marked) {
      // Marks after their character end a repeat, as a mark alone does.
      m_repeatable = false;
      m_repeat_width = 1;
      return;
    }
    // A glyph that moved the cursor on its line, or to the next one where
    // it wrapped.
    const int width = after.row == before.row && after.col > before.col ? after.col - before.col
                      : after.row != before.row                        ? after.col
                                                                       : 0;
    m_repeatable = width > 0;
    m_repeat_width = width > 0 ? width : 1;
  };
  // Writes the bytes up to the last character that is not ASCII, and that
  // character apart with the characters it marks: libvterm 0.1.4 keeps a
  // mark written apart from its base only where the cursor moved past it.
  const auto write_last = [&] {
    if (last_first >= end)
      return;
    std::size_t first = last_first;
    const std::size_t floor = std::max(start, from);
    std::size_t length = last_end - last_first;
    while (first > floor && combines(bytes.substr(first, length))) {
      std::size_t back = first - 1;
      while (back > floor && (static_cast<unsigned char>(bytes[back]) & 0xC0) == 0x80)
        --back;
      const auto lead = static_cast<unsigned char>(bytes[back]);
      if (lead < 0x20 || lead == 0x7F || back + utf8_length(lead) != first)
        break;
      length = first - back;
      first = back;
      if (lead < 0x80)
        break;
    }
    flush_to(first);
    measured(bytes.substr(first, last_end - first), first, last_end, first != last_first);
    start = last_end;
    last_first = last_end = end;
  };
  // Flushes the text where the read ends, its last character apart, as a
  // mark that begins the next read may need.
  const auto flush_read_end = [&](std::size_t to) {
    if (to > start && bytes[to - 1] >= 0x20 && bytes[to - 1] != 0x7F) {
      flush_to(to - 1);
      glyph_apart(bytes.substr(to - 1, 1), to - 1, to);
      start = to;
    }
    flush_to(to);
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
    if (whole == length && length == 2 && byte == 0xC2 && static_cast<unsigned char>(bytes[at + 1]) < 0xA0) {
      // A C1 control written as a character (U+0080 … U+009F): libvterm
      // 0.1.4 prints it with a width of -1 and moves the cursor back, out of
      // the grid at its left edge, where the next character in insert mode
      // scrolls memory outside the screen. It prints nothing.
      write_last();
      flush_to(at);
      at += 2;
      start = at;
      continue;
    }
    if (whole == length && length > 1) {
      last_first = at;
      last_end = at + length;
      at += length;
      continue;
    }
    if (at + whole == end && ends_read && length > 1) {
      // The read cut it: the next read begins with its first bytes.
      write_last();
      flush_read_end(at);
      m_utf8_tail.assign(bytes.substr(at, end - at));
      return end;
    }
    // A broken character, or a byte no character starts with.
    flush_to(at);
    measured(k_replacement, at, at + whole, false);
    last_first = last_end = end;
    at += whole;
    start = at;
  }
  write_last();
  if (ends_read)
    flush_read_end(end);
  else
    flush_to(end);
  return end;
}

int Term::put_text(std::string_view text, std::uint64_t at) {
  int joined = -1;
  if (m_edge_glyph && m_edge_glyph->end == at && static_cast<unsigned char>(text.front()) >= 0x80) {
    const EdgeGlyph glyph = *m_edge_glyph;
    VTermPos cursor{};
    vterm_state_get_cursorpos(m_state, &cursor);
    VTermScreenCell cell{};
    vterm_screen_get_cell(m_screen, VTermPos{glyph.row, glyph.column}, &cell);
    const std::size_t length = std::min(text.size(), utf8_length(static_cast<unsigned char>(text.front())));
    if (cursor.row == glyph.row && cursor.col == glyph.column && cell.chars[0] != 0 &&
        cell.chars[0] != k_wide_half && combines(text.substr(0, length))) {
      // The glyph is written again at its column with the marks, in one
      // write: the cursor ends on it at the line's end as before.
      const std::string move = fmt::format("\x1b[{}G", glyph.column + 1);
      vterm_input_write(m_vterm, move.data(), move.size());
      std::string marked;
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
        append_utf8(marked, static_cast<char32_t>(cell.chars[i]));
      marked.append(text);
      vterm_input_write(m_vterm, marked.data(), marked.size());
      joined = glyph.column;
    }
  }
  m_edge_glyph.reset();
  if (joined < 0)
    vterm_input_write(m_vterm, text.data(), text.size());
  return joined;
}

bool Term::combines(std::string_view glyph) {
  VTerm* const mark_probe = this->mark_probe();
  std::string probe = "\r\x1b[Ka";
  probe.append(glyph);
  vterm_input_write(mark_probe, probe.data(), probe.size());
  VTermScreenCell cell{};
  vterm_screen_get_cell(vterm_obtain_screen(mark_probe), VTermPos{0, 0}, &cell);
  return cell.chars[1] != 0;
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
  const std::uint32_t after = std::exchange(m_after, 0);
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
  if (after & k_after_restore_cursor)
    keep_cursor_inside();
  if (after & k_after_soft_reset)
    soft_reset();
  if (after & k_after_repeat)
    repeat_wide();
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
  if (after & k_after_alt_screen_report)
    emit(event::PtyWrite{fmt::format("\x1b[?1049;{}$y", m_modes.alt_screen ? 1 : 2)});
  if (after & k_after_ansi_mode_report)
    report_ansi_mode();
  if (after & k_after_line_edit)
    line_edit_to_margin();
  if (after & k_after_tertiary_attributes)
    // A unit id of zeros, as xterm answers.
    emit(event::PtyWrite{"\x1bP!|00000000\x1b\\"});
  if (after & k_after_full_reset) {
    m_modes = Modes{};
    m_newline = false;
    m_repeatable = false;
    reset_tracked();
    m_kept_halves.clear();
    if (m_reverse_screen)
      vterm_input_write(m_vterm, "\x1b[?5l", 6);
    // libvterm 0.1.4 keeps the saved cursor through a full reset (its
    // place, origin mode and pen, for a restore after the reset to bring
    // back), and the any-motion and urxvt mouse modes that it reports: the
    // cursor that the reset put home with the default pen is saved, and the
    // modes end.
    static constexpr std::string_view k_reset_rest = "\x1b" "7\x1b[?1003l\x1b[?1015l";
    vterm_input_write(m_vterm, k_reset_rest.data(), k_reset_rest.size());
    steady_cursor();
  }
}

void Term::repeat_wide() {
  // libvterm 0.1.4 prints the glyph again while the cursor is left of the
  // line's end, and a wide one that starts in its last column has its right
  // half written past the line, outside the screen at its last line. Only
  // as many glyphs as fit whole are asked for.
  VTermPos at{};
  vterm_state_get_cursorpos(m_state, &at);
  const VTermLineInfo* info = vterm_state_get_lineinfo(m_state, at.row);
  const long width = info != nullptr && info->doublewidth ? m_columns / 2 : m_columns;
  const long room = std::max(0L, width - at.col) / m_repeat_width * m_repeat_width;
  const long columns = std::min(m_repeat_columns, room);
  if (columns <= 0)
    return;
  const std::string repeat = fmt::format("\x1b[{}b", columns);
  vterm_input_write(m_vterm, repeat.data(), repeat.size());
}


void Term::apply_mode_list() {
  const std::vector<long> modes = std::exchange(m_mode_list, {});
  for (const long mode : modes) {
    if (m_mode_list_private)
      apply_private_mode(mode, m_mode_list_set);
    else
      apply_ansi_mode(mode, m_mode_list_set);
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
  if (!text.starts_with("$q"))
    return;
  const std::string_view request = std::string_view(text).substr(2);
  // What libvterm 0.1.4 answers itself: the pen, the margins and the cursor
  // style. For any other request its answer reads memory it was never
  // given, so the answer that xterm gives ("not a valid request") is ours,
  // and never holds the request's own bytes; a request too long to read is
  // no valid one either, and gets that answer too.
  static constexpr std::string_view k_known[] = {"m", "r", "s", " q", "\"q"};
  if (m_dcs_overflow || std::find(std::begin(k_known), std::end(k_known), request) == std::end(k_known)) {
    emit(event::PtyWrite{"\x1bP0$r\x1b\\"});
    return;
  }
  const std::string forward = "\x1bP$q" + std::string(request) + "\x1b\\";
  if (request == "m")
    emit(event::PtyWrite{pen_report(ask(forward))});
  else
    vterm_input_write(m_vterm, forward.data(), forward.size());
}

namespace {

bool is_number(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string Term::pen_report(std::string_view answer) const {
  // libvterm answers with the attributes that are set and nothing for a
  // plain pen, and shows dim and hidden as the font numbers that carry
  // them. xterm's answer begins with the reset (0) that makes the pen
  // whole, and names dim (2) and hidden (8).
  const std::size_t begin = answer.find("$r");
  const std::size_t end = answer.rfind('m');
  if (begin == std::string_view::npos || end == std::string_view::npos || end < begin + 2)
    return std::string(answer);
  std::vector<std::string_view> attributes{"0"};
  std::vector<std::string_view> colours;
  if (m_dim)
    attributes.push_back("2");
  if (m_hidden)
    attributes.push_back("8");
  std::string_view rest = answer.substr(begin + 2, end - begin - 2);
  while (!rest.empty()) {
    const std::size_t semicolon = rest.find(';');
    const std::string_view parameter = rest.substr(0, semicolon);
    rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
    const auto value = is_number(parameter) ? parse_number(parameter) : std::nullopt;
    if (value && *value >= 10 && *value <= 19)
      continue;
    (value && *value < 30 ? attributes : colours).push_back(parameter);
  }
  std::stable_sort(attributes.begin(), attributes.end(), [](std::string_view a, std::string_view b) {
    return parse_number(a).value_or(0) < parse_number(b).value_or(0);
  });
  std::string out = "\x1bP1$r";
  for (const std::vector<std::string_view>* list : {&attributes, &colours})
    for (const std::string_view parameter : *list) {
      if (out.back() != 'r')
        out += ';';
      out += parameter;
    }
  out += "m\x1b\\";
  return out;
}

void Term::apply_ansi_mode(long mode, bool set) {
  if (mode == 4)
    m_insert = set;
  else if (mode == 20)
    m_newline = set;
}

void Term::report_ansi_mode() {
  // 1 set, 2 reset, 0 a mode not known, as xterm answers: insert mode and
  // the newline mode are the ANSI modes libvterm keeps.
  int state = 0;
  if (m_mode_report == 4)
    state = m_insert ? 1 : 2;
  else if (m_mode_report == 20)
    state = m_newline ? 1 : 2;
  emit(event::PtyWrite{fmt::format("\x1b[{};{}$y", m_mode_report, state)});
}

void Term::line_edit_to_margin() {
  // Lines inserted or deleted inside the scrolling region leave the cursor
  // at its left margin, as the VT102 and xterm have it; outside the region
  // nothing moved and the cursor stays.
  VTermPos at{};
  vterm_state_get_cursorpos(m_state, &at);
  const std::string region = ask("\x1bP$qr\x1b\\");
  const long top = number_after(region, "$r", 1) - 1;
  const long bottom = number_after(region, ";", m_lines);
  const std::string sides = ask("\x1bP$qs\x1b\\");
  const long left = number_after(sides, "$r", 1) - 1;
  const long right = number_after(sides, ";", m_columns);
  if (at.row < top || at.row >= bottom || at.col < left || at.col >= right)
    return;
  long row = at.row + 1;
  long column = left + 1;
  if (number_after(ask("\x1b[?6$p"), "?6;", 2) == 1) {
    row -= top;
    column = 1;
  }
  const std::string move = fmt::format("\x1b[{};{}H", row, column);
  vterm_input_write(m_vterm, move.data(), move.size());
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

void Term::keep_cursor_inside() {
  VTermPos at{};
  vterm_state_get_cursorpos(m_state, &at);
  if (at.row >= 0 && at.row < m_lines && at.col >= 0 && at.col < m_columns)
    return;
  // A cursor outside the grid would write, insert and scroll outside the
  // screen's memory. Every control sequence that libvterm acts on ends by
  // bringing the cursor back inside the grid (inside the margins in origin
  // mode): a status request does that and changes nothing else.
  (void)ask("\x1b[5n");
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
        m_after |= k_after_restore_charsets | k_after_restore_cursor;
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
      if (!m_esc_intermediates.empty()) {
        m_scan = ScanState::Ground;
        // libvterm 0.1.4 starts a CSI, OSC or DCS sequence at these finals
        // whatever intermediates came before them; in xterm they end the
        // escape sequence, which means nothing, and what follows is text.
        if (byte == '[' || byte == ']' || byte == 'P')
          return Pass::CancelAndDrop;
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
    if (m_csi_leader == '?' && m_csi_intermediates == "$" && byte == 'p' && m_csi_params.size() == 1 &&
        m_csi_params.front().value == 1049) {
      m_after |= k_after_alt_screen_report;
      return Pass::CancelAndDrop;
    }
    if (m_csi_leader == 0 && m_csi_intermediates == "$" && byte == 'p' && m_csi_params.size() == 1 &&
        !m_csi_params.front().sub) {
      // The state of an ANSI mode, which libvterm 0.1.4 never answers: a
      // program that asks waits for the answer.
      m_mode_report = m_csi_params.front().value < 0 ? 0 : m_csi_params.front().value;
      m_after |= k_after_ansi_mode_report;
      return Pass::CancelAndDrop;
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
      else
        apply_ansi_mode(mode, set);
    }
    return Pass::Keep;
  }
  if (m_csi_leader == 0 && (byte == 'L' || byte == 'M'))
    m_after |= k_after_line_edit;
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
    if (m_repeat_width > 1) {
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

}  // namespace desktop::terminal::core

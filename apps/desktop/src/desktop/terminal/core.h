// Our terminal emulator core: libvterm parses the output and keeps the
// screen; this layer adds the scrollback, the input modes that programs
// switch, dim and hidden text, colour overrides and queries, the selection
// and the lock that the reader thread and the main thread share.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace desktop::terminal::core {

// A ticket lock: whoever asks first gets it next, so the reader thread, which
// takes it again and again, cannot keep the main thread out.
//
// Threading: thread-safe.
class FairLock {
 public:
  void lock();
  void unlock();

 private:
  std::atomic<std::uint32_t> m_next{0};
  std::atomic<std::uint32_t> m_serving{0};
};

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The named colours of a cell: 0–15 the ANSI colours, then these.
inline constexpr std::uint16_t k_named_foreground = 256;
inline constexpr std::uint16_t k_named_background = 257;
inline constexpr std::uint16_t k_named_cursor = 258;
inline constexpr std::uint16_t k_named_dim_black = 259;  // … 266 dim white
inline constexpr std::uint16_t k_named_bright_foreground = 267;
inline constexpr std::uint16_t k_named_dim_foreground = 268;
inline constexpr std::size_t k_color_count = 269;

// A cell's colour: a named colour (see above), an index 0–255, or RGB.
struct CellColor {
  enum class Kind : std::uint8_t { Named, Indexed, Rgb };
  Kind kind = Kind::Named;
  std::uint16_t index = k_named_foreground;
  Rgb rgb;
  friend bool operator==(const CellColor&, const CellColor&) = default;
  static CellColor named(std::uint16_t n) { return {Kind::Named, n, {}}; }
  static CellColor indexed(std::uint8_t n) { return {Kind::Indexed, n, {}}; }
  static CellColor from_rgb(Rgb value) { return {Kind::Rgb, 0, value}; }
};

namespace flags {
inline constexpr std::uint16_t inverse = 1 << 0;
inline constexpr std::uint16_t bold = 1 << 1;
inline constexpr std::uint16_t italic = 1 << 2;
inline constexpr std::uint16_t underline = 1 << 3;
inline constexpr std::uint16_t double_underline = 1 << 4;
inline constexpr std::uint16_t curly_underline = 1 << 5;
inline constexpr std::uint16_t dotted_underline = 1 << 6;
inline constexpr std::uint16_t dashed_underline = 1 << 7;
inline constexpr std::uint16_t dim = 1 << 8;
inline constexpr std::uint16_t hidden = 1 << 9;
inline constexpr std::uint16_t strike = 1 << 10;
inline constexpr std::uint16_t wide = 1 << 11;
inline constexpr std::uint16_t wide_spacer = 1 << 12;
inline constexpr std::uint16_t leading_wide_spacer = 1 << 13;
inline constexpr std::uint16_t any_underline =
    underline | double_underline | curly_underline | dotted_underline | dashed_underline;
}  // namespace flags

// A grid point: lines above the live screen are negative.
struct Point {
  std::int32_t line = 0;
  std::uint32_t column = 0;
  friend bool operator==(const Point&, const Point&) = default;
  friend auto operator<=>(const Point&, const Point&) = default;
};

// One visible cell as the grid element reads it.
struct Cell {
  Point point;
  char32_t character = U' ';
  CellColor foreground = CellColor::named(k_named_foreground);
  CellColor background = CellColor::named(k_named_background);
  std::uint16_t flags = 0;
  std::u32string combining;  // extra data: combining characters
};

enum class CursorShape : std::uint8_t { Block, Underline, Bar, HollowBlock, Hidden };

struct Cursor {
  Point point;
  CursorShape shape = CursorShape::Block;
};

// The input modes that programs switch with DEC private modes.
struct Modes {
  bool app_cursor = false;         // 1
  bool mouse_click = false;        // 1000
  bool mouse_drag = false;         // 1002
  bool mouse_motion = false;       // 1003
  bool sgr_mouse = false;          // 1006
  bool alternate_scroll = true;    // 1007
  bool bracketed_paste = false;    // 2004
  bool alt_screen = false;         // 47, 1047, 1049
  bool any_mouse() const { return mouse_click || mouse_drag || mouse_motion; }
  friend bool operator==(const Modes&, const Modes&) = default;
};

enum class Side : std::uint8_t { Left, Right };

struct Anchor {
  Point point;
  Side side = Side::Left;
  friend bool operator==(const Anchor&, const Anchor&) = default;
};

enum class SelectionKind : std::uint8_t { Simple, Block, Semantic, Lines };

struct Selection {
  SelectionKind kind = SelectionKind::Simple;
  Anchor first;   // where the selection began
  Anchor second;  // where it was extended to
};

// A selection resolved to cells: start and end inclusive.
struct SelectionRange {
  Point start;
  Point end;
  bool block = false;
  bool contains(Point point) const;
};

// The characters that end a word for a word selection.
bool ends_word(char32_t character);

// What the core reports. Formatters build the reply text to send back.
namespace event {
struct Wakeup {};
struct Title {
  std::string text;
};
struct ResetTitle {};
struct ColorQuery {
  std::uint16_t index = 0;  // 0–255, 256 foreground, 257 background
  std::function<std::string(Rgb)> reply;
};
struct PtyWrite {
  std::string text;
};
struct SizeQuery {
  // Given lines, columns, cell width and cell height.
  std::function<std::string(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t)> reply;
};
struct CursorBlinking {};
struct Bell {};
struct Exit {};
struct ChildExit {
  int status = 0;  // the raw wait status
};
struct MouseCursorDirty {};
}  // namespace event

using Event = std::variant<event::Wakeup, event::Title, event::ResetTitle, event::ColorQuery, event::PtyWrite,
                           event::SizeQuery, event::CursorBlinking, event::Bell, event::Exit, event::ChildExit,
                           event::MouseCursorDirty>;

using EventSink = std::function<void(Event)>;

inline constexpr std::size_t k_scrollback_lines = 10'000;

// The terminal state. Every member but the constructor wants the caller to
// hold `lock()`; `feed` reports through the sink from the calling thread.
//
// Threading: guarded by its FairLock.
class Term {
 public:
  Term(std::uint16_t lines, std::uint16_t columns, EventSink sink);
  ~Term();
  Term(const Term&) = delete;
  Term& operator=(const Term&) = delete;

  FairLock& lock() { return m_lock; }

  // Parses output of the program.
  void feed(std::string_view bytes);
  // Parses `bytes` through a fresh parser, as if the program printed them
  // after a clean state of the parser (the exit notice uses it).
  void feed_fresh(std::string_view bytes);

  void resize(std::uint16_t lines, std::uint16_t columns);
  std::uint16_t screen_lines() const { return m_lines; }
  std::uint16_t columns() const { return m_columns; }
  std::size_t scrollback_size() const { return m_scrollback.size(); }

  const Modes& modes() const { return m_modes; }
  // Whether the program turned the whole screen to reverse video (DECSCNM):
  // the space around the grid then takes the default foreground as well.
  bool reverse_screen() const { return m_reverse_screen; }

  // Lines scrolled back, 0 … scrollback_size().
  std::size_t display_offset() const { return m_display_offset; }
  // Positive shows older lines; clamped.
  void scroll_display(std::int64_t lines);
  void scroll_to_bottom() { m_display_offset = 0; }

  std::optional<Rgb> color_override(std::size_t index) const;

  const std::optional<Selection>& selection() const { return m_selection; }
  void set_selection(Selection selection) { m_selection = selection; }
  void extend_selection(Anchor to);
  void clear_selection() { m_selection.reset(); }
  // The selection as cells; none when it covers no cell.
  std::optional<SelectionRange> selection_range() const;
  // The selected text: lines joined by "\n", trailing blanks dropped.
  std::optional<std::string> selection_text() const;

  // The cell at grid point (line, column); a blank cell outside the grid.
  Cell cell(std::int32_t line, std::uint32_t column) const;
  // The visible cells in reading order, given the display offset.
  void visible_cells(const std::function<void(const Cell&)>& visit) const;
  Cursor cursor() const;

  // The text of grid line `line` (for tests and the selection), without
  // its trailing blanks, or with every cell when they are kept.
  enum class Blanks : std::uint8_t { Drop, Keep };
  std::string line_text(std::int32_t line, Blanks trailing = Blanks::Drop) const;
  // How a line is drawn, as the program set it with ESC # 3/4/5/6: its
  // cells twice as wide, and for a double-height line the top or the bottom
  // half of letters twice as tall. Lines of the scrollback are normal.
  enum class LineSize : std::uint8_t { Normal, DoubleWidth, DoubleTop, DoubleBottom };
  LineSize line_size(std::int32_t line) const;

  // Whether the program printed into the last cell of grid line `line` (an
  // erased or never written cell holds nothing, a printed space holds a
  // space): a line that filled the width, as every line does that output
  // ran past and autowrap carried on into the next. The scrollback keeps a
  // line only up to its last cell that is not blank, so there a line that
  // ended in printed blanks reads as not filled.
  bool fills_width(std::int32_t line) const;

  // For libvterm's callbacks.
  struct Callbacks;

 private:
  struct StoredLine;
  // The scanner in front of libvterm (scanner.cpp) is most of what follows;
  // `ask`, `handle_csi`, `emit`, `steady_cursor`, the scrollback's
  // callbacks and `convert` and the selection's words are the core's.
  // What the feed does with one byte of output after the scanner saw it.
  enum class Pass : std::uint8_t { Keep, Drop, CancelAndDrop, EscapeThenKeep };
  void feed_read(std::string_view bytes);
  Pass scan(unsigned char byte);
  Pass csi_final(unsigned char byte);
  Pass escape_after_string(unsigned char byte);
  // Writes a read's bytes from `start`, those of the sequences before its
  // text among them, through the text from `from` to `end`, where a sequence
  // or the read (`ends_read`) begins, and answers where the feed goes on.
  std::size_t write_text(std::string_view bytes, std::size_t start, std::size_t from, std::size_t end,
                         bool ends_read);
  // Writes printed text that begins at `at` in the program's output, joining
  // a combining mark at its front to the glyph before it where libvterm
  // would drop the mark.
  // Answers the column of the glyph a mark was joined to, or -1.
  int put_text(std::string_view text, std::uint64_t at);
  // Whether libvterm joins the character that `glyph` holds to the glyph
  // before it.
  bool combines(std::string_view glyph);
  void apply_private_mode(long mode, bool set);
  // Follows the ANSI modes that this layer answers for: insert (4) and
  // newline (20).
  void apply_ansi_mode(long mode, bool set);
  // The answer to a request for the state of the ANSI mode `m_mode_report`.
  void report_ansi_mode();
  // Moves the cursor to the left margin after lines were inserted or
  // deleted inside the scrolling region.
  void line_edit_to_margin();
  // Sets or resets the modes of one sequence one at a time: libvterm 0.1.4
  // applies only the first of a list.
  void apply_mode_list();
  // The string of a device control sequence once it ended: a status request
  // (DECRQSS) that libvterm answers safely goes on to it, any other request
  // is answered as not known, and anything else is dropped.
  void finish_dcs();
  // The answer to a status request for the pen, from libvterm's `answer`.
  std::string pen_report(std::string_view answer) const;
  // The cursor position report, relative to the margins in origin mode.
  void report_cursor();
  // Double width and height lines: the right half of a line that becomes
  // double width is kept aside, and comes back when it is single width again.
  void change_line_size();
  void show_kept_half(int row, const StoredLine& half);
  void forget_kept_halves(int first_row, int end_row);
  // A repeat (REP) of a wide glyph, in columns, as far as whole glyphs fit.
  void repeat_wide();
  // What libvterm answers to `query`, kept from the program.
  std::string ask(std::string_view query);
  void begin_escape() {
    m_scan = ScanState::Escape;
    m_esc_intermediates.clear();
  }
  // Inside an escape or CSI sequence: ESC starts another, CAN and SUB end
  // it, any other control runs and the sequence goes on. Whether `byte` was
  // a control.
  bool control_inside_sequence(unsigned char byte);
  void escape_final(unsigned char byte);
  // What the sequence that just ended asks of us once libvterm has seen it.
  void finish_sequence();
  void finish_sgr();
  void restore_charsets();
  // Moves a cursor that a restore left outside the grid back into it.
  void keep_cursor_inside();
  // The sequences that put the character sets as `m_charsets` has them.
  std::string charsets_text() const;
  // What a soft or full reset (CSI ! p, ESC c) resets of what this layer
  // tracks: the cursor and keypad modes, dim and hidden, the character sets.
  void reset_tracked();
  // A soft reset done in libvterm, which ignores it.
  void soft_reset();
  // Erasing in the display or a line (CSI J, CSI K) forgets the kept halves
  // of the lines it erases.
  void erase_kept_halves(unsigned char command, long mode);
  void clear_scrollback();
  void handle_osc(std::string_view text);
  void finish_osc();
  int handle_csi(const char* leader, const long args[], int argcount, const char* intermed, char command);
  void emit(Event event);
  // Makes libvterm's cursor the steady block that ours is.
  void steady_cursor();
  void push_line(int cols, const void* cells);
  int pop_line(int cols, void* cells);
  void moved(int dest_start, int src_start, int src_end, int start_col, int end_col);
  Cell convert(const void* cell, Point point) const;
  // Whether libvterm gives the character two columns.
  bool wide_character(std::uint32_t character) const;
  // Reads a half of a wide character whose other half is gone as a blank,
  // and a narrow character beside a stray right half as narrow.
  // `neighbour(column)` is the raw cell of another column of the line, or
  // null outside it.
  template <class Neighbour>
  void keep_wide_characters_whole(Cell& out, const void* raw, std::uint32_t column, Neighbour neighbour) const;
  // A terminal of one line that tells which characters libvterm combines
  // and which it gives two columns.
  VTerm* mark_probe() const;
  Point word_start(Point point) const;
  Point word_end(Point point) const;

  FairLock m_lock;
  EventSink m_sink;
  VTerm* m_vterm = nullptr;
  VTermScreen* m_screen = nullptr;
  VTermState* m_state = nullptr;
  std::uint16_t m_lines;
  std::uint16_t m_columns;
  std::deque<std::unique_ptr<StoredLine>> m_scrollback;  // newest first
  std::size_t m_display_offset = 0;
  Modes m_modes;
  bool m_dim = false;
  bool m_hidden = false;
  std::uint8_t m_applied_font = 0;
  CursorShape m_cursor_shape = CursorShape::Block;
  bool m_cursor_visible = true;
  bool m_reverse_screen = false;
  // Insert mode (IRM), which writing a kept half back must not apply.
  bool m_insert = false;
  // The newline mode (LNM), which a mode request asks for.
  bool m_newline = false;
  // The ANSI mode a request (DECRQM) asked for.
  long m_mode_report = 0;
  // The answers of libvterm that `ask` collects instead of sending them.
  std::string* m_capture = nullptr;
  std::array<std::optional<Rgb>, k_color_count> m_overrides;
  std::optional<Selection> m_selection;

  // The scanner that sees the output before libvterm does.
  enum class ScanState : std::uint8_t {
    Ground,
    Escape,
    Csi,
    CsiDiscard,
    Dcs,
    DcsEscape,
    Ignored,
    IgnoredEscape,
    Osc,
    OscEscape
  };
  ScanState m_scan = ScanState::Ground;
  char m_csi_leader = 0;
  std::string m_csi_intermediates;
  struct CsiParam {
    long value = -1;  // -1: missing
    bool sub = false;
  };
  std::vector<CsiParam> m_csi_params;
  long m_csi_value = -1;
  bool m_csi_sub = false;
  std::size_t m_csi_separators = 0;
  std::size_t m_csi_extra = 0;  // leader and intermediate bytes
  // The intermediate bytes of an escape sequence (ESC ( 0), a few at most.
  std::string m_esc_intermediates;
  // Work for the end of a sequence, after libvterm saw it (see `After`).
  std::uint32_t m_after = 0;
  // The mode of the erase (CSI J or K) that `k_after_erase` stands for.
  unsigned char m_erase_command = 0;
  long m_erase_mode = 0;
  // Whether libvterm's last glyph moved the cursor, so that a repeat (REP)
  // of it ends.
  bool m_repeatable = false;
  // The columns that glyph took, and those a repeat of a wide one asks for.
  long m_repeat_width = 1;
  long m_repeat_columns = 0;
  // The first bytes of a character that the last read cut.
  std::string m_utf8_tail;
  // Where in the program's output this read and the next begin.
  std::uint64_t m_read_at = 0;
  std::uint64_t m_fed = 0;
  // The glyph last printed where the cursor stays on it, at the line's end:
  // libvterm 0.1.4 joins a mark written apart only to a glyph that the
  // cursor moved past, so one that comes next in the output is joined here.
  struct EdgeGlyph {
    std::uint64_t end = 0;  // where the output after it begins
    int row = 0;
    int column = 0;  // where the cursor stays on it
  };
  std::optional<EdgeGlyph> m_edge_glyph;
  // A terminal of one line that tells which characters libvterm combines
  // and which it gives two columns (`mark_probe`), and the widths it told.
  mutable VTerm* m_mark_probe = nullptr;
  mutable std::unordered_map<std::uint32_t, bool> m_widths;
  // OSC strings are ours alone: libvterm never sees them.
  std::string m_osc;
  bool m_osc_overflow = false;
  // So are device control strings (DCS), and application program commands,
  // privacy messages and start-of-string strings (APC, PM, SOS), which are
  // dropped whole.
  std::string m_dcs;
  bool m_dcs_overflow = false;
  // A mode list to set or reset one mode at a time.
  std::vector<long> m_mode_list;
  bool m_mode_list_private = false;
  bool m_mode_list_set = false;
  // A cursor position report asked with CSI ? 6 n rather than CSI 6 n.
  bool m_report_private = false;
  // The final byte of ESC # 3, 4, 5 or 6.
  unsigned char m_line_size = 0;
  // The right halves of double-width lines, by screen row: the cells that
  // were there when the line became double width, as libvterm keeps them.
  std::vector<std::pair<int, std::unique_ptr<StoredLine>>> m_kept_halves;

  // The character sets as the program designated and shifted them, which
  // libvterm does not save with the cursor: the designation of G0 … G3 (the
  // sequence that made it, empty for ASCII) and the sets in GL and GR.
  struct Charsets {
    std::array<std::string, 4> designations;
    std::uint8_t gl = 0;
    std::uint8_t gr = 1;
  };
  Charsets m_charsets;
  Charsets m_saved_charsets;
};

// Appends the UTF-8 bytes of one character; U+FFFD for a value that is not a
// Unicode scalar value.
void append_utf8(std::string& out, char32_t character);

}  // namespace desktop::terminal::core

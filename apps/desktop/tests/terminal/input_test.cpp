// Key, paste and mouse encodings over the xterm conventions' edge cases.
#include "desktop/terminal/input.h"

#include <gtest/gtest.h>

namespace desktop::terminal::input {
namespace {

// Feeds keystrokes, pasted text and mouse events to the three encoders and compares the exact
// bytes they return. Key rows are parsed by chord and passed to key_bytes with modes in which only
// the cursor key flag varies from row to row. An expected nullopt means that key_bytes yields
// nothing for the key, which differs from an empty string. Paste and mouse cases call their
// encoders directly, under modes set up at the top of each test.
struct KeyCase {
  const char* chord;  // as key bindings write it
  const char* key_char;
  bool app_cursor;
  std::optional<std::string> bytes;
};

// A chord that fails to parse is reported but goes on as a default keystroke, so one bad row
// doesn't stop the rest of the table. A null key_char leaves whatever the parser set; any other
// value replaces it, which is how alt-a with å expects ESC and the two bytes of å instead of ESC
// and a.
fendrel::Keystroke chord(const char* text, const char* key_char) {
  auto parsed = fendrel::Keystroke::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  fendrel::Keystroke keystroke = parsed.value_or(fendrel::Keystroke{});
  if (key_char != nullptr)
    keystroke.key_char = key_char;
  return keystroke;
}

using namespace std::string_literals;

TEST(TerminalKeyBytes, EveryRowOfTheTables) {
  const std::optional<std::string> none;
  // The s suffix matters for the rows with a zero byte: "\x00"s is a string of length one, while
  // the plain literal would convert to an empty string. Control keeps the low five bits of a
  // letter, so a (0x61) becomes 0x01. Alt puts ESC in front of text and control bytes, but on
  // cursor and function keys modifiers become a number: 1, plus 1 for shift, 2 for alt and 4 for
  // control, so ctrl-alt-shift-up carries 8. A modified cursor key keeps the ESC [ form even with
  // app_cursor on.
  const KeyCase cases[] = {
      {"ctrl-a", nullptr, false, "\x01"s},
      {"ctrl-shift-a", nullptr, false, "\x01"s},
      {"ctrl-alt-a", nullptr, false, "\x1b\x01"s},
      {"alt-a", nullptr, false, "\x1b"
                                "a"s},
      {"a", nullptr, false, none},
      {"alt-a", "\xc3\xa5", false, "\x1b\xc3\xa5"s},  // a key character of å
      {"alt-ab", nullptr, false, none},
      {"ctrl-\xc3\xa9", nullptr, false, none},  // é
      {"ctrl-1", nullptr, false, none},
      {"ctrl-2", nullptr, false, "\x00"s},
      {"ctrl-@", nullptr, false, "\x00"s},
      {"ctrl-[", nullptr, false, "\x1b"s},
      {"ctrl-3", nullptr, false, "\x1b"s},
      {"ctrl-\\", nullptr, false, "\x1c"s},
      {"ctrl-]", nullptr, false, "\x1d"s},
      {"ctrl-6", nullptr, false, "\x1e"s},
      {"ctrl-/", nullptr, false, "\x1f"s},
      {"ctrl-7", nullptr, false, "\x1f"s},
      {"ctrl-?", nullptr, false, "\x7f"s},
      {"ctrl-8", nullptr, false, "\x7f"s},
      {"ctrl-z", nullptr, false, "\x1a"s},
      {"up", nullptr, false, "\x1b[A"s},
      {"up", nullptr, true, "\x1bOA"s},
      {"shift-up", nullptr, false, "\x1b[1;2A"s},
      {"shift-up", nullptr, true, "\x1b[1;2A"s},
      {"ctrl-up", nullptr, false, "\x1b[1;5A"s},
      {"ctrl-alt-shift-up", nullptr, false, "\x1b[1;8A"s},
      {"alt-left", nullptr, false, "\x1b[1;3D"s},
      {"down", nullptr, true, "\x1bOB"s},
      {"right", nullptr, false, "\x1b[C"s},
      {"home", nullptr, false, "\x1b[H"s},
      {"home", nullptr, true, "\x1bOH"s},
      {"end", nullptr, true, "\x1bOF"s},
      {"ctrl-end", nullptr, true, "\x1b[1;5F"s},
      {"f1", nullptr, false, "\x1bOP"s},
      {"f1", nullptr, true, "\x1bOP"s},
      {"shift-f1", nullptr, false, "\x1b[1;2P"s},
      {"f4", nullptr, false, "\x1bOS"s},
      {"f5", nullptr, false, "\x1b[15~"s},
      {"ctrl-f5", nullptr, false, "\x1b[15;5~"s},
      {"f6", nullptr, false, "\x1b[17~"s},
      {"f10", nullptr, false, "\x1b[21~"s},
      {"f11", nullptr, false, "\x1b[23~"s},
      {"f12", nullptr, false, "\x1b[24~"s},
      {"insert", nullptr, false, "\x1b[2~"s},
      {"delete", nullptr, false, "\x1b[3~"s},
      {"pageup", nullptr, false, "\x1b[5~"s},
      {"shift-pagedown", nullptr, false, "\x1b[6;2~"s},
      {"tab", nullptr, false, "\t"s},
      {"alt-tab", nullptr, false, "\x1b\t"s},
      {"ctrl-shift-tab", nullptr, false, "\x1b[Z"s},
      {"enter", nullptr, false, "\r"s},
      {"ctrl-enter", nullptr, false, "\r"s},
      {"alt-enter", nullptr, false, "\x1b\r"s},
      {"escape", nullptr, false, "\x1b"s},
      {"alt-escape", nullptr, false, "\x1b\x1b"s},
      {"backspace", nullptr, false, "\x7f"s},
      {"ctrl-backspace", nullptr, false, "\x08"s},
      {"alt-backspace", nullptr, false, "\x1b\x7f"s},
      {"space", nullptr, false, none},
      {"ctrl-space", nullptr, false, "\x00"s},
      {"ctrl-alt-space", nullptr, false, "\x1b\x00"s},
      {"alt-space", nullptr, false, "\x1b "s},
      {"super-up", nullptr, false, none},
      {"super-ctrl-c", nullptr, false, none},
      {"fn-a", nullptr, false, none},
  };
  for (const KeyCase& c : cases) {
    // Fresh modes for each row, so app_cursor can't carry over from the row before.
    core::Modes modes;
    modes.app_cursor = c.app_cursor;
    EXPECT_EQ(key_bytes(chord(c.chord, c.key_char), modes), c.bytes)
        << c.chord << (c.app_cursor ? " (application cursor keys)" : "");
  }
}

// The keypad's keys send what the keys they stand for send: with Num Lock
// off its digits are the cursor keys printed under them; with it on its
// digits, point and operators arrive as text and its Enter is a return, as
// xterm's are with Num Lock on, whatever keypad mode the program asked for
// (the chords are the same in both). Begin (the keypad's 5 without Num
// Lock) and Menu are in neither key table: they send nothing.
TEST(TerminalKeyBytes, KeypadKeysSendWhatTheyStandFor) {
  const std::optional<std::string> none;
  struct KeypadCase {
    const char* chord;
    bool app_cursor;  // ESC [ ? 1 h
    std::optional<std::string> bytes;
  };
  // Plain digits and operators expect none because they are text, which key_bytes leaves to
  // another path. With control a digit does have bytes: ctrl-5 gives 0x1d, the same as ctrl-] in
  // the table above.
  const KeypadCase cases[] = {
      {"begin", false, none},      {"begin", true, none},        {"shift-begin", false, none},
      {"menu", false, none},       {"ctrl-menu", false, none},   {"alt-menu", false, none},
      {"home", false, "\x1b[H"s},  {"up", true, "\x1bOA"s},     {"delete", false, "\x1b[3~"s},
      {"0", false, none},          {"5", false, none},           {"9", true, none},
      {".", false, none},          {"+", false, none},           {"-", false, none},
      {"*", false, none},          {"/", false, none},           {"enter", false, "\r"s},
      {"enter", true, "\r"s},      {"ctrl-5", false, "\x1d"s},   {"alt-enter", false, "\x1b\r"s},
  };
  for (const KeypadCase& c : cases) {
    core::Modes modes;
    modes.app_cursor = c.app_cursor;
    EXPECT_EQ(key_bytes(chord(c.chord, nullptr), modes), c.bytes)
        << c.chord << (c.app_cursor ? ", application cursor keys" : "");
  }
}

TEST(TerminalPasteBytes, LineBreaksAndEscapes) {
  core::Modes plain;
  core::Modes bracketed;
  bracketed.bracketed_paste = true;
  // CR LF counts as one line break and becomes a single CR, while two bare LFs stay two.
  EXPECT_EQ(paste_bytes("a\r\nb\nc", plain), "a\rb\rc");
  EXPECT_EQ(paste_bytes("a\rb", plain), "a\rb");
  EXPECT_EQ(paste_bytes("a\x1b[31mb", plain), "a\x1b[31mb");
  EXPECT_EQ(paste_bytes("\n\n", plain), "\r\r");
  // Bracketed text keeps its LF but loses its ESC bytes. The pasted end marker is thereby reduced
  // to the plain text [201~, so the only real end marker is the one added after the text.
  EXPECT_EQ(paste_bytes("a\x1b[201~b\nc", bracketed), "\x1b[200~a[201~b\nc\x1b[201~");
  // Empty text still gets both markers.
  EXPECT_EQ(paste_bytes("", bracketed), "\x1b[200~\x1b[201~");
}

// The SGR form writes the code and one-based positions in decimal and tells press from release by
// a final M or m. The classic form has one byte for each value, offset by 32, so column 0 is sent
// as 33 (0x21).
TEST(TerminalMouseReport, SgrAndClassicForms) {
  core::Modes sgr;
  sgr.sgr_mouse = true;
  core::Modes classic;
  const fendrel::Modifiers none;
  fendrel::Modifiers control;
  control.control = true;
  fendrel::Modifiers all;
  all.control = all.alt = all.shift = true;
  EXPECT_EQ(mouse_report(0, true, 0, 0, none, sgr), "\x1b[<0;1;1M");
  EXPECT_EQ(mouse_report(0, true, 0, 0, none, classic), "\x1b[M\x20\x21\x21");
  EXPECT_EQ(mouse_report(0, false, 0, 0, none, sgr), "\x1b[<0;1;1m");
  // The classic form has no separate release ending, so the button is replaced by 3: 3 + 32 is
  // 0x23.
  EXPECT_EQ(mouse_report(0, false, 0, 0, none, classic), "\x1b[M\x23\x21\x21");
  EXPECT_EQ(mouse_report(64, true, 9, 4, control, sgr), "\x1b[<80;10;5M");
  // Shift adds 4, alt 8 and control 16, so 65 with all three becomes 93.
  EXPECT_EQ(mouse_report(65, true, 0, 0, all, sgr), "\x1b[<93;1;1M");
  // 222 + 33 is 255, the last position that fits in a byte. At 223 on either axis the classic form
  // gives no report, while SGR still writes 224.
  EXPECT_EQ(mouse_report(2, true, 222, 0, none, classic), "\x1b[M\x22\xff\x21");
  EXPECT_EQ(mouse_report(2, true, 223, 0, none, classic), std::nullopt);
  EXPECT_EQ(mouse_report(2, true, 0, 223, none, classic), std::nullopt);
  EXPECT_EQ(mouse_report(2, true, 223, 0, none, sgr), "\x1b[<2;224;1M");
  // The code wraps in eight bits.
  EXPECT_EQ(mouse_report(250, true, 0, 0, all, sgr), "\x1b[<22;1;1M");
  EXPECT_EQ(mouse_report(35, true, 3, 2, none, classic), "\x1b[M\x43\x24\x23");
}

}  // namespace
}  // namespace desktop::terminal::input

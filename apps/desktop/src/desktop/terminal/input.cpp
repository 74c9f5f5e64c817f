/*
 * Builds the byte strings a terminal program reads for key chords, pasted text and mouse events. A
 * key chord is tried against the cursor keys, function and editing keys, then the named control
 * keys, and last as a single character with Control or Alt; the first match decides. The small
 * helpers each write one escape form, so the modifier arithmetic sits in one place. Nothing is
 * kept between calls: the caller passes the current modes each time, and an empty optional means
 * that there is nothing to send.
 */
#include "desktop/terminal/input.h"

#include <array>

#include <fmt/format.h>

#include "base/text.h"

namespace desktop::terminal::input {

namespace {

constexpr char k_esc = '\x1b';

// A bit mask plus one: Shift 1, Alt 2, Control 4. Ctrl+Shift gives 1 + 1 + 4 = 6, so Ctrl+Shift+Up
// becomes ESC [ 1 ; 6 A. A result of 1 means no modifiers, which is why the helpers below test m >
// 1.
int modifier_parameter(const fendrel::Modifiers& m) {
  return 1 + (m.shift ? 1 : 0) + (m.alt ? 2 : 0) + (m.control ? 4 : 0);
}

// ESC [ 1 ; m X with modifiers, else the plain or application form.
std::string letter_key(char letter, int m, bool application) {
  if (m > 1)
    return fmt::format("\x1b[1;{}{}", m, letter);
  return std::string{k_esc, application ? 'O' : '[', letter};
}

std::string tilde_key(int number, int m) {
  if (m > 1)
    return fmt::format("\x1b[{};{}~", number, m);
  return fmt::format("\x1b[{}~", number);
}

std::string with_alt(bool alt, std::string bytes) {
  if (alt)
    bytes.insert(bytes.begin(), k_esc);
  return bytes;
}

// Letters map by subtracting 0x60, so 'c' (0x63) gives 0x03. Only lower case is matched; the key
// name is expected without Shift applied. The result is optional because NUL is a real answer here
// and must stay distinct from none.
std::optional<char> control_byte(char c) {
  if (c >= 'a' && c <= 'z')
    return static_cast<char>(c - 0x60);
  switch (c) {
    case '@':
    case '2':
      return '\x00';
    case '[':
    case '3':
      return '\x1b';
    case '\\':
    case '4':
      return '\x1c';
    case ']':
    case '5':
      return '\x1d';
    case '^':
    case '6':
      return '\x1e';
    case '_':
    case '-':
    case '/':
    case '7':
      return '\x1f';
    case '?':
    case '8':
      return '\x7f';
    default:
      return std::nullopt;
  }
}

// Exactly one character of well-formed UTF-8.
bool one_character(std::string_view text) {
  if (text.empty())
    return false;
  // Decodes the first character and requires it to span the whole string: a two-byte "é" passes,
  // while "ab" fails with length 1 against size 2.
  auto point = base::unicode::decode(text, 0);
  return point && point->length == text.size();
}

}  // namespace

std::optional<std::string> key_bytes(const fendrel::Keystroke& keystroke, const core::Modes& modes) {
  const fendrel::Modifiers& mods = keystroke.modifiers;
  if (mods.platform || mods.function)
    return std::nullopt;
  const int m = modifier_parameter(mods);
  const std::string& key = keystroke.key;
  const bool app = modes.app_cursor;

  if (key == "up")
    return letter_key('A', m, app);
  if (key == "down")
    return letter_key('B', m, app);
  if (key == "right")
    return letter_key('C', m, app);
  if (key == "left")
    return letter_key('D', m, app);
  if (key == "home")
    return letter_key('H', m, app);
  if (key == "end")
    return letter_key('F', m, app);
  static constexpr std::array<std::pair<std::string_view, char>, 4> k_ss3 = {
      {{"f1", 'P'}, {"f2", 'Q'}, {"f3", 'R'}, {"f4", 'S'}}};
  // Passing true for the application form makes plain F1 send ESC O P whatever the cursor-key mode
  // is; with Shift it is ESC [ 1 ; 2 P.
  for (const auto& [name, letter] : k_ss3)
    if (key == name)
      return letter_key(letter, m, true);
  static constexpr std::array<std::pair<std::string_view, int>, 12> k_tilde = {{{"f5", 15},
                                                                                {"f6", 17},
                                                                                {"f7", 18},
                                                                                {"f8", 19},
                                                                                {"f9", 20},
                                                                                {"f10", 21},
                                                                                {"f11", 23},
                                                                                {"f12", 24},
                                                                                {"insert", 2},
                                                                                {"delete", 3},
                                                                                {"pageup", 5},
                                                                                {"pagedown", 6}}};
  for (const auto& [name, number] : k_tilde)
    if (key == name)
      return tilde_key(number, m);

  if (key == "tab") {
    if (mods.shift)
      return std::string("\x1b[Z");
    return with_alt(mods.alt, "\t");
  }
  if (key == "enter")
    return with_alt(mods.alt, "\r");
  if (key == "escape")
    return with_alt(mods.alt, "\x1b");
  if (key == "backspace")
    return with_alt(mods.alt, mods.control ? "\x08" : "\x7f");
  if (key == "space") {
    // The string is built by count because the literal "\0" would convert to an empty string and
    // lose the NUL byte.
    if (mods.control)
      return with_alt(mods.alt, std::string(1, '\0'));
    if (mods.alt)
      return std::string("\x1b ");
    return std::nullopt;
  }

  if (mods.control) {
    if (key.size() != 1)
      return std::nullopt;
    auto byte = control_byte(key[0]);
    if (!byte)
      return std::nullopt;
    return with_alt(mods.alt, std::string(1, *byte));
  }
  if (mods.alt) {
    // Prefers the character the keystroke produced over the key's name. Names of several letters
    // fail one_character, so they are not sent as text after an ESC.
    const std::string& text = keystroke.key_char ? *keystroke.key_char : key;
    if (!one_character(text))
      return std::nullopt;
    return with_alt(true, text);
  }
  return std::nullopt;
}

std::string paste_bytes(std::string_view text, const core::Modes& modes) {
  std::string out;
  // Twelve bytes is the room for the two six-byte paste markers.
  out.reserve(text.size() + 12);
  if (modes.bracketed_paste) {
    out += "\x1b[200~";
    // With its ESC bytes dropped, the text cannot contain the end marker and close the paste
    // early. Line breaks pass unchanged in this mode.
    for (char c : text)
      if (c != k_esc)
        out += c;
    out += "\x1b[201~";
    return out;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A CR LF pair must yield one return, not two: "a\r\nb\nc" becomes "a\rb\rc".
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += '\r';
      ++i;
    } else if (c == '\n') {
      out += '\r';
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> mouse_report(std::uint8_t button, bool pressed, std::uint32_t column, std::uint32_t line,
                                        const fendrel::Modifiers& modifiers, const core::Modes& modes) {
  const auto code = static_cast<std::uint8_t>(button + (modifiers.shift ? 4 : 0) + (modifiers.alt ? 8 : 0) +
                                              (modifiers.control ? 16 : 0));
  // Positions are sent 1-based, widened to 64 bits first so that adding 1 cannot wrap. A release
  // keeps its button code and differs only in the final 'm'.
  if (modes.sgr_mouse)
    return fmt::format("\x1b[<{};{};{}{}", code, static_cast<std::uint64_t>(column) + 1,
                       static_cast<std::uint64_t>(line) + 1, pressed ? 'M' : 'm');
  // Each position must fit one byte after 33 is added: 222 + 33 = 255 is the last that does.
  if (column >= 223 || line >= 223)
    return std::nullopt;
  // In the classic form a release sets both low bits and so loses which button it was: right with
  // Control, 2 + 16 = 18, is sent as 19 before the offset of 32.
  const auto value = static_cast<std::uint8_t>(pressed ? code : (code | 3));
  std::string out = "\x1b[M";
  out += static_cast<char>(static_cast<std::uint8_t>(value + 32));
  out += static_cast<char>(column + 33);
  out += static_cast<char>(line + 33);
  return out;
}

}  // namespace desktop::terminal::input

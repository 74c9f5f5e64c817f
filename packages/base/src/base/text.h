// Character-level helpers for UTF-8 text: agents' texts are trimmed and
// checked for blankness with Unicode's White_Space property, not ASCII's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base::unicode {

struct CodePoint {
  std::uint32_t value;
  // Bytes the character takes (1..4).
  std::size_t length;
};

// The character that starts at byte `at`, or nothing when the bytes there are
// not well-formed UTF-8.
std::optional<CodePoint> decode(std::string_view text, std::size_t at);

// Unicode's White_Space property.
bool is_white_space(std::uint32_t code_point);

// `text` without white space at either end. Bytes that are not UTF-8 count as
// text, never as white space.
std::string_view trim(std::string_view text);

// Empty after trimming.
bool is_blank(std::string_view text);

// The first `count` characters of `text`, never splitting one; a byte that
// is not UTF-8 counts as one character.
std::string first_characters(std::string_view text, std::size_t count);

// `text` with every byte that does not start a well-formed UTF-8 character
// replaced by U+FFFD: raw bytes (a path's, say) made fit to show.
std::string lossy(std::string_view text);

// `text` cut at its line feeds, a carriage return ending a line dropped and
// no empty line after a final line feed. The views point into `text`.
std::vector<std::string_view> lines(std::string_view text);

// `text` made safe for one line of a report on standard error or in a log:
// every control character (U+0000 to U+001F, U+007F, U+0080 to U+009F) and
// the line and paragraph separators U+2028 and U+2029 are written as escapes
// ("\n", "\r", "\t", else "\u" and four lowercase hex digits), and every
// byte that is not UTF-8 as "\x" and two hex digits. All other text,
// backslashes included, is kept as it is, so an ordinary message reads
// unchanged, no escape sequence reaches a terminal and the result never
// holds a line break.
std::string escape_controls(std::string_view text);

// Whether `code_point` draws nothing or changes how the text around it is
// ordered or joined while taking no room of its own: the control characters
// (U+0000 to U+001F, U+007F to U+009F), the direction marks, embeddings,
// overrides and isolates (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066
// to U+2069), the zero-width and invisible characters (U+00AD, U+034F,
// U+115F, U+1160, U+17B4, U+17B5, U+180B to U+180F, U+200B to U+200D,
// U+2028, U+2029, U+2060 to U+2064, U+206A to U+206F, U+3164, U+FEFF,
// U+FFA0, U+FFF9 to U+FFFB, U+1D173 to U+1D17A) and the tag characters
// (U+E0000 to U+E007F).
bool is_hidden(std::uint32_t code_point);

// A name (a file's, a branch's) as it is shown: every hidden character
// (`is_hidden`) written as a marker such as "<U+202E>", and every byte that
// is not UTF-8 as U+FFFD. A name holding a right-to-left override or a zero
// width space then cannot pass for another name ("evil<U+202E>txt.exe", not
// "evilexe.txt"); a name without them is shown as it is.
std::string show_hidden(std::string_view text);

// `text` fit to stand as XML character data or an attribute's value: "&",
// "<", ">", '"' and "'" written as their entity references.
std::string escape_markup(std::string_view text);

}  // namespace base::unicode

/*
 * Formats, strips and checks input text against a mask, and maps look-alike number characters to
 * ASCII. Pattern masks are first parsed into tokens, which the pattern helpers then walk in step
 * with the text; number masks split the text at the decimal mark instead. Both decode the text
 * into scalar values before working and encode the result at the end, so positions count
 * characters, not bytes. The public operations choose the helper by variant and hold the checks
 * that the helpers rely on.
 */
#include "fendrel_base/input/base/mask_pattern.h"

#include <algorithm>

#include "base/text.h"
#include "fendrel/text_system/utf8_walk.h"

namespace fendrel_base::input {

static constexpr char32_t k_unreadable_byte = 0xFFFD;

// Surrogates, D800 to DFFF, lie inside the range but have no UTF-8 encoding.
static bool is_writable_scalar(char32_t character) {
  return character <= 0x10FFFF && (character < 0xD800 || character > 0xDFFF);
}

// The characters of `text`; a byte that does not start well-formed UTF-8 is
// one U+FFFD, so every byte belongs to exactly one character.
static std::vector<char32_t> mask_characters(std::string_view text) {
  std::vector<char32_t> characters;
  // The byte count is an upper limit on the characters, so the vector never grows in the loop.
  characters.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::optional<base::unicode::CodePoint> point = base::unicode::decode(text, at);
    characters.push_back(point ? static_cast<char32_t>(point->value) : k_unreadable_byte);
    // A failed decode moves on by a single byte, so the walk always ends and picks up again at the
    // next well-formed character.
    at += point ? point->length : 1;
  }
  return characters;
}

// Values that are not scalar values come out as U+FFFD, so masked text is
// always valid UTF-8.
static void append_mask_character(std::string& out, char32_t character) {
  // Four bytes hold the longest UTF-8 encoding of a scalar value.
  char bytes[4];
  out.append(bytes, fendrel::utf8::encode(character, bytes));
}

static std::string mask_text_of(const std::vector<char32_t>& characters) {
  std::string out;
  out.reserve(characters.size());
  for (char32_t character : characters)
    append_mask_character(out, character);
  return out;
}

static bool is_number_digit(char32_t character) { return character >= U'0' && character <= U'9'; }
static bool is_number_sign(char32_t character) { return character == U'+' || character == U'-'; }

// ---------------------------------------------------------------------------
// Construction

MaskPattern MaskPattern::pattern(fendrel::SharedString written) {
  std::vector<char32_t> characters = mask_characters(written.view());
  std::vector<MaskToken> tokens;
  tokens.reserve(characters.size());
  for (std::size_t i = 0; i < characters.size(); ++i) {
    char32_t character = characters[i];
    switch (character) {
      case U'9':
        tokens.push_back(MaskToken::digit());
        break;
      case U'a':
        tokens.push_back(MaskToken::letter());
        break;
      case U'*':
        tokens.push_back(MaskToken::letter_or_digit());
        break;
      case U'?':
        tokens.push_back(MaskToken::any());
        break;
      case U'\\':
        // The last backslash has nothing to escape and stands for itself.
        if (i + 1 < characters.size())
          ++i;
        // The index may have moved on to the escaped character, so the array is read again here
        // instead of using the one the switch saw. Written as "\9a", the mask becomes a literal 9
        // followed by a letter.
        tokens.push_back(MaskToken::literal(characters[i]));
        break;
      default:
        tokens.push_back(MaskToken::literal(character));
        break;
    }
  }
  return MaskPattern(Pattern{std::move(tokens), std::move(written)});
}

MaskPattern MaskPattern::number(std::optional<char32_t> separator, std::optional<std::size_t> fraction) {
  // Replaced up front so that the separator compared against decoded text is the same one that
  // gets written.
  if (separator && !is_writable_scalar(*separator))
    separator = k_unreadable_byte;
  return MaskPattern(Number{separator, fraction});
}

// ---------------------------------------------------------------------------
// Patterns

static std::string mask_by_tokens(const std::vector<MaskToken>& tokens, std::string_view text) {
  std::vector<char32_t> characters = mask_characters(text);
  std::string out;
  out.reserve(text.size() + tokens.size());
  std::size_t i = 0;
  for (MaskToken token : tokens) {
    // Tested before literals too, so none is written after the text runs out: under "999-999",
    // "123" stays "123" while "1234" becomes "123-4". Masking "123-4" again gives the same text.
    if (i >= characters.size())
      break;
    if (std::optional<char32_t> literal = token.literal_character()) {
      // Typing the literal itself is as good as leaving it out.
      append_mask_character(out, *literal);
      if (characters[i] == *literal)
        ++i;
      continue;
    }
    if (!token.accepts(characters[i]))
      break;
    append_mask_character(out, characters[i]);
    ++i;
  }
  return out;
}

// Goes purely by position and compares nothing, so the text must already be formatted. Under
// "999-999", "123-4" gives "1234", but the raw "1234" would lose its 4, which stands where the
// dash belongs.
static std::string unmask_by_tokens(const std::vector<MaskToken>& tokens, std::string_view text) {
  std::vector<char32_t> characters = mask_characters(text);
  std::string out;
  out.reserve(text.size());
  std::size_t count = std::min(characters.size(), tokens.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (tokens[i].is_placeholder())
      append_mask_character(out, characters[i]);
  }
  return out;
}

static bool valid_by_tokens(const std::vector<MaskToken>& tokens, std::string_view text) {
  std::vector<char32_t> characters = mask_characters(text);
  std::size_t i = 0;
  for (MaskToken token : tokens) {
    if (i >= characters.size())
      break;
    // A literal left out and a placeholder that refuses the character are
    // both stepped over without taking it.
    if (token.accepts(characters[i]))
      ++i;
  }
  // Valid only if the tokens used up every character; text left over after the last token fails.
  // Under "999-999" both "1234" and "123-4" pass, and "12x" fails because no token takes the x.
  return i == characters.size();
}

// ---------------------------------------------------------------------------
// Numbers

static std::vector<char32_t> without_separator(std::vector<char32_t> characters, char32_t removed) {
  std::erase(characters, removed);
  return characters;
}

static std::string mask_number(const MaskPattern::Number& number, std::string_view text) {
  // The caller must have checked that a separator is present.
  char32_t separator = *number.separator;
  std::vector<char32_t> characters = without_separator(mask_characters(text), separator);

  // Separators are gone by now, so old grouping cannot disturb the new one. With a comma and a
  // limit of 2, "12,34567.891" becomes "1,234,567.89".
  auto mark = std::find(characters.begin(), characters.end(), U'.');
  std::vector<char32_t> integer(characters.begin(), mark);
  std::optional<std::vector<char32_t>> decimals;
  if (mark != characters.end()) {
    // Whatever follows a second mark is dropped.
    auto second = std::find(mark + 1, characters.end(), U'.');
    // A mark with nothing after it still gives an engaged, empty list, which keeps the point in
    // "12." while the user goes on typing.
    decimals.emplace(mark + 1, second);
    if (number.fraction && decimals->size() > *number.fraction)
      decimals->resize(*number.fraction);
  }

  // The sign is the last "+" or "-" of the integer part, wherever it stands;
  // any other one is grouped like a digit.
  std::optional<char32_t> sign;
  auto last_sign = std::find_if(integer.rbegin(), integer.rend(), is_number_sign);
  if (last_sign != integer.rend()) {
    sign = *last_sign;
    // The base of a reverse iterator lies one past the element it refers to, so it is stepped once
    // more to erase the sign itself.
    integer.erase(std::next(last_sign).base());
  }

  std::vector<char32_t> grouped;
  grouped.reserve(integer.size() + integer.size() / 3 + 1);
  for (std::size_t from_right = 0; from_right < integer.size(); ++from_right) {
    // Built from the right, a separator goes in only when another character follows, so none ends
    // up in front: 1234 is collected as "432,1" and then reversed, while 123 gets none.
    if (from_right > 0 && from_right % 3 == 0)
      grouped.push_back(separator);
    grouped.push_back(integer[integer.size() - 1 - from_right]);
  }
  std::reverse(grouped.begin(), grouped.end());

  std::string out;
  if (sign)
    append_mask_character(out, *sign);
  out += mask_text_of(grouped);
  // A limit of zero drops the point as well; an absent limit compares unequal to zero and keeps
  // it.
  if (decimals && number.fraction != std::size_t{0}) {
    out.push_back('.');
    out += mask_text_of(*decimals);
  }
  return out;
}

static std::string unmask_number(const MaskPattern::Number& number, std::string_view text) {
  std::vector<char32_t> characters = without_separator(mask_characters(text), *number.separator);
  // Without a mark the ending zeros are part of the value, so "1,200" gives "1200" while
  // "1,200.50" gives "1200.5". The loop stops at the point at the latest.
  if (std::find(characters.begin(), characters.end(), U'.') != characters.end()) {
    while (!characters.empty() && characters.back() == U'0')
      characters.pop_back();
  }
  return mask_text_of(characters);
}

static bool valid_number(const MaskPattern::Number& number, std::string_view text) {
  std::vector<char32_t> characters = mask_characters(text);
  // Separators are accepted wherever digits are; their spacing is not checked.
  auto digit_or_separator = [&](char32_t character) {
    return is_number_digit(character) || (number.separator && character == *number.separator);
  };
  auto mark = std::find(characters.begin(), characters.end(), U'.');
  if (mark != characters.end() && std::find(mark + 1, characters.end(), U'.') != characters.end())
    return false;
  auto integer_begin = characters.begin();
  if (integer_begin != mark && is_number_sign(*integer_begin))
    ++integer_begin;
  // An empty range passes, so a lone sign or a lone point counts as valid, which lets a number be
  // typed character by character.
  if (!std::all_of(integer_begin, mark, digit_or_separator))
    return false;
  // The end test comes first because stepping past the end iterator would be undefined.
  return mark == characters.end() || std::all_of(mark + 1, characters.end(), digit_or_separator);
}

// ---------------------------------------------------------------------------
// The operations

fendrel::SharedString MaskPattern::mask(std::string_view text) const {
  // Without tokens the walk would return an empty text, so such a pattern falls through to the
  // unchanged text.
  if (const Pattern* pattern = as_pattern(); pattern && !pattern->tokens.empty())
    return fendrel::SharedString(mask_by_tokens(pattern->tokens, text));
  if (const Number* number = as_number(); number && number->separator)
    return fendrel::SharedString(mask_number(*number, text));
  return fendrel::SharedString(text);
}

std::string MaskPattern::unmask(std::string_view text) const {
  if (const Pattern* pattern = as_pattern())
    return unmask_by_tokens(pattern->tokens, text);
  if (const Number* number = as_number(); number && number->separator)
    return unmask_number(*number, text);
  return std::string(text);
}

bool MaskPattern::is_valid(std::string_view text) const {
  if (const Pattern* pattern = as_pattern(); pattern && !pattern->tokens.empty())
    return valid_by_tokens(pattern->tokens, text);
  // Unlike masking, the check also runs for a number without a separator, where only digits, a
  // sign and a point remain allowed.
  if (const Number* number = as_number())
    return valid_number(*number, text);
  return true;
}

std::optional<std::string> MaskPattern::placeholder() const {
  const Pattern* pattern = as_pattern();
  if (!pattern)
    return std::nullopt;
  std::string out;
  // A pattern without tokens gives an empty string, which is distinct from no placeholder at all.
  // "(99) 9" gives "(__) _".
  out.reserve(pattern->tokens.size());
  for (MaskToken token : pattern->tokens)
    append_mask_character(out, token.literal_character().value_or(U'_'));
  return out;
}

// ---------------------------------------------------------------------------
// Look-alike characters of number entry

// The ASCII character that the three-byte sequence at `p` maps to, or 0.
// Every mapped character is three bytes long: U+FF0B..U+FF19 (EF BC 8B..99),
// U+2212 (E2 88 92) and U+3002 (E3 80 82).
static char mapped_number_character(const unsigned char* p) {
  if (p[0] == 0xEF && p[1] == 0xBC) {
    unsigned char last = p[2];
    if (last >= 0x90 && last <= 0x99)
      return static_cast<char>('0' + (last - 0x90));
    // Reads two bytes past the pointer, so callers must make sure three are there.
    switch (last) {
      case 0x8B:
        return '+';
      case 0x8C:
        return ',';
      case 0x8D:
        return '-';
      case 0x8E:
        return '.';
      default:
        return 0;
    }
  }
  if (p[0] == 0xE2 && p[1] == 0x88 && p[2] == 0x92)
    return '-';
  if (p[0] == 0xE3 && p[1] == 0x80 && p[2] == 0x82)
    return '.';
  return 0;
}

std::string normalize_number_input(std::string text) {
  // Plain char may be signed, and then bytes from 0x80 up would never equal the constants they are
  // compared with.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t size = text.size();
  std::size_t first = 0;
  // Adding to the index instead of subtracting from the size avoids wrapping around for texts
  // under three bytes.
  while (first + 2 < size && mapped_number_character(bytes + first) == 0)
    ++first;
  if (first + 2 >= size)
    return text;
  // Every mapped character shrinks from three bytes to one, so the text is
  // rewritten in place from the first mapped one on; a stray continuation
  // byte never matches a lead byte, so only whole characters are mapped.
  std::size_t write = first;
  for (std::size_t read = first; read < size;) {
    // The last one or two bytes cannot hold a mapped character and are copied as they are.
    char mapped = read + 2 < size ? mapped_number_character(bytes + read) : 0;
    if (mapped != 0) {
      text[write++] = mapped;
      read += 3;
    } else {
      // The write index never passes the read index, so no byte is overwritten before it is read.
      text[write++] = text[read++];
    }
  }
  // Cuts off the leftover tail: an x and two full-width digits go from seven bytes to three.
  text.resize(write);
  return text;
}

}  // namespace fendrel_base::input

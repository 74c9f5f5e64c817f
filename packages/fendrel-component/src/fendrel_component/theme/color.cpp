// The palette and the colour texts. Parsing runs on every theme change and
// in controls that derive colours while rendering, so the common texts
// (hexadecimal, ASCII palette names) take no allocation and no ICU call;
// only names with non-ASCII letters are lower-cased through ICU.
#include "fendrel_component/theme/color.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include "base/json/codec.h"
#include "base/json/writer.h"
#include "base/panic.h"
#include "fendrel_component/assets/embedded_files.h"

namespace fendrel_component::theme {

using fendrel::Background;
using fendrel::Hsla;
using fendrel::LinearColorStop;

// ---------------------------------------------------------------------------
// Text helpers

namespace {

// Turns colour texts into colours and gradients, and serves the built-in palette. The palette is
// parsed from an embedded JSON document the first time DefaultColors is dereferenced and shared
// from then on; a document that cannot be read ends in a panic. Hexadecimal texts are converted
// directly, while names go through ColorName to a scale of that palette. A background is tried as
// a plain colour first and as a linear gradient second, and the gradient's stops come back to the
// colour parser. Bad input to the parsers is reported through base::Result or the JSON reader's
// error, not by exceptions.
constexpr std::string_view k_number_failure = "failed to parse number";
constexpr std::string_view k_palette_path = "assets/default-colors.json";

// 0..1, NaN taken as 0: no NaN leaves this file as a colour channel or a
// stop position.
float color_clamp_unit(float value) {
  // The negated test is what catches NaN: every comparison with it is false, so `value <= 0` would
  // let it through.
  if (!(value > 0))
    return 0;
  return value < 1 ? value : 1;
}

// The length of the White_Space character at `at`, or 0 when none starts there
// (a byte that is not UTF-8 is not whitespace).
std::size_t color_space_at(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80)
    return (byte == ' ' || (byte >= 0x09 && byte <= 0x0D)) ? 1 : 0;
  std::int32_t i = static_cast<std::int32_t>(at);
  // Four bytes are enough for one UTF-8 character, and the bound keeps U8_NEXT inside the text
  // when a sequence is cut off at its end.
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), at + 4));
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i, length, c);
  if (c < 0 || !u_isUWhiteSpace(c))
    return 0;
  // U8_NEXT has moved `i` past the character, so the difference is its width: 2 for U+00A0, 3 for
  // U+3000.
  return static_cast<std::size_t>(i) - at;
}

// Whether the text ends in a White_Space character, and its first byte.
std::optional<std::size_t> color_space_before(std::string_view text, std::size_t end) {
  // A UTF-8 character is at most 4 bytes: try each start.
  for (std::size_t back = 1; back <= 4 && back <= end; ++back) {
    const std::size_t start = end - back;
    // A continuation byte cannot start a character, so step back further. The first byte that is
    // not one decides the answer, and no earlier start is tried.
    if ((static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      continue;
    // The width must reach exactly to `end`; a shorter character followed by stray continuation
    // bytes does not count as trailing space.
    if (color_space_at(text, start) == back)
      return start;
    return std::nullopt;
  }
  return std::nullopt;
}

// Returns a view into `text`, so the caller's buffer must outlive it. Text of nothing but white
// space gives an empty view: the first loop moves `begin` to the end and the second does not run.
std::string_view color_trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t width = color_space_at(text, begin);
    if (width == 0)
      break;
    begin += width;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::optional<std::size_t> start = color_space_before(text, end);
    if (!start || *start < begin)
      break;
    end = *start;
  }
  return text.substr(begin, end - begin);
}

// Splits at runs of white space and gives views into `text`. Leading, trailing and repeated spaces
// produce no empty words, so callers can rely on the word count.
std::vector<std::string_view> color_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  std::size_t word = std::string_view::npos;
  while (at < text.size()) {
    const std::size_t width = color_space_at(text, at);
    if (width == 0) {
      if (word == std::string_view::npos)
        word = at;
      // One byte at a time is enough even inside a longer character: its continuation bytes do not
      // decode as a character of their own, so they are not taken for space.
      ++at;
      continue;
    }
    if (word != std::string_view::npos)
      words.push_back(text.substr(word, at - word));
    word = std::string_view::npos;
    at += width;
  }
  if (word != std::string_view::npos)
    words.push_back(text.substr(word));
  return words;
}

std::string color_ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// Folds `text` but not `prefix`, so the prefix has to be given in lower case.
bool color_ascii_starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i])
      return false;
  }
  return true;
}

// An unsigned decimal count with an optional leading "+", within 64 bits.
std::optional<std::size_t> color_parse_shade(std::string_view text) {
  if (!text.empty() && text.front() == '+')
    text.remove_prefix(1);
  // Asks for a digit right after the optional sign, which refuses "", "+" and "++5".
  if (text.empty() || text.front() < '0' || text.front() > '9')
    return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both checks are needed: the error catches a value beyond 64 bits, the end pointer catches
  // trailing text such as "50x".
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return static_cast<std::size_t>(value);
}

}  // namespace

base::Result<float> parse_f32(std::string_view text) {
  if (text.empty())
    return base::failure("cannot parse float from empty string");
  std::string_view body = text;
  bool negative = false;
  // The sign is taken off here and put back on the result, so the range handling below deals with
  // magnitudes alone.
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  const auto invalid = [] { return base::failure("invalid float literal"); };
  // from_chars takes no "+" and reads "nan(…)", which numbers in theme texts
  // never are; what is left is the usual decimal form and the words.
  if (body.empty() || body.front() == '+' || body.front() == '-' ||
      body.find('(') != std::string_view::npos)
    return invalid();
  for (const std::string_view word : {"inf", "infinity", "nan"}) {
    // Equal sizes turn the prefix test into a whole-word match in any case: "INF" passes. "infin"
    // matches no word here, and from_chars then stops after "inf", which the end check refuses.
    if (body.size() == word.size() && color_ascii_starts_with_nocase(body, word)) {
      const float value =
          word == "nan" ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
      return negative ? -value : value;
    }
  }
  float value = 0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  // A range error is let through because the text is still a well-formed number; the end check
  // applies to it as well, so trailing text is refused before the size is looked at.
  if (end != body.data() + body.size() || (error != std::errc() && error != std::errc::result_out_of_range))
    return invalid();
  if (error == std::errc::result_out_of_range) {
    // Too large is an infinity and too small is zero: a negative exponent,
    // or a mantissa with no non-zero digit before its point, makes it small.
    const std::size_t exponent = body.find_first_of("eE");
    // from_chars leaves `value` unset on a range error and does not say which side was crossed, so
    // the text decides: "1e-60" becomes 0, "1e60" becomes infinity, and a long "0.000…1" without
    // an exponent becomes 0 because only zeros stand before its point.
    const bool small = (exponent != std::string_view::npos && exponent + 1 < body.size() &&
                        body[exponent + 1] == '-') ||
                       (exponent == std::string_view::npos &&
                        body.substr(0, body.find('.')).find_first_not_of('0') == std::string_view::npos);
    value = small ? 0.0f : std::numeric_limits<float>::infinity();
  }
  return negative ? -value : value;
}

// ---------------------------------------------------------------------------
// Palette

const std::array<ColorScaleMember, 22> k_color_scales = {{
    {"slate", &VelmoraColors::slate},   {"gray", &VelmoraColors::gray},       {"zinc", &VelmoraColors::zinc},
    {"neutral", &VelmoraColors::neutral}, {"stone", &VelmoraColors::stone},   {"red", &VelmoraColors::red},
    {"orange", &VelmoraColors::orange}, {"amber", &VelmoraColors::amber},     {"yellow", &VelmoraColors::yellow},
    {"lime", &VelmoraColors::lime},     {"green", &VelmoraColors::green},     {"emerald", &VelmoraColors::emerald},
    {"teal", &VelmoraColors::teal},     {"cyan", &VelmoraColors::cyan},       {"sky", &VelmoraColors::sky},
    {"blue", &VelmoraColors::blue},     {"indigo", &VelmoraColors::indigo},   {"violet", &VelmoraColors::violet},
    {"purple", &VelmoraColors::purple}, {"fuchsia", &VelmoraColors::fuchsia}, {"pink", &VelmoraColors::pink},
    {"rose", &VelmoraColors::rose},
}};

// Reads hue in degrees and saturation and lightness in percent, and scales each to 0..1 with full
// alpha. "210 40% 98%" gives 210 / 360 = 0.583, 0.4 and 0.98.
base::Result<Hsla> from_hsl_channel(std::string_view text) {
  const std::vector<std::string_view> parts = color_words(text);
  if (parts.size() != 3)
    return base::failure("expected hslChannel has 3 parts, e.g: '210 40% 98%'");
  float values[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    std::string_view part = parts[i];
    // The percent sign is optional and accepted on any of the parts. A part made of nothing else
    // becomes empty and fails in parse_f32.
    while (!part.empty() && part.back() == '%')
      part.remove_suffix(1);
    const base::Result<float> value = parse_f32(part);
    // The detail from parse_f32 is replaced by the fixed text, because velmora_colors_or_stop
    // recognises number failures by it.
    if (!value)
      return base::failure(std::string(k_number_failure));
    values[i] = *value;
  }
  // Hue is clamped, not wrapped around: 400 degrees gives 1, not 40 / 360.
  return Hsla{color_clamp_unit(values[0] / 360.0f), color_clamp_unit(values[1] / 100.0f),
              color_clamp_unit(values[2] / 100.0f), 1.0f};
}

// The JSON form of the parser above: its message becomes the reader's error. `out` is written on
// success alone.
bool from_hsl_channel(base::json::Reader& reader, Hsla& out) {
  if (reader.peek() != base::json::Token::String)
    return reader.fail_invalid_type("a string");
  std::string_view text;
  if (!reader.read_string(text))
    return false;
  base::Result<Hsla> color = from_hsl_channel(text);
  if (!color)
    return reader.fail(std::move(color.error().message));
  out = *color;
  return true;
}

namespace {

// One entry: {"scale": n, "hslChannel": "H S% L%", …} (also "hsla"), or the
// pair [n, "H S% L%"].
bool color_read_entry(base::json::Reader& reader, VelmoraColor& out) {
  using base::json::Token;
  const Token token = reader.peek();
  // Filled locally and copied to `out` at the end, so a failed read leaves the caller's value
  // untouched.
  VelmoraColor entry;
  if (token == Token::Array) {
    if (!reader.begin_array())
      return false;
    constexpr std::string_view expected = "struct VelmoraColor with 2 elements";
    std::size_t count = 0;
    while (reader.next_element()) {
      if (count == 0) {
        std::uint64_t scale = 0;
        if (!base::json::read_u64(reader, scale, std::numeric_limits<std::size_t>::max(), "usize"))
          return false;
        entry.scale = static_cast<std::size_t>(scale);
      } else if (count == 1) {
        if (!from_hsl_channel(reader, entry.hsla))
          return false;
      } else if (!reader.skip_value()) {
        // Elements past the second are skipped but still counted, so that the length error below
        // can report the real number.
        return false;
      }
      ++count;
    }
    // The loop ends both at the closing bracket and on a reader error, so the two have to be told
    // apart before the count is judged.
    if (reader.failed())
      return false;
    if (count != 2)
      return reader.fail_invalid_length(count, expected);
    out = entry;
    return true;
  }
  if (token != Token::Object)
    return reader.fail_invalid_type("struct VelmoraColor");
  if (!reader.begin_object())
    return false;
  // Guards against a repeated key only: an entry without "scale" is accepted and keeps the default
  // of VelmoraColor. The colour is required.
  bool have_scale = false;
  bool have_color = false;
  std::string_view key;
  while (reader.next_key(key)) {
    if (key == "scale") {
      if (have_scale)
        return reader.fail_duplicate_field("scale");
      have_scale = true;
      std::uint64_t scale = 0;
      if (!base::json::read_u64(reader, scale, std::numeric_limits<std::size_t>::max(), "usize"))
        return false;
      entry.scale = static_cast<std::size_t>(scale);
    } else if (key == "hslChannel" || key == "hsla") {
      // Both spellings share one flag, so an entry with "hslChannel" and "hsla" together is
      // refused as a duplicate.
      if (have_color)
        return reader.fail_duplicate_field("hslChannel");
      have_color = true;
      if (!from_hsl_channel(reader, entry.hsla))
        return false;
    } else if (!reader.skip_value()) {
      return false;
    }
  }
  if (reader.failed())
    return false;
  if (!have_color)
    return reader.fail_missing_field("hslChannel");
  out = entry;
  return true;
}

}  // namespace

// Reads an array of entries into a scale keyed by shade. An empty array is accepted and gives an
// empty scale; one bad entry fails the whole read and leaves `out` as it was.
bool color_scales(base::json::Reader& reader, ColorScale& out) {
  if (reader.peek() != base::json::Token::Array)
    return reader.fail_invalid_type("a sequence");
  if (!reader.begin_array())
    return false;
  ColorScale scale;
  while (reader.next_element()) {
    VelmoraColor entry;
    if (!color_read_entry(reader, entry))
      return false;
    // When a shade occurs twice, the later entry wins.
    scale.insert_or_assign(entry.scale, entry);
  }
  if (reader.failed())
    return false;
  out = std::move(scale);
  return true;
}

}  // namespace fendrel_component::theme

// The palette document's record table: black, white and the 22 scales, all
// required, other members skipped. The palette is only ever read, so the
// writers write nothing.
template <>
struct base::json::Codec<fendrel_component::theme::VelmoraColor> {
  // Forwards to the entry reader, which lets the generic record reader take black and white in
  // either of the entry's two forms.
  static bool read(Reader& reader, fendrel_component::theme::VelmoraColor& out) {
    return fendrel_component::theme::color_read_entry(reader, out);
  }
  static void write(Writer&, const fendrel_component::theme::VelmoraColor&) {}
};

// These specialisations have to stand before read_velmora_colors, whose call to json::read uses
// them; a specialisation declared after its first use is ill-formed.
template <>
struct base::json::Codec<fendrel_component::theme::ColorScale> {
  static bool read(Reader& reader, fendrel_component::theme::ColorScale& out) {
    return fendrel_component::theme::color_scales(reader, out);
  }
  static void write(Writer&, const fendrel_component::theme::ColorScale&) {}
};

template <>
struct base::json::Record<fendrel_component::theme::VelmoraColors> {
  using T = fendrel_component::theme::VelmoraColors;
  static constexpr std::string_view name = "VelmoraColors";
  static constexpr auto fields = std::make_tuple(
      json::field("black", &T::black), json::field("white", &T::white), json::field("slate", &T::slate),
      json::field("gray", &T::gray), json::field("zinc", &T::zinc), json::field("neutral", &T::neutral),
      json::field("stone", &T::stone), json::field("red", &T::red), json::field("orange", &T::orange),
      json::field("amber", &T::amber), json::field("yellow", &T::yellow), json::field("lime", &T::lime),
      json::field("green", &T::green), json::field("emerald", &T::emerald), json::field("teal", &T::teal),
      json::field("cyan", &T::cyan), json::field("sky", &T::sky), json::field("blue", &T::blue),
      json::field("indigo", &T::indigo), json::field("violet", &T::violet), json::field("purple", &T::purple),
      json::field("fuchsia", &T::fuchsia), json::field("pink", &T::pink), json::field("rose", &T::rose));
};

namespace fendrel_component::theme {

base::Result<VelmoraColors> read_velmora_colors(std::string_view document) {
  base::json::Reader reader(document);
  VelmoraColors colors;
  // The record is read first and the end of the document checked second; either failure is
  // reported through the reader's message.
  if (!base::json::read(reader, colors) || !reader.finish())
    return base::failure(reader.error_message());
  return colors;
}

std::string_view default_colors_document() {
  const auto bytes = assets::embedded_file(k_palette_path);
  if (!bytes)
    base::panic("failed to parse default-colors.json: the file is not built in");
  // A view of the embedded bytes, not a copy.
  return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

// For a document that the program cannot do without: it returns a complete palette or panics.
VelmoraColors velmora_colors_or_stop(std::string_view document) {
  base::Result<VelmoraColors> read = read_velmora_colors(document);
  if (!read) {
    // A bad number panics with the fixed text alone, dropping whatever the reader appended to it;
    // other failures keep their full message behind the file's name.
    if (read.error().message.starts_with(k_number_failure))
      base::panic(std::string(k_number_failure));
    base::panic("failed to parse default-colors.json: " + read.error().message);
  }
  return std::move(*read);
}

const VelmoraColors& DefaultColors::operator*() const {
  static std::once_flag once;
  static VelmoraColors colors;
  // call_once makes the first caller parse while concurrent callers wait. Afterwards the palette
  // is not written again, so the returned reference can be read from several threads.
  std::call_once(once, [] { colors = velmora_colors_or_stop(default_colors_document()); });
  return colors;
}

// ---------------------------------------------------------------------------
// Colour names

namespace {

constexpr std::string_view k_color_names[ColorName::k_count] = {
    "white", "black", "neutral", "gray",   "red",    "orange",  "amber", "yellow", "lime", "green", "emerald",
    "teal",  "cyan",  "sky",     "blue",   "indigo", "violet",  "purple", "fuchsia", "pink", "rose",
};

// Indexed by ColorName::Value, in step with k_color_names: a new name needs its entry at the same
// index in both. White and black have no scale, and the null entries must not be dereferenced. The
// slate, zinc and stone scales have no name here, so a text such as "slate-500" is refused
// although the palette holds the scale.
constexpr ColorScale VelmoraColors::*k_name_scales[ColorName::k_count] = {
    nullptr,
    nullptr,
    &VelmoraColors::neutral,
    &VelmoraColors::gray,
    &VelmoraColors::red,
    &VelmoraColors::orange,
    &VelmoraColors::amber,
    &VelmoraColors::yellow,
    &VelmoraColors::lime,
    &VelmoraColors::green,
    &VelmoraColors::emerald,
    &VelmoraColors::teal,
    &VelmoraColors::cyan,
    &VelmoraColors::sky,
    &VelmoraColors::blue,
    &VelmoraColors::indigo,
    &VelmoraColors::violet,
    &VelmoraColors::purple,
    &VelmoraColors::fuchsia,
    &VelmoraColors::pink,
    &VelmoraColors::rose,
};

// The longest accepted name, in characters.
constexpr std::size_t k_longest_name = 7;

// Expects lower case, and turns the index of the match into the enumerator, so the table must keep
// the order of ColorName::Value.
std::optional<ColorName> color_match_name(std::string_view lower) {
  for (std::size_t i = 0; i < ColorName::k_count; ++i)
    if (k_color_names[i] == lower)
      return ColorName{static_cast<ColorName::Value>(i)};
  return std::nullopt;
}

// Full Unicode lower-casing of valid UTF-8 through ICU, for the rare name
// with a non-ASCII letter (the Kelvin sign lower-cases to "k").
std::optional<std::string> color_unicode_lower(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t wide_length = 0;
  // The caller passes at most k_longest_name characters, which is at most 14 UTF-16 units, so 64
  // leaves room for lower-casing that lengthens the text.
  UChar wide[64];
  u_strFromUTF8(wide, 64, &wide_length, text.data(), static_cast<std::int32_t>(text.size()), &status);
  if (U_FAILURE(status) || wide_length > 64)
    return std::nullopt;
  UChar lower[64];
  status = U_ZERO_ERROR;
  const std::int32_t lower_length = u_strToLower(lower, 64, wide, wide_length, "", &status);
  if (U_FAILURE(status) || lower_length > 64)
    return std::nullopt;
  std::string out;
  for (std::int32_t i = 0; i < lower_length; ++i) {
    // The names are ASCII: anything else cannot match.
    if (lower[i] >= 0x80)
      return std::nullopt;
    out.push_back(static_cast<char>(lower[i]));
  }
  return out;
}

}  // namespace

base::Result<ColorName> ColorName::try_from(std::string_view text) {
  const auto invalid = [] { return base::failure("Invalid color name"); };
  const bool ascii = std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    // This check also protects the fixed buffer below, which holds exactly k_longest_name
    // characters. Empty text passes it and then matches no name.
    if (text.size() > k_longest_name)
      return invalid();
    char lower[k_longest_name];
    for (std::size_t i = 0; i < text.size(); ++i)
      lower[i] = (text[i] >= 'A' && text[i] <= 'Z') ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (const std::optional<ColorName> name = color_match_name({lower, text.size()}))
      return *name;
    return invalid();
  }
  // Bytes that are not UTF-8 become U+FFFD first, so nothing reads past a
  // broken sequence. Lower-casing never maps a character to nothing, so a
  // text of more characters than the longest name cannot match.
  const std::string valid = base::json::lossy_utf8(text);
  // Counts characters by skipping continuation bytes: "pin" followed by the Kelvin sign is 6 bytes
  // but 4 characters, and lower-cases to "pink".
  const auto characters = std::ranges::count_if(valid, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  if (static_cast<std::size_t>(characters) > k_longest_name)
    return invalid();
  const std::optional<std::string> lower = color_unicode_lower(valid);
  if (!lower)
    return invalid();
  if (const std::optional<ColorName> name = color_match_name(*lower))
    return *name;
  return invalid();
}

std::string_view ColorName::text() const { return k_color_names[value]; }

// Looks a shade up in the named scale. White and black have a single colour, so the shade is
// ignored for them, and they must return before the table of scales is used.
Hsla ColorName::scale(std::size_t shade) const {
  const VelmoraColors& palette = *DEFAULT_COLORS;
  if (value == White)
    return palette.white.hsla;
  if (value == Black)
    return palette.black.hsla;
  const ColorScale& scale = palette.*k_name_scales[value];
  if (const auto found = scale.find(shade); found != scale.end())
    return found->second.hsla;
  // A shade that the scale lacks falls back to 500, so each named scale of the palette has to hold
  // that entry; at() throws without it.
  return scale.at(500).hsla;
}

// ---------------------------------------------------------------------------
// Colour texts

base::Result<Hsla> try_parse_color(std::string_view text) {
  if (text.empty())
    return base::failure("Empty color name");
  // The "#" marks hexadecimal text, which goes to Rgba whole: no shade or opacity suffix is split
  // off it here.
  if (text.front() == '#') {
    base::Result<fendrel::Rgba> rgba = fendrel::Rgba::try_from(text);
    if (!rgba)
      return base::failure(std::move(rgba.error().message));
    return rgba->to_hsla();
  }
  // name[-shade][/opacity]: the name ends at the first "-" or "/", a shade
  // follows only a "-" before any "/", the opacity is all after that "/".
  const std::size_t name_end = text.find_first_of("-/");
  const std::string_view name = text.substr(0, name_end);
  std::optional<std::string_view> shade;
  std::optional<std::string_view> opacity;
  if (name_end != std::string_view::npos) {
    if (text[name_end] == '/') {
      opacity = text.substr(name_end + 1);
    } else {
      const std::size_t shade_end = text.find('/', name_end + 1);
      shade = text.substr(name_end + 1, shade_end == std::string_view::npos ? std::string_view::npos
                                                                             : shade_end - name_end - 1);
      if (shade_end != std::string_view::npos)
        opacity = text.substr(shade_end + 1);
    }
  }
  if (name.empty())
    return base::failure("Empty color name");
  Hsla color;
  // A shortcut for the exact lower-case spelling that ignores a shade, so "black-300" is black.
  // Other spellings such as "Black" reach the same colour through ColorName.
  if (name == "black") {
    color = DEFAULT_COLORS->black.hsla;
  } else if (name == "white") {
    color = DEFAULT_COLORS->white.hsla;
  } else {
    const base::Result<ColorName> named = ColorName::try_from(name);
    if (!named)
      return base::failure(std::move(named.error().message));
    const std::optional<std::size_t> number = shade ? color_parse_shade(*shade) : std::nullopt;
    color = named->scale(number.value_or(500));
  }
  if (opacity) {
    if (const base::Result<float> value = parse_f32(*opacity)) {
      // "red/50" multiplies alpha by 0.5. Values above 100, infinity included, are refused, while
      // a negative or NaN opacity gets past this test and is clamped to 0 on the next line.
      if (*value > 100.0f)
        return base::failure("Invalid color opacity");
      color.a = color_clamp_unit(color.a * (*value / 100.0f));
    }
  }
  return color;
}

namespace {

// The smaller of the alpha and the limit (a NaN limit sets none), clamped.
Hsla color_limit_alpha(Hsla color, float max_alpha) {
  // fmin returns its other argument when one is NaN, which is how a NaN limit sets none; std::min
  // would not promise that. The limit can lower alpha but not raise it: 0.3 under a limit of 0.5
  // stays 0.3.
  color.a = color_clamp_unit(std::fmin(color.a, max_alpha));
  return color;
}

}  // namespace

base::Result<Background> try_parse_background_clamped(std::string_view text, float max_alpha) {
  // The colour parser's error is dropped on purpose: text that is no colour may still be a
  // gradient, so the message a caller sees for bad input comes from the gradient parser.
  if (const base::Result<Hsla> color = try_parse_color(text))
    return fendrel::solid_background(color_limit_alpha(*color, max_alpha));
  const LinearGradient gradient = TRY(parse_linear_gradient(text));
  return fendrel::linear_gradient(
      gradient.angle, {color_limit_alpha(gradient.from.color, max_alpha), gradient.from.percentage},
      {color_limit_alpha(gradient.to.color, max_alpha), gradient.to.percentage});
}

namespace {

// The angle of a set of "to" sides, or nothing for an empty or opposed set.
std::optional<float> color_sides_angle(bool top, bool right, bool bottom, bool left) {
  if ((top && bottom) || (left && right))
    return std::nullopt;
  // Degrees run clockwise from the top: top is 0, right 90, bottom 180, left 270, and a corner
  // lies halfway between its two sides. Opposed sides are already gone, so at most one of left and
  // right is set.
  if (top)
    return right ? 45.0f : left ? 315.0f : 0.0f;
  if (bottom)
    return right ? 135.0f : left ? 225.0f : 180.0f;
  if (right)
    return 90.0f;
  if (left)
    return 270.0f;
  return std::nullopt;
}

// Takes "<number>deg" or "to <sides>" in any ASCII case and gives degrees from 0 to 360. Error
// texts quote the lower-cased argument.
base::Result<float> color_gradient_angle(std::string_view argument) {
  const std::string lower = color_ascii_lower(argument);
  std::string_view view = lower;
  if (view.size() >= 3 && view.ends_with("deg")) {
    // Trimming after the unit is cut off allows "135 deg". A bare "deg" leaves an empty number,
    // and TRY returns that failure.
    const float value = TRY(parse_f32(color_trim(view.substr(0, view.size() - 3))));
    // An infinite or NaN angle points nowhere.
    if (!std::isfinite(value))
      return base::failure("Unsupported linear-gradient angle: " + lower);
    // fmod keeps the sign of its argument, so a negative rest is shifted up by a turn: -45 becomes
    // 315, and 450 becomes 90.
    float angle = std::fmod(value, 360.0f);
    if (angle < 0)
      angle += 360.0f;
    return angle;
  }
  if (view.starts_with("to ")) {
    const std::string_view sides = view.substr(3);
    bool top = false;
    bool right = false;
    bool bottom = false;
    bool left = false;
    // Sides are collected as flags, so their order does not matter and a repeated word changes
    // nothing: "to right top" and "to top right" both give 45.
    for (const std::string_view word : color_words(sides)) {
      if (word == "top")
        top = true;
      else if (word == "right")
        right = true;
      else if (word == "bottom")
        bottom = true;
      else if (word == "left")
        left = true;
      else
        return base::failure("Unsupported linear-gradient direction: " + std::string(sides));
    }
    if (const std::optional<float> angle = color_sides_angle(top, right, bottom, left))
      return *angle;
    return base::failure("Unsupported linear-gradient direction: " + std::string(sides));
  }
  return base::failure("Unsupported linear-gradient angle: " + lower);
}

}  // namespace

base::Result<LinearGradient> parse_linear_gradient(std::string_view text) {
  constexpr std::string_view prefix = "linear-gradient(";
  const std::string_view trimmed = color_trim(text);
  // The size test makes sure that a character follows the prefix, so the length computed for
  // `inner` cannot wrap below zero.
  if (!color_ascii_starts_with_nocase(trimmed, prefix) || trimmed.size() <= prefix.size() ||
      trimmed.back() != ')')
    return base::failure("Unsupported background value");
  const std::string_view inner = trimmed.substr(prefix.size(), trimmed.size() - prefix.size() - 1);
  // Arguments at top-level commas; a parenthesis group keeps its commas.
  std::string_view arguments[3];
  std::size_t count = 0;
  std::size_t depth = 0;
  std::size_t start = 0;
  // Runs one step past the last character, so that the end of the text closes the final argument
  // just as a comma would. "135deg, #000, #fff" gives three arguments; an empty text gives one,
  // which the count check refuses.
  for (std::size_t at = 0; at <= inner.size(); ++at) {
    if (at < inner.size()) {
      const char c = inner[at];
      if (c == '(')
        ++depth;
      else if (c == ')')
        depth = depth > 0 ? depth - 1 : 0;
      if (c != ',' || depth != 0)
        continue;
    }
    // Further arguments are counted but not stored: the array stays in bounds and the count still
    // shows that there were too many.
    if (count < 3)
      arguments[count] = color_trim(inner.substr(start, at - start));
    ++count;
    start = at + 1;
  }
  if (count != 2 && count != 3)
    return base::failure("Expected linear-gradient with two color stops, e.g. linear-gradient(135deg, #000, #fff)");
  LinearGradient gradient;
  // With two arguments both are stops and the gradient keeps its default angle; with three the
  // first is the angle and the stops move up by one.
  std::size_t first_stop = 0;
  if (count == 3) {
    gradient.angle = TRY(color_gradient_angle(arguments[0]));
    first_stop = 1;
  }
  // A stop without a position of its own lies at the start for the first colour and at the end for
  // the second.
  gradient.from = TRY(parse_linear_color_stop(arguments[first_stop], 0.0f));
  gradient.to = TRY(parse_linear_color_stop(arguments[first_stop + 1], 1.0f));
  return gradient;
}

base::Result<LinearColorStop> parse_linear_color_stop(std::string_view text, float default_position) {
  std::vector<std::string_view> words = color_words(color_trim(text));
  float position = default_position;
  // A last word that ends in "%" is the position: "#000 50%" gives 0.5 and leaves "#000" as the
  // colour. A lone "%" fails as an empty number.
  if (!words.empty() && words.back().ends_with('%')) {
    const std::string_view number = words.back().substr(0, words.back().size() - 1);
    position = TRY(parse_f32(number)) / 100.0f;
    words.pop_back();
  }
  // The remaining words are joined by single spaces, not cut to the first, so that extra words
  // reach the colour parser and are refused there instead of being ignored.
  std::string joined;
  for (const std::string_view word : words) {
    if (!joined.empty())
      joined.push_back(' ');
    joined.append(word);
  }
  if (joined.empty())
    return base::failure("Expected color in linear-gradient color stop");
  const Hsla color = TRY(try_parse_color(joined));
  // Positions outside the gradient are pulled to its ends: 150% becomes 1 and -20% becomes 0.
  return LinearColorStop{color, color_clamp_unit(position)};
}

}  // namespace fendrel_component::theme

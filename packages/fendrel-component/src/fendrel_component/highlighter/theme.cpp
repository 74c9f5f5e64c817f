// Reading the highlight records of a theme from the theme-set document.
#include "fendrel_component/highlighter/theme.h"

#include <bitset>
#include <cstddef>
#include <vector>

#include <fmt/format.h>

#include "base/json/value.h"

namespace fendrel_component::highlighter {

// Holds the key tables of the highlight records, the lookup of a capture's style and the JSON
// readers. Each table pairs a key with a pointer to its field, so one list serves both finding a
// field by name and reading into it; a key's index is also its bit in the readers' duplicate
// check. The readers fill a fresh record and assign it only once everything has succeeded, so a
// failed read leaves the caller's record as it was. At run time a HighlightThemeResolver passes
// each name through its theme to SyntaxColors::style. This table's order is also the order of the
// array form, so moving a row changes how arrays are read.
const std::array<std::pair<std::string_view, SyntaxColors::Member>, 41> SyntaxColors::keys{{
    {"attribute", &SyntaxColors::attribute},
    {"boolean", &SyntaxColors::boolean},
    {"comment", &SyntaxColors::comment},
    {"comment.doc", &SyntaxColors::comment_doc},
    {"constant", &SyntaxColors::constant},
    {"constructor", &SyntaxColors::constructor},
    {"embedded", &SyntaxColors::embedded},
    {"emphasis", &SyntaxColors::emphasis},
    {"emphasis.strong", &SyntaxColors::emphasis_strong},
    {"enum", &SyntaxColors::enum_},
    {"function", &SyntaxColors::function},
    {"hint", &SyntaxColors::hint},
    {"keyword", &SyntaxColors::keyword},
    {"label", &SyntaxColors::label},
    {"link_text", &SyntaxColors::link_text},
    {"link_uri", &SyntaxColors::link_uri},
    {"number", &SyntaxColors::number},
    {"operator", &SyntaxColors::operator_},
    {"predictive", &SyntaxColors::predictive},
    {"preproc", &SyntaxColors::preproc},
    {"primary", &SyntaxColors::primary},
    {"property", &SyntaxColors::property},
    {"punctuation", &SyntaxColors::punctuation},
    {"punctuation.bracket", &SyntaxColors::punctuation_bracket},
    {"punctuation.delimiter", &SyntaxColors::punctuation_delimiter},
    {"punctuation.list_marker", &SyntaxColors::punctuation_list_marker},
    {"punctuation.special", &SyntaxColors::punctuation_special},
    {"string", &SyntaxColors::string},
    {"string.escape", &SyntaxColors::string_escape},
    {"string.regex", &SyntaxColors::string_regex},
    {"string.special", &SyntaxColors::string_special},
    {"string.special.symbol", &SyntaxColors::string_special_symbol},
    {"tag", &SyntaxColors::tag},
    {"tag.doctype", &SyntaxColors::tag_doctype},
    {"text.code.span", &SyntaxColors::text_code_span},
    {"text.literal", &SyntaxColors::text_literal},
    {"title", &SyntaxColors::title},
    {"type", &SyntaxColors::type},
    {"variable", &SyntaxColors::variable},
    {"variable.special", &SyntaxColors::variable_special},
    {"variant", &SyntaxColors::variant},
}};

// Looked up in the same object as the editor colours. The "hint" here does not clash with the
// capture "hint", which sits inside the nested "syntax" object. A new row also needs a larger
// array here and a larger status_seen below.
const std::array<std::pair<std::string_view, StatusColors::Member>, 15> StatusColors::keys{{
    {"error", &StatusColors::error},
    {"error.background", &StatusColors::error_background},
    {"error.border", &StatusColors::error_border},
    {"warning", &StatusColors::warning},
    {"warning.background", &StatusColors::warning_background},
    {"warning.border", &StatusColors::warning_border},
    {"info", &StatusColors::info},
    {"info.background", &StatusColors::info_background},
    {"info.border", &StatusColors::info_border},
    {"success", &StatusColors::success},
    {"success.background", &StatusColors::success_background},
    {"success.border", &StatusColors::success_border},
    {"hint", &StatusColors::hint},
    {"hint.background", &StatusColors::hint_background},
    {"hint.border", &StatusColors::hint_border},
}};

// The reader gives "syntax" the index right after these rows, so a new row also needs one more bit
// in its seen set.
const std::array<std::pair<std::string_view, HighlightThemeStyle::EditorMember>, 7> HighlightThemeStyle::editor_keys{{
    {"editor.background", &HighlightThemeStyle::editor_background},
    {"editor.foreground", &HighlightThemeStyle::editor_foreground},
    {"editor.active_line.background", &HighlightThemeStyle::editor_active_line_background},
    {"editor.line_number", &HighlightThemeStyle::editor_line_number},
    {"editor.active_line_number", &HighlightThemeStyle::editor_active_line_number},
    {"editor.invisible", &HighlightThemeStyle::editor_invisible},
    {"editor.gutter.background", &HighlightThemeStyle::editor_gutter_background},
}};

std::optional<fendrel::HighlightStyle> SyntaxColors::style(std::string_view name) const {
  // The whole name, then its first segment: a key's style when it is set.
  const auto find = [this](std::string_view wanted) -> const std::optional<ThemeStyle>* {
    // Compares whole keys exactly. An unknown name gives null, a known but unset one a pointer to
    // an empty optional; the callers treat both as not found.
    for (const auto& [key, member] : keys) {
      if (key == wanted)
        return &(this->*member);
    }
    return nullptr;
  };
  if (name.empty())
    return std::nullopt;
  if (const std::optional<ThemeStyle>* own = find(name); own && *own)
    return (*own)->to_highlight_style();
  // For "comment.doc" with its own style unset, the dot is at 7 and "comment" is tried next.
  // Longer prefixes are not tried: "string.special.symbol" goes straight to "string", even when
  // "string.special" is set.
  const std::size_t dot = name.find('.');
  // Without a dot the second lookup would only repeat the first, and a leading dot leaves an empty
  // first segment.
  if (dot == std::string_view::npos || dot == 0)
    return std::nullopt;
  if (const std::optional<ThemeStyle>* first = find(name.substr(0, dot)); first && *first)
    return (*first)->to_highlight_style();
  return std::nullopt;
}

fendrel::HighlightStyle ThemeStyle::to_highlight_style() const {
  fendrel::HighlightStyle out;
  out.color = color;
  // The enumerator's value is the weight itself, so Bold becomes 700.0.
  if (font_weight)
    out.font_weight = fendrel::FontWeight{static_cast<float>(static_cast<std::uint16_t>(*font_weight))};
  // "normal" and "underline" set an upright style rather than leaving it unset, so when laid over
  // an italic capture they turn the italic off.
  if (font_style)
    out.font_style = *font_style == FontStyle::Italic ? fendrel::FontStyle::Italic : fendrel::FontStyle::Normal;
  return out;
}

base::Result<ThemeStyle> ThemeStyle::from_value(const base::json::Value& value) {
  return base::json::decode_value<ThemeStyle>(value);
}

std::shared_ptr<const fendrel_base::input::HighlightStyleResolver> HighlightTheme::resolver(
    std::shared_ptr<const HighlightTheme> theme) {
  // The resolver holds a share of the theme, which therefore lives at least as long as the
  // resolver.
  return std::make_shared<const HighlightThemeResolver>(std::move(theme));
}

HighlightThemeResolver::HighlightThemeResolver(std::shared_ptr<const HighlightTheme> theme)
    : m_theme(std::move(theme)) {}

std::optional<fendrel::HighlightStyle> HighlightThemeResolver::style(std::string_view name) const {
  // A resolver constructed with a null theme has no style for any name.
  return m_theme ? m_theme->style_of(name) : std::nullopt;
}

}  // namespace fendrel_component::highlighter

namespace base::json {

namespace {

using fendrel_component::highlighter::FontWeightContent;
using fendrel_component::highlighter::HighlightThemeStyle;
using fendrel_component::highlighter::StatusColors;
using fendrel_component::highlighter::SyntaxColors;
using fendrel_component::highlighter::ThemeStyle;

// The position of `key` among `keys`, or keys.size().
template <class Keys>
std::size_t highlight_key_index(const Keys& keys, std::string_view key) {
  for (std::size_t index = 0; index < keys.size(); ++index) {
    if (keys[index].first == key)
      return index;
  }
  // Not a valid index: callers must compare with keys.size() before using it.
  return keys.size();
}

// Reads the array form's elements (the '[' consumed) into `count` fields by
// `read_at`; any other number of elements is "invalid length N, expected
// <expected>", N counting every element given.
template <class ReadAt>
bool highlight_read_exact_array(Reader& reader, std::size_t count, std::string_view expected, ReadAt read_at) {
  std::size_t given = 0;
  while (reader.next_element()) {
    // Surplus elements are still parsed, so that the count in the message is the full one: with
    // count 3 and five elements, three are read, two skipped and the length reported is 5. A bad
    // element among the first count fails at once, before the length is judged.
    if (given < count) {
      if (!read_at(given))
        return false;
    } else if (!reader.skip_value()) {
      return false;
    }
    ++given;
  }
  // next_element also returns false on an error, so this comes before the length test; otherwise
  // broken text would be reported as a wrong length.
  if (reader.failed())
    return false;
  if (given != count)
    return reader.fail_invalid_length(given, expected);
  return true;
}

}  // namespace

bool Codec<FontWeightContent>::read(Reader& reader, FontWeightContent& weight) {
  std::uint64_t number = 0;
  // The 16-bit limit is applied first, so a number above 65535 fails here and not with the list of
  // weights.
  if (!read_u64(reader, number, UINT16_MAX, "u16"))
    return false;
  // 0 and 1000 fail the bounds and 450 fails the remainder. What passes is exactly one of the nine
  // enumerators, which makes the cast below valid.
  if (number < 100 || number > 900 || number % 100 != 0)
    return reader.fail(
        fmt::format("invalid value: {}, expected one of: 100, 200, 300, 400, 500, 600, 700, 800, 900", number));
  weight = static_cast<FontWeightContent>(number);
  return true;
}

bool Codec<ThemeStyle>::read(Reader& reader, ThemeStyle& style) {
  ThemeStyle fresh;
  // Reads the field with this number, for the array form by position and for the object form by
  // place in k_keys. The switch and k_keys must therefore keep the same order. Both callers keep
  // the index below 3, so the default case is the weight.
  auto read_at = [&](std::size_t index) {
    switch (index) {
      case 0:
        return json::read(reader, fresh.color);
      case 1:
        return json::read(reader, fresh.font_style);
      default:
        return json::read(reader, fresh.font_weight);
    }
  };
  Token token = reader.peek();
  if (token == Token::Array) {
    if (!reader.begin_array() ||
        !highlight_read_exact_array(reader, 3, "struct ThemeStyle with 3 elements", read_at))
      return false;
    style = fresh;
    return true;
  }
  if (token != Token::Object)
    return reader.fail_invalid_type("struct ThemeStyle");
  static constexpr std::array<std::string_view, 3> k_keys{"color", "font_style", "font_weight"};
  if (!reader.begin_object())
    return false;
  std::bitset<3> seen;
  std::string_view key;
  while (reader.next_key(key)) {
    std::size_t index = 0;
    while (index < k_keys.size() && k_keys[index] != key)
      ++index;
    // Unknown keys leave before the duplicate test, so they may repeat.
    if (index == k_keys.size()) {
      if (!reader.skip_value())
        return false;
      continue;
    }
    // Counts keys, not values: a second "color" fails even when the first one was null.
    if (seen[index])
      return reader.fail_duplicate_field(key);
    seen.set(index);
    if (!read_at(index))
      return false;
  }
  // The loop also ends when next_key fails, so the record is handed over only after this check.
  if (reader.failed())
    return false;
  style = fresh;
  return true;
}

bool Codec<SyntaxColors>::read(Reader& reader, SyntaxColors& syntax) {
  SyntaxColors fresh;
  const auto& keys = SyntaxColors::keys;
  // The table turns an index into the field to read, which lets the array and object forms share
  // one reader.
  auto read_at = [&](std::size_t index) { return json::read(reader, fresh.*keys[index].second); };
  Token token = reader.peek();
  if (token == Token::Array) {
    // The number in the message is written out, as is the size of the seen set below; both must
    // follow the table's size.
    if (!reader.begin_array() ||
        !highlight_read_exact_array(reader, keys.size(), "struct SyntaxColors with 41 elements", read_at))
      return false;
    syntax = std::move(fresh);
    return true;
  }
  if (token != Token::Object)
    return reader.fail_invalid_type("struct SyntaxColors");
  if (!reader.begin_object())
    return false;
  std::bitset<41> seen;
  std::string_view key;
  while (reader.next_key(key)) {
    std::size_t index = highlight_key_index(keys, key);
    if (index == keys.size()) {
      if (!reader.skip_value())
        return false;
      continue;
    }
    // The index has been checked against the table's size above, so it is a valid bit here.
    if (seen[index])
      return reader.fail_duplicate_field(key);
    seen.set(index);
    if (!read_at(index))
      return false;
  }
  if (reader.failed())
    return false;
  syntax = std::move(fresh);
  return true;
}

bool Codec<HighlightThemeStyle>::read(Reader& reader, HighlightThemeStyle& style) {
  // Unlike the two records above, this one has no array form.
  if (reader.peek() != Token::Object)
    return reader.fail_invalid_type("struct HighlightThemeStyle");
  if (!reader.begin_object())
    return false;
  HighlightThemeStyle fresh;
  const auto& editor_keys = HighlightThemeStyle::editor_keys;
  // Bits 0 … 6 the editor colours, bit 7 "syntax".
  std::bitset<8> seen;
  // The status members met, in document order: which colour and where its
  // value stands. Every other collected member is dropped, so only these are
  // kept.
  struct StatusMember {
    std::size_t index;
    Reader::Mark value;
  };
  std::vector<StatusMember> status_members;
  std::string_view key;
  while (reader.next_key(key)) {
    // 0 … 6 an editor colour, 7 "syntax", 8 any other member.
    std::size_t index = key == "syntax" ? editor_keys.size() : highlight_key_index(editor_keys, key);
    // The lookup returns 7 for an unknown key, the very index that stands for "syntax", so other
    // keys are moved on to 8. "error.border", for example, goes from 7 to 8 and falls through to
    // the status lookup.
    if (index == editor_keys.size() && key != "syntax")
      index = editor_keys.size() + 1;
    if (index <= editor_keys.size()) {
      // A repeated editor key or "syntax" fails right here, while a repeated status key is noticed
      // only after the object has closed.
      if (seen[index])
        return reader.fail_duplicate_field(key);
      seen.set(index);
      bool read = index == editor_keys.size() ? json::read(reader, fresh.syntax)
                                              : json::read(reader, fresh.*editor_keys[index].second);
      if (!read)
        return false;
      continue;
    }
    std::size_t status = highlight_key_index(StatusColors::keys, key);
    // The mark must be taken before the value is skipped, since the later pass returns to it to
    // read the colour.
    if (status < StatusColors::keys.size())
      status_members.push_back({status, reader.mark()});
    // Collected values are well-formed JSON of any kind, nested within the
    // document's limit; their types are judged only below.
    if (!reader.skip_value())
      return false;
  }
  // Tested before the missing field, so that text broken ahead of "syntax" reports its own fault.
  if (reader.failed())
    return false;
  // "syntax" is the only required member; editor and status colours may be absent and then stay
  // unset.
  if (!seen[editor_keys.size()])
    return reader.fail_missing_field("syntax");
  // The object has closed: now the status colours, each read where its value
  // stands so that a fault names its place.
  Reader::Mark end = reader.mark();
  std::bitset<15> status_seen;
  for (const StatusMember& member : status_members) {
    // Going back comes before the duplicate test, so that a repeated key is reported at its second
    // value.
    reader.reset(member.value);
    if (status_seen[member.index])
      return reader.fail_duplicate_field(StatusColors::keys[member.index].first);
    status_seen.set(member.index);
    if (!json::read(reader, fresh.status.*StatusColors::keys[member.index].second))
      return false;
  }
  // Returns to just after the closed object; otherwise the enclosing read would carry on from the
  // last status value.
  reader.reset(end);
  style = std::move(fresh);
  return true;
}

}  // namespace base::json

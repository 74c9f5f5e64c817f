// The syntax-highlight records that a theme carries: the style of each
// capture name, the editor and status colours, and the named highlight theme
// built from a theme's "highlight" object; with their JSON form, read only as
// part of a theme-set document.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json/codec.h"
#include "base/json/forward.h"
#include "base/result.h"
#include "fendrel/color/hsla.h"
#include "fendrel/color/hsla_json.h"
#include "fendrel/style/highlight.h"
#include "fendrel_base/input/editor/language.h"
#include "fendrel_component/theme/mode.h"

namespace fendrel_component::highlighter {

// How a capture's text is set. `Underline` is kept as written; it draws no
// underline.
enum class FontStyle : std::uint8_t { Normal, Italic, Underline };

// One of the nine weights; the value is the weight number.
enum class FontWeightContent : std::uint16_t {
  Thin = 100,
  ExtraLight = 200,
  Light = 300,
  Normal = 400,
  Medium = 500,
  Semibold = 600,
  Bold = 700,
  ExtraBold = 800,
  Black = 900,
};

// The style of one capture name; every part optional. Plain value.
struct ThemeStyle {
  std::optional<fendrel::Hsla> color;
  std::optional<FontStyle> font_style;
  std::optional<FontWeightContent> font_weight;

  // The same rules and messages as reading from text, over a value that is
  // already parsed (the messages carry no position).
  static base::Result<ThemeStyle> from_value(const base::json::Value& value);

  // The text highlight it draws: the colour copied, the weight as its number,
  // "normal" and "underline" upright (no underline is drawn), "italic"
  // italic; background, underline, strikethrough and fade unset.
  fendrel::HighlightStyle to_highlight_style() const;

  friend bool operator==(const ThemeStyle&, const ThemeStyle&) = default;
};

// One optional style per capture name of the syntax object. Plain value.
struct SyntaxColors {
  std::optional<ThemeStyle> attribute;
  std::optional<ThemeStyle> boolean;
  std::optional<ThemeStyle> comment;
  std::optional<ThemeStyle> comment_doc;
  std::optional<ThemeStyle> constant;
  std::optional<ThemeStyle> constructor;
  std::optional<ThemeStyle> embedded;
  std::optional<ThemeStyle> emphasis;
  std::optional<ThemeStyle> emphasis_strong;
  std::optional<ThemeStyle> enum_;
  std::optional<ThemeStyle> function;
  std::optional<ThemeStyle> hint;
  std::optional<ThemeStyle> keyword;
  std::optional<ThemeStyle> label;
  std::optional<ThemeStyle> link_text;
  std::optional<ThemeStyle> link_uri;
  std::optional<ThemeStyle> number;
  std::optional<ThemeStyle> operator_;
  std::optional<ThemeStyle> predictive;
  std::optional<ThemeStyle> preproc;
  std::optional<ThemeStyle> primary;
  std::optional<ThemeStyle> property;
  std::optional<ThemeStyle> punctuation;
  std::optional<ThemeStyle> punctuation_bracket;
  std::optional<ThemeStyle> punctuation_delimiter;
  std::optional<ThemeStyle> punctuation_list_marker;
  std::optional<ThemeStyle> punctuation_special;
  std::optional<ThemeStyle> string;
  std::optional<ThemeStyle> string_escape;
  std::optional<ThemeStyle> string_regex;
  std::optional<ThemeStyle> string_special;
  std::optional<ThemeStyle> string_special_symbol;
  std::optional<ThemeStyle> tag;
  std::optional<ThemeStyle> tag_doctype;
  std::optional<ThemeStyle> text_code_span;
  std::optional<ThemeStyle> text_literal;
  std::optional<ThemeStyle> title;
  std::optional<ThemeStyle> type;
  std::optional<ThemeStyle> variable;
  std::optional<ThemeStyle> variable_special;
  std::optional<ThemeStyle> variant;

  using Member = std::optional<ThemeStyle> SyntaxColors::*;
  // The capture names in declaration order (also the array form's order),
  // each with its field.
  static const std::array<std::pair<std::string_view, Member>, 41> keys;

  // The style of a capture name: the whole name when its key is set (a style
  // that sets nothing counts), else the text before the first "." alone
  // (one fallback at most: "string.special.regex" looks up "string"). The
  // empty name, names starting with "." and names of another letter case
  // have none. Touches no heap.
  std::optional<fendrel::HighlightStyle> style(std::string_view name) const;

  friend bool operator==(const SyntaxColors&, const SyntaxColors&) = default;
};

// The fifteen status colours, given as members of the highlight object
// itself. Plain value.
struct StatusColors {
  std::optional<fendrel::Hsla> error;
  std::optional<fendrel::Hsla> error_background;
  std::optional<fendrel::Hsla> error_border;
  std::optional<fendrel::Hsla> warning;
  std::optional<fendrel::Hsla> warning_background;
  std::optional<fendrel::Hsla> warning_border;
  std::optional<fendrel::Hsla> info;
  std::optional<fendrel::Hsla> info_background;
  std::optional<fendrel::Hsla> info_border;
  std::optional<fendrel::Hsla> success;
  std::optional<fendrel::Hsla> success_background;
  std::optional<fendrel::Hsla> success_border;
  std::optional<fendrel::Hsla> hint;
  std::optional<fendrel::Hsla> hint_background;
  std::optional<fendrel::Hsla> hint_border;

  using Member = std::optional<fendrel::Hsla> StatusColors::*;
  static const std::array<std::pair<std::string_view, Member>, 15> keys;

  friend bool operator==(const StatusColors&, const StatusColors&) = default;
};

// The value of a theme's "highlight" member. The empty style sets nothing.
// Plain value.
struct HighlightThemeStyle {
  std::optional<fendrel::Hsla> editor_background;
  std::optional<fendrel::Hsla> editor_foreground;
  std::optional<fendrel::Hsla> editor_active_line_background;
  std::optional<fendrel::Hsla> editor_line_number;
  std::optional<fendrel::Hsla> editor_active_line_number;
  std::optional<fendrel::Hsla> editor_invisible;
  std::optional<fendrel::Hsla> editor_gutter_background;
  StatusColors status;
  SyntaxColors syntax;

  using EditorMember = std::optional<fendrel::Hsla> HighlightThemeStyle::*;
  // The seven editor colours' keys in declaration order.
  static const std::array<std::pair<std::string_view, EditorMember>, 7> editor_keys;

  friend bool operator==(const HighlightThemeStyle&, const HighlightThemeStyle&) = default;
};

// A named highlight theme: built from one theme of a set, named after it and
// tagged with its mode. Immutable once built; holders share it read-only
// through std::shared_ptr<const HighlightTheme>, so any thread may read it.
// Editors and the highlighter reach it as a `HighlightStyleResolver`
// through `resolver` (its field `style` leaves no room for the interface's
// operation of the same name on the record itself).
struct HighlightTheme {
  std::string name;
  theme::ThemeMode appearance = theme::ThemeMode::Light;
  HighlightThemeStyle style;

  // The style of a capture name: `style.syntax.style(capture)`.
  std::optional<fendrel::HighlightStyle> style_of(std::string_view capture) const {
    return style.syntax.style(capture);
  }

  // The theme behind the resolver interface, sharing `theme` (never null).
  static std::shared_ptr<const fendrel_base::input::HighlightStyleResolver> resolver(
      std::shared_ptr<const HighlightTheme> theme);

  // The built-in light theme's highlight theme: the same object on every
  // call, built with the built-in colour table on first use. Any thread.
  static std::shared_ptr<const HighlightTheme> default_light();
};

// A highlight theme as the editor's resolver: each name answered by
// `HighlightTheme::style_of`. Shares the theme; any thread.
class HighlightThemeResolver final : public fendrel_base::input::HighlightStyleResolver {
 public:
  explicit HighlightThemeResolver(std::shared_ptr<const HighlightTheme> theme);
  std::optional<fendrel::HighlightStyle> style(std::string_view name) const override;
  const std::shared_ptr<const HighlightTheme>& theme() const { return m_theme; }

 private:
  std::shared_ptr<const HighlightTheme> m_theme;
};

}  // namespace fendrel_component::highlighter

// Reading. Every record is read straight from the document's text; every
// message is the reader's, ending in the position where reading stopped.

// "normal", "italic" or "underline", or the one-member object {"italic":
// null}; another name fails with "unknown variant `X`, expected one of
// `normal`, `italic`, `underline`".
template <>
struct base::json::Enum<fendrel_component::highlighter::FontStyle> {
  static constexpr std::string_view name = "FontStyle";
  static constexpr std::array<std::pair<fendrel_component::highlighter::FontStyle, std::string_view>, 3> values{{
      {fendrel_component::highlighter::FontStyle::Normal, "normal"},
      {fendrel_component::highlighter::FontStyle::Italic, "italic"},
      {fendrel_component::highlighter::FontStyle::Underline, "underline"},
  }};
};

// A JSON integer 100, 200, … 900. Another integer within 16 bits fails with
// "invalid value: N, expected one of: 100, 200, 300, 400, 500, 600, 700, 800,
// 900"; anything else with the reader's message for a u16.
template <>
struct base::json::Codec<fendrel_component::highlighter::FontWeightContent> {
  static bool read(Reader& reader, fendrel_component::highlighter::FontWeightContent& weight);
};

// An object of "color", "font_style" and "font_weight", or an array of
// exactly those three values. Unknown keys are skipped, a repeated key fails.
template <>
struct base::json::Codec<fendrel_component::highlighter::ThemeStyle> {
  static bool read(Reader& reader, fendrel_component::highlighter::ThemeStyle& style);
};

// An object of capture names (others skipped, a repeated one fails), or an
// array of exactly 41 values in declaration order; null values leave a
// capture unset.
template <>
struct base::json::Codec<fendrel_component::highlighter::SyntaxColors> {
  static bool read(Reader& reader, fendrel_component::highlighter::SyntaxColors& syntax);
};

// An object only. The editor keys and "syntax" are read as they come; the
// status colours are members of the same object and are read after it has
// closed, in document order, so a broken value there fails after every fault
// of the object's text; other members are checked as JSON and dropped.
// Without "syntax": "missing field `syntax`".
template <>
struct base::json::Codec<fendrel_component::highlighter::HighlightThemeStyle> {
  static bool read(Reader& reader, fendrel_component::highlighter::HighlightThemeStyle& style);
};

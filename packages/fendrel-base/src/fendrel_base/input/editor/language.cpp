/*
 * Answers the code editor's language questions: whether a line opens or closes an indentation
 * level, which pairs close themselves, and whether a place is code, string or comment. An
 * EditorLanguage holds a name and the app-wide settings cell; each query takes the current
 * provider from that cell, normalises the name through it, and then looks for a registered config
 * before the provider's own. Configs carry brackets, closing pairs and compiled patterns, and
 * ClosingPairs walks their usable pairs. Settings are copied out of their cell before a provider
 * is called, because a provider may read the registry itself. The last part fills an editor
 * style's unset colours from the theme.
 */
#include "fendrel_base/input/editor/language.h"

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/core.h>
#include <re2/re2.h>
#include <unicode/bytestream.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/saturate.h"
#include "base/text.h"
#include "fendrel/app/app.h"
#include "fendrel/util/fatal.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_base/theme/theme.h"

namespace fendrel_base::input {

using fendrel::SharedString;

// ---------------------------------------------------------------------------
// Helpers

// `text` without trailing White_Space characters, walking back from the end
// so a long line costs only its trailing blanks. A byte that is not part of
// well-formed UTF-8 counts as text.
static std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // Finds the start of the last character by stepping back over continuation bytes, at most four
    // bytes in all. For "{" followed by U+3000 (three bytes), `end` is 4 and `start` goes 3, 2, 1;
    // the character is white space, so `end` becomes 1 and the next round stops at the brace.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      --start;
    std::optional<base::unicode::CodePoint> character = base::unicode::decode(text, start);
    // The decoded character must end exactly at `end`; otherwise the last byte is a stray one and
    // the trimming stops there.
    if (!character || start + character->length != end || !base::unicode::is_white_space(character->value))
      break;
    end = start;
  }
  return text.substr(0, end);
}

// The size test comes first because the subtraction would wrap for a suffix longer than the text.
// An empty suffix matches every text.
static bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// ---------------------------------------------------------------------------
// Indentation patterns

base::Result<TextPattern> TextPattern::compile(std::string_view pattern, std::string_view kind) {
  RE2::Options options;
  // Errors come back to the caller as values; RE2 would also print them.
  options.set_log_errors(false);
  auto regex = std::make_shared<const RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
  // RE2 does not throw on a bad pattern; it builds an object whose ok() is false, so this test
  // must come before the regex is wrapped.
  if (!regex->ok())
    return base::failure(fmt::format("the {} \"{}\" is not valid: {}", kind, base::unicode::escape_controls(pattern),
                                     regex->error()));
  return TextPattern(std::move(regex));
}

// Matches anywhere in `text` unless the pattern anchors itself: `\}` matches "a }", while `^\s*\}`
// needs the brace to come first on the line.
bool TextPattern::is_match(std::string_view text) const {
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *m_regex);
}

// The view points into the regex's own copy of the pattern, so it is valid only as long as that
// regex lives.
std::string_view TextPattern::pattern() const { return m_regex->pattern(); }

base::Result<IndentationRules> IndentationRules::make(std::string_view increase_pattern,
                                                      std::string_view decrease_pattern) {
  // The first pattern that fails to compile ends the call, so with two bad patterns only the
  // increase pattern's error is returned. An empty pattern is valid and matches every text; it
  // does not mean "no rule".
  IndentationRules rules;
  rules.increase_indent_pattern = TRY(TextPattern::compile(increase_pattern, "indentation pattern"));
  rules.decrease_indent_pattern = TRY(TextPattern::compile(decrease_pattern, "indentation pattern"));
  return rules;
}

// ---------------------------------------------------------------------------
// Language config

LanguageConfig LanguageConfig::default_config() {
  LanguageConfig config;
  config.m_brackets = {
      {SharedString::from_static("("), SharedString::from_static(")")},
      {SharedString::from_static("["), SharedString::from_static("]")},
      {SharedString::from_static("{"), SharedString::from_static("}")},
  };
  std::vector<AutoClosingPair> pairs;
  pairs.reserve(config.m_brackets.size() + 2);
  // The three brackets and the two quotes make five pairs, none of which closes inside a string or
  // comment. The bracket texts are copied, so the two lists are independent from here on.
  for (const BracketPair& bracket : config.m_brackets)
    pairs.push_back({bracket.open, bracket.close, {SyntaxContext::String, SyntaxContext::Comment}});
  pairs.push_back({SharedString::from_static("\""), SharedString::from_static("\""),
                   {SyntaxContext::String, SyntaxContext::Comment}});
  pairs.push_back(
      {SharedString::from_static("'"), SharedString::from_static("'"), {SyntaxContext::String, SyntaxContext::Comment}});
  config.m_auto_closing_pairs = std::move(pairs);
  // A closer is also added in front of these characters: "(" typed before ")" gets one, but typed
  // before a letter or a quote it does not.
  config.m_auto_close_next_chars = SharedString::from_static(";:.,=}])>");
  return config;
}

LanguageConfig LanguageConfig::indentation_rules(IndentationRules rules) && {
  m_indentation_rules = std::move(rules);
  return std::move(*this);
}

// Replaces the brackets used for indentation and for the Enter rule. Auto-closing pairs that are
// already set, as in the default config, stay as they are; only a config without such a list takes
// its closing pairs from the brackets.
LanguageConfig LanguageConfig::brackets(std::vector<BracketPair> pairs) && {
  m_brackets = std::move(pairs);
  return std::move(*this);
}

// An empty list still counts as set: it turns pair closing off instead of falling back to the
// brackets.
LanguageConfig LanguageConfig::auto_closing_pairs(std::vector<AutoClosingPair> pairs) && {
  m_auto_closing_pairs = std::move(pairs);
  return std::move(*this);
}

// An increase pattern replaces the bracket test entirely, so when it does not match, the brackets
// are not tried. Without one, "if (x) {  " is trimmed to end in "{" and opens a level.
bool LanguageConfig::opens_indent(std::string_view text) const {
  if (m_indentation_rules && m_indentation_rules->increase_indent_pattern)
    return m_indentation_rules->increase_indent_pattern->is_match(text);
  const std::string_view trimmed = trim_end(text);
  for (const BracketPair& pair : m_brackets) {
    // An empty opener has to be ruled out here, since it would count as the end of every line.
    if (!pair.open.empty() && ends_with(trimmed, pair.open))
      return true;
  }
  return false;
}

// There is no bracket fallback as in opens_indent: without a decrease pattern no line closes a
// level.
bool LanguageConfig::closes_indent(std::string_view text) const {
  if (m_indentation_rules && m_indentation_rules->decrease_indent_pattern)
    return m_indentation_rules->decrease_indent_pattern->is_match(text);
  return false;
}

// ---------------------------------------------------------------------------
// Closing pairs

ClosingPairs::Iterator::Iterator(const LanguageConfig* config, std::size_t index) : m_config(config), m_index(index) {
  // Settles on the first usable pair at once, so that begin() never stands on an inert one and
  // equals end() when there is none.
  skip_inert();
}

// The texts are views into the config, which must outlive the pair. Pairs taken from the brackets
// exclude no context, so they also close inside strings and comments.
ClosingPair ClosingPairs::Iterator::operator*() const {
  if (m_config->m_auto_closing_pairs) {
    const AutoClosingPair& pair = (*m_config->m_auto_closing_pairs)[m_index];
    return {pair.open.view(), pair.close.view(), pair.excluded_contexts};
  }
  const BracketPair& pair = m_config->m_brackets[m_index];
  return {pair.open.view(), pair.close.view(), {}};
}

ClosingPairs::Iterator& ClosingPairs::Iterator::operator++() {
  ++m_index;
  skip_inert();
  return *this;
}

// Moves past pairs with an empty side; they close nothing.
void ClosingPairs::Iterator::skip_inert() {
  const std::size_t count =
      m_config->m_auto_closing_pairs ? m_config->m_auto_closing_pairs->size() : m_config->m_brackets.size();
  // The bound is checked before the dereference, which indexes the list unchecked. Trailing inert
  // pairs carry the index up to `count`, the position end() has.
  while (m_index < count) {
    const ClosingPair pair = **this;
    if (!pair.open.empty() && !pair.close.empty())
      return;
    ++m_index;
  }
}

ClosingPairs::Iterator ClosingPairs::begin() const { return Iterator(m_config, 0); }

ClosingPairs::Iterator ClosingPairs::end() const {
  return Iterator(m_config,
                  m_config->m_auto_closing_pairs ? m_config->m_auto_closing_pairs->size() : m_config->m_brackets.size());
}

// ---------------------------------------------------------------------------
// Providers

SyntaxContextProvider::~SyntaxContextProvider() = default;
LanguageProvider::~LanguageProvider() = default;

DefaultLanguages::DefaultLanguages(std::shared_ptr<const LanguageConfig> config) : m_config(std::move(config)) {
  // Refused here because config() hands this pointer out for every name, and
  // EditorLanguage::config treats null as fatal.
  if (!m_config)
    fendrel::fatal("the built-in language provider needs a config");
}

// Registered names and the editor's name are compared in this form, so "Rust" and "RUST" both
// become "rust" and find the same config.
SharedString DefaultLanguages::language_name(std::string_view name) const {
  // Full Unicode lower casing, independent of the user's locale: a name
  // must normalise the same way on every machine. Bytes that are not UTF-8
  // become U+FFFD.
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), base::saturate_cast<int32_t>(name.size())));
  text.toLower(icu::Locale::getRoot());
  std::string lower;
  text.toUTF8String(lower);
  return SharedString(lower);
}

std::shared_ptr<const LanguageConfig> DefaultLanguages::config(std::string_view) const { return m_config; }

// Null makes EditorLanguage count every place as code.
std::shared_ptr<SyntaxContextProvider> DefaultLanguages::syntax_context_provider(std::string_view) const {
  return nullptr;
}

// ---------------------------------------------------------------------------
// Registry

LanguageSettings LanguageSettings::default_settings() {
  auto config = std::make_shared<const LanguageConfig>(LanguageConfig::default_config());
  return LanguageSettings{{}, std::make_shared<DefaultLanguages>(std::move(config))};
}

std::shared_ptr<LanguageSettingsCell> Languages::global(fendrel::App& app) {
  // The cell is created on first use and shared from then on, so whoever holds it sees later
  // changes to the settings.
  if (!app.has_global<Languages>())
    app.set_global(Languages{std::make_shared<LanguageSettingsCell>(LanguageSettings::default_settings())});
  return app.global<Languages>().settings;
}

// Swaps the provider inside the shared cell, so existing editor languages use the new one from
// their next query on; their cached syntax source no longer matches the provider and is fetched
// again.
void set_language_provider(std::shared_ptr<LanguageProvider> provider, fendrel::App& app) {
  if (!provider)
    fendrel::fatal("set_language_provider needs a provider");
  const std::shared_ptr<LanguageSettingsCell> settings = Languages::global(app);
  std::shared_ptr<LanguageProvider> previous;
  {
    LanguageSettingsCell::RefMut borrowed = settings->borrow_mut();
    previous = std::exchange(borrowed->provider, std::move(provider));
  }
  // `previous` goes here, after the borrow: a provider whose teardown reads
  // the registry finds it free.
}

// ---------------------------------------------------------------------------
// Editor language

EditorLanguage::EditorLanguage(SharedString name, std::shared_ptr<LanguageSettingsCell> settings)
    : m_name(std::move(name)), m_settings(std::move(settings)), m_syntax(std::make_shared<LanguageSyntaxCell>()) {
  if (!m_settings)
    fendrel::fatal("an editor language needs the language registry");
}

EditorLanguage EditorLanguage::make(SharedString name, fendrel::App& app) {
  return EditorLanguage(std::move(name), Languages::global(app));
}

void EditorLanguage::set_name(SharedString name) {
  m_name = std::move(name);
  // The cache in syntax_context_at is checked against the provider only, not the name, so a kept
  // entry would go on answering for the old language.
  m_syntax = std::make_shared<LanguageSyntaxCell>();
}

// The provider is copied out so that no registry borrow is held while it
// runs: a provider may itself read the registry.
std::shared_ptr<LanguageProvider> EditorLanguage::current_provider() const { return m_settings->borrow()->provider; }

std::shared_ptr<const LanguageConfig> EditorLanguage::config() const {
  const std::shared_ptr<LanguageProvider> provider = current_provider();
  const SharedString name = provider->language_name(m_name);
  // Copied for the same reason; registered configs are few.
  const std::vector<RegisteredLanguage> configs = m_settings->borrow()->configs;
  // Walks from the newest registration back, so the last entry for a name wins. Entries without a
  // config are passed over, which lets an older one or the provider answer.
  for (auto entry = configs.rbegin(); entry != configs.rend(); ++entry) {
    if (provider->language_name(entry->name) == name && entry->config)
      return entry->config;
  }
  std::shared_ptr<const LanguageConfig> config = provider->config(name);
  if (!config)
    fendrel::fatal(fmt::format("the language provider gave no config for \"{}\"", name.view()));
  return config;
}

SyntaxContext EditorLanguage::syntax_context_at(const Rope& text, std::size_t offset) const {
  const std::shared_ptr<LanguageProvider> provider = current_provider();
  std::shared_ptr<SyntaxContextProvider> context_provider;
  bool cached = false;
  {
    LanguageSyntaxCell::Ref entry = m_syntax->borrow();
    // The entry holds its provider, so the address cannot be reused by another one while the entry
    // exists, and comparing pointers is enough.
    if (entry->has_value() && (*entry)->provider == provider) {
      context_provider = (*entry)->context_provider;
      cached = true;
    }
  }
  if (!cached) {
    // The provider runs with no borrow of the cache held, and the result is stored only
    // afterwards. A null result is stored too, so a language without a syntax source is not asked
    // about again at each query.
    context_provider = provider->syntax_context_provider(provider->language_name(m_name));
    *m_syntax->borrow_mut() = LanguageSyntax{provider, context_provider};
  }
  if (!context_provider)
    return SyntaxContext::Code;
  // Past the end means at the end: the kit's sources index their trees
  // with the offset.
  return context_provider->context_at(text, std::min(offset, text.len()));
}

// ---------------------------------------------------------------------------
// Highlighting

HighlightStyleResolver::~HighlightStyleResolver() = default;

std::optional<fendrel::HighlightStyle> NoHighlightStyles::style(std::string_view) const { return std::nullopt; }

InputHighlighter::~InputHighlighter() = default;

// ---------------------------------------------------------------------------
// Colours

// A colour slot counts as unset only when its alpha is exactly 0, so NaN
// (which compares unequal to everything) counts as set.
static fendrel::Hsla or_theme(fendrel::Hsla own, fendrel::Hsla fallback) { return own.a == 0 ? fallback : own; }

// Fills each unset slot from the theme and leaves this style untouched. A slot set to a fully
// transparent colour counts as unset and takes the theme's colour as well.
InputEditorStyle InputEditorStyle::resolved(const theme::Theme& theme) const {
  const theme::ColorTokens& colors = theme.tokens.colors;
  InputEditorStyle style = *this;
  style.text_color = or_theme(text_color, colors.foreground);
  style.muted_text_color = or_theme(muted_text_color, colors.muted_foreground);
  style.background_color = or_theme(background_color, colors.popover);
  style.indent_guide_color = or_theme(indent_guide_color, colors.border);
  // The fallback takes the accent's hue, saturation and lightness but fixes the alpha at 0.4,
  // whatever alpha the accent has.
  style.selection_color = or_theme(selection_color, {colors.accent.h, colors.accent.s, colors.accent.l, 0.4f});
  // Falls back to the text colour resolved above, not to the theme directly, so this must come
  // after it: with red text and no caret colour the caret is red.
  style.caret_color = or_theme(caret_color, style.text_color);
  return style;
}

}  // namespace fendrel_base::input

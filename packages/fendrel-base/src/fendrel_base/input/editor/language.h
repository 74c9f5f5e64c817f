// The code editor's language rules and where they come from: the bracket and
// auto-closing pairs and the indentation patterns of one language
// (`LanguageConfig`), the application-wide registry that names the config
// and the syntax-context source of a language (`Languages`,
// `LanguageSettings`, `LanguageProvider`, the built-in `DefaultLanguages`),
// one editor's language handle with its syntax cache (`EditorLanguage`), the
// highlighter and highlight-style interfaces the kit implements, and the
// editor's colours resolved against the base theme (`InputEditorStyle`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "fendrel/color/hsla.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/style/highlight.h"
#include "fendrel/util/checked_cell.h"
#include "fendrel_base/input/base/rope_ext.h"
#include "fendrel_base/input/editor/display_map/fold_map.h"

namespace fendrel {
class App;
class Window;
class AnyElement;
template <class T>
class Context;
}  // namespace fendrel

namespace re2 {
class RE2;
}

namespace fendrel_base::theme {
struct Theme;
}

namespace fendrel_base::input {

class Rope;
struct EditorMode;
template <class Mode>
class InputBaseState;

// ---------------------------------------------------------------------------
// Rules of one language

// What kind of text a position of the document lies in. `Code` is also the
// answer whenever nothing better is known.
enum class SyntaxContext : std::uint8_t { Code = 0, String = 1, Comment = 2 };

// An opening and a closing text. An empty `open` or `close` makes the pair
// inert: it opens no indentation and closes nothing. Plain value.
struct BracketPair {
  fendrel::SharedString open;
  fendrel::SharedString close;

  friend bool operator==(const BracketPair&, const BracketPair&) = default;
};

// A pair the editor closes by itself when `open` is typed, unless the
// opener's position lies in one of `excluded_contexts` (there the pair is
// neither closed nor deleted as a pair). Plain value.
struct AutoClosingPair {
  fendrel::SharedString open;
  fendrel::SharedString close;
  std::vector<SyntaxContext> excluded_contexts;

  friend bool operator==(const AutoClosingPair&, const AutoClosingPair&) = default;
};

// One compiled regular expression: an indentation rule of a language, or
// the pattern an input's values must match. Copies share the compiled
// expression; compiling is the only costly step, so the kit builds its
// patterns once and hands out copies. Matching takes time linear in the
// text, so no pattern a caller gives can stall typing.
//
// Threading: thread-safe (the expression is immutable and its holder's count
// is atomic).
class TextPattern {
 public:
  // Compiles `pattern` (RE2 syntax, UTF-8). A pattern that does not compile
  // (bad syntax, constructs RE2 lacks such as look-arounds, or one too large
  // to build) gives the error "the <kind> "<pattern>" is not valid: <why>".
  static base::Result<TextPattern> compile(std::string_view pattern, std::string_view kind);

  // Whether the pattern matches anywhere in `text`: an unanchored search in
  // which anchors inside the pattern still apply. Text that is not valid
  // UTF-8 is searched as it is and never fails.
  bool is_match(std::string_view text) const;

  // The pattern as it was given.
  std::string_view pattern() const;

 private:
  explicit TextPattern(std::shared_ptr<const re2::RE2> regex) : m_regex(std::move(regex)) {}

  std::shared_ptr<const re2::RE2> m_regex;
};

// When a new line gets one indentation level more (the text before the
// cursor matches `increase_indent_pattern`) or less (the text after it
// matches `decrease_indent_pattern`). Either may be absent. Plain value.
struct IndentationRules {
  std::optional<TextPattern> increase_indent_pattern;
  std::optional<TextPattern> decrease_indent_pattern;

  // Both patterns compiled and present; the first that does not compile is
  // the error, and no rules are made.
  static base::Result<IndentationRules> make(std::string_view increase_pattern, std::string_view decrease_pattern);
};

// One entry of `LanguageConfig::closing_pairs`. Views into the config, which
// must outlive it.
struct ClosingPair {
  std::string_view open;
  std::string_view close;
  std::span<const SyntaxContext> excluded_contexts;
};

class LanguageConfig;

// The closing pairs of a config, walked lazily in order (see
// `LanguageConfig::closing_pairs`). A view: the config must outlive it.
class ClosingPairs {
 public:
  class Iterator {
   public:
    using value_type = ClosingPair;
    using difference_type = std::ptrdiff_t;

    ClosingPair operator*() const;
    Iterator& operator++();
    void operator++(int) { ++*this; }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_index == b.m_index; }

   private:
    friend class ClosingPairs;
    Iterator(const LanguageConfig* config, std::size_t index);
    void skip_inert();

    const LanguageConfig* m_config;
    std::size_t m_index;
  };

  Iterator begin() const;
  Iterator end() const;

 private:
  friend class LanguageConfig;
  explicit ClosingPairs(const LanguageConfig& config) : m_config(&config) {}

  const LanguageConfig* m_config;
};

// The language-dependent editing rules of the code editor: bracket pairs,
// auto-closing pairs and indentation. Built once with the builders, then
// shared read-only (`std::shared_ptr<const LanguageConfig>`) by every editor
// of the language. Plain value; threading: main-thread-only once shared,
// like the editors that read it.
class LanguageConfig {
 public:
  // No rules at all: no brackets, no indentation rules, no auto-closing list
  // (so the brackets would serve), no next characters. Editors get
  // `default_config` when nobody says otherwise, not this.
  LanguageConfig() = default;

  // The built-in rules: brackets (), [], {}; those three and the double and
  // single quotes as auto-closing pairs, none of them closed in strings or
  // comments; ";:.,=}])>" as the characters after which an opener closes.
  static LanguageConfig default_config();

  // -------------------------------------------------------------------------
  // Builders: each takes the config and gives it back changed.

  LanguageConfig indentation_rules(IndentationRules rules) &&;
  LanguageConfig brackets(std::vector<BracketPair> pairs) &&;
  // Exactly these pairs; an empty list switches pair handling off, unlike
  // an absent list, which lets the brackets serve as closing pairs.
  LanguageConfig auto_closing_pairs(std::vector<AutoClosingPair> pairs) &&;

  // -------------------------------------------------------------------------
  // Fields

  const std::optional<IndentationRules>& indentation_rules() const { return m_indentation_rules; }
  const std::vector<BracketPair>& brackets() const { return m_brackets; }
  const std::optional<std::vector<AutoClosingPair>>& auto_closing_pairs() const { return m_auto_closing_pairs; }
  // Besides white space, what may stand right after the cursor for a typed
  // opener to be closed.
  const fendrel::SharedString& auto_close_next_chars() const { return m_auto_close_next_chars; }

  // -------------------------------------------------------------------------
  // Decisions

  // Whether a new line after `text` (the line up to the cursor) goes one
  // level deeper: the increase pattern's answer when there is one, else
  // whether the text, trailing white space removed, ends with the opening
  // text of some bracket pair.
  bool opens_indent(std::string_view text) const;
  // Whether a new line before `text` (the rest of the line after the
  // cursor) goes one level less: only the decrease pattern says so; without
  // one the answer is no.
  bool closes_indent(std::string_view text) const;
  // The pairs that close: the auto-closing pairs when the list is present,
  // else the brackets with no excluded contexts; inert pairs skipped.
  ClosingPairs closing_pairs() const { return ClosingPairs(*this); }

 private:
  friend class ClosingPairs;

  std::optional<IndentationRules> m_indentation_rules;
  std::vector<BracketPair> m_brackets;
  std::optional<std::vector<AutoClosingPair>> m_auto_closing_pairs;
  fendrel::SharedString m_auto_close_next_chars;
};

// ---------------------------------------------------------------------------
// Where the rules come from

// Tells what kind of text a position lies in, for the language it was made
// for (the kit's parses a syntax tree). Called on the UI thread only.
class SyntaxContextProvider {
 public:
  virtual ~SyntaxContextProvider();
  // `offset` is a byte offset in `text`, at most its length.
  virtual SyntaxContext context_at(const Rope& text, std::size_t offset) = 0;
};

// The registry's source of languages: the built-in `DefaultLanguages`, or
// the kit's, installed once at start-up with `set_language_provider`.
// Called on the UI thread only, with no registry borrow held.
class LanguageProvider {
 public:
  virtual ~LanguageProvider();
  // The normalised form of a language name as an embedder gave it; every
  // other operation takes normalised names.
  virtual fendrel::SharedString language_name(std::string_view name) const = 0;
  // The rules of a language; never null.
  virtual std::shared_ptr<const LanguageConfig> config(std::string_view name) const = 0;
  // A source of syntax contexts for the language, or null when there is none
  // (every position then counts as code).
  virtual std::shared_ptr<SyntaxContextProvider> syntax_context_provider(std::string_view name) const = 0;
};

// The built-in provider: names in Unicode lower case, the one default config
// for every name, no syntax contexts. Immutable.
class DefaultLanguages final : public LanguageProvider {
 public:
  explicit DefaultLanguages(std::shared_ptr<const LanguageConfig> config);

  fendrel::SharedString language_name(std::string_view name) const override;
  std::shared_ptr<const LanguageConfig> config(std::string_view name) const override;
  std::shared_ptr<SyntaxContextProvider> syntax_context_provider(std::string_view name) const override;

 private:
  std::shared_ptr<const LanguageConfig> m_config;
};

// A config registered under a language name.
struct RegisteredLanguage {
  fendrel::SharedString name;
  std::shared_ptr<const LanguageConfig> config;
};

// The registry: configs registered by name (newest last; lookups consult
// them before the provider), and the current provider, never null.
struct LanguageSettings {
  std::vector<RegisteredLanguage> configs;
  std::shared_ptr<LanguageProvider> provider;

  // No registered configs, and a new `DefaultLanguages` over one new shared
  // `LanguageConfig::default_config`.
  static LanguageSettings default_settings();
};

using LanguageSettingsCell = fendrel::CheckedCell<LanguageSettings>;

// Application global: the one registry cell, which every editor's language
// handle shares, so a new provider reaches all editors at once. Lookups
// borrow it shared; only `set_language_provider` borrows it exclusively, so
// replacing the provider while a lookup holds it is fatal.
struct Languages {
  std::shared_ptr<LanguageSettingsCell> settings;

  // The registry cell, installing a default registry first when the
  // application has none.
  static std::shared_ptr<LanguageSettingsCell> global(fendrel::App& app);
};

// Replaces the registry's provider (installing the default registry first
// when there is none); the registered configs stay. The previous provider is
// released once the registry is no longer borrowed. Fatal ("already
// borrowed") while anything borrows the registry, and for a null provider.
void set_language_provider(std::shared_ptr<LanguageProvider> provider, fendrel::App& app);

// The syntax cache of one editor: valid while `provider` is the registry's
// current provider (the same object).
struct LanguageSyntax {
  std::shared_ptr<LanguageProvider> provider;
  std::shared_ptr<SyntaxContextProvider> context_provider;
};

using LanguageSyntaxCell = fendrel::CheckedCell<std::optional<LanguageSyntax>>;

// The language of one code editor: its name as the embedder gave it, the
// shared registry, and a syntax cache that a new provider invalidates on its
// next lookup.
//
// Threading: main-thread-only.
class EditorLanguage {
 public:
  EditorLanguage(fendrel::SharedString name, std::shared_ptr<LanguageSettingsCell> settings);
  // Over the application's registry (`Languages::global`).
  static EditorLanguage make(fendrel::SharedString name, fendrel::App& app);

  const fendrel::SharedString& name() const { return m_name; }
  const std::shared_ptr<LanguageSettingsCell>& settings() const { return m_settings; }
  const std::shared_ptr<LanguageSyntaxCell>& syntax() const { return m_syntax; }

  // A new name with a new, empty syntax cache (the old cell is released, so
  // whoever still holds it keeps its own entry).
  void set_name(fendrel::SharedString name);

  // The rules for this editor's language: the newest registered config whose
  // normalised name equals the normalised editor name, else the provider's
  // config. Never null.
  std::shared_ptr<const LanguageConfig> config() const;

  // What kind of text `offset` of `text` lies in: the provider's syntax
  // source's answer, `Code` when it has none. The cache is filled, or
  // refilled when the provider changed, on the way.
  SyntaxContext syntax_context_at(const Rope& text, std::size_t offset) const;

 private:
  std::shared_ptr<LanguageProvider> current_provider() const;

  fendrel::SharedString m_name;
  std::shared_ptr<LanguageSettingsCell> m_settings;
  std::shared_ptr<LanguageSyntaxCell> m_syntax;
};

// ---------------------------------------------------------------------------
// Highlighting

// Maps a highlight name ("keyword", "link_text") to a style; the kit passes
// its highlight theme.
class HighlightStyleResolver {
 public:
  virtual ~HighlightStyleResolver();
  virtual std::optional<fendrel::HighlightStyle> style(std::string_view name) const = 0;
};

// Resolves nothing: every name is unknown.
class NoHighlightStyles final : public HighlightStyleResolver {
 public:
  std::optional<fendrel::HighlightStyle> style(std::string_view name) const override;
};

// One edit of a batch: the edit and the text as it was before it.
struct HighlighterEdit {
  InputEdit edit;
  Rope before;
};

// The syntax highlighter of a code editor, implemented by the kit. The input
// keeps it in a cell that stays borrowed exclusively during `update` and
// `update_batch`; a highlighter therefore never reaches back into the input
// from inside them, and hands fold candidates back later, in an update of
// its own (`apply_highlighter_fold_candidates`).
//
// Threading: main-thread-only.
class InputHighlighter {
 public:
  virtual ~InputHighlighter();

  // The language it highlights.
  virtual fendrel::SharedString language() const = 0;
  // One edit of the text, now `text`; without an edit the whole text is new.
  // `folding` asks for fold candidates to be handed back afterwards.
  virtual void update(std::optional<InputEdit> edit, const Rope& text, bool folding, fendrel::Window& window,
                      fendrel::Context<InputBaseState<EditorMode>>& cx) = 0;
  // Several edits of one change, in the order they were applied, each with
  // the text before it; the text is now `text`. One reparse for all.
  virtual void update_batch(std::span<const HighlighterEdit> edits, const Rope& text, bool folding,
                            fendrel::Window& window, fendrel::Context<InputBaseState<EditorMode>>& cx) = 0;
  // The styled pieces of byte range `range`, ascending and covering it; a
  // capture the resolver does not know gets an empty style.
  virtual std::vector<fendrel::HighlightedRange> styles(fendrel::ByteRange range,
                                                        const HighlightStyleResolver& resolver) = 0;
  // The foldable blocks of the whole text.
  virtual std::vector<FoldRange> fold_ranges(const Rope& text) = 0;
  // The foldable blocks around bytes `start..end` of the new text `text`.
  virtual std::vector<FoldRange> fold_ranges_for_edit(std::size_t start, std::size_t end, const Rope& text) = 0;
};

// ---------------------------------------------------------------------------
// Colours

// Builds the gutter's fold indicator from the indicator's index (part of its
// element id) and whether its block is folded.
using FoldIconBuilder = std::function<fendrel::AnyElement(std::size_t index, bool folded)>;

// The colours and builders the code editor paints with, given by the kit.
// Fields in their fixed order: four colours used as they are, six that the
// base theme fills while unset (alpha exactly 0), the fold-icon builder, the
// highlight styles and four optional colours. The default sets nothing
// and resolves no highlight names. Plain value whose shared parts are
// shared, never copied.
struct InputEditorStyle {
  // Used as they are.
  fendrel::Hsla error_color;
  fendrel::Hsla warning_color;
  fendrel::Hsla info_color;
  fendrel::Hsla hint_color;
  // Filled from the base theme while their alpha is 0.
  fendrel::Hsla text_color;          // theme foreground
  fendrel::Hsla muted_text_color;    // theme muted foreground
  fendrel::Hsla background_color;    // theme popover
  fendrel::Hsla indent_guide_color;  // theme border
  fendrel::Hsla selection_color;     // theme accent at alpha 0.4
  fendrel::Hsla caret_color;         // the resolved text colour
  std::shared_ptr<const FoldIconBuilder> fold_icon;
  std::shared_ptr<const HighlightStyleResolver> highlight_styles = std::make_shared<NoHighlightStyles>();
  // Used as they are.
  std::optional<fendrel::Hsla> line_highlight_color;
  std::optional<fendrel::Hsla> gutter_color;
  std::optional<fendrel::Hsla> current_line_number_color;
  // The whitespace markers; the muted text colour while unset.
  std::optional<fendrel::Hsla> whitespace_color;

  // A copy with every unset theme-filled colour taken from `theme`'s colour
  // tokens; the caret falls back to the resolved text colour, also when
  // that came from the theme. An alpha that is not a number counts as set.
  InputEditorStyle resolved(const theme::Theme& theme) const;
};

}  // namespace fendrel_base::input

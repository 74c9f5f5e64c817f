/*
 * Answers a code editor's language queries from the text itself, with no server process or
 * protocol behind them. Hover and definitions look up the word at a byte offset, while tokens,
 * definitions and diagnostics share one scan that splits the text into ASCII words. The providers
 * keep no state between calls: they work on the text they are given and return a task that is
 * already finished. Diagnostics take another path, computed in one call and placed in the editor's
 * set, so they do not follow later edits by themselves. The install functions connect all this to
 * an editor and then notify its context.
 */
#include "fake_language_server.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/editor/language.h"
#include "fendrel_base/input/editor/lsp/lsp.h"

namespace fendrel_base::gallery {

namespace {

using namespace fendrel;
using input::Rope;

// Compared with whole words, so "format" is no keyword although it begins with "for".
constexpr std::array<std::string_view, 7> k_fls_keywords = {"fn", "let", "if", "else", "return", "for", "while"};
// Bright enough that tests tell keyword pixels from the ink at a glance.
constexpr Hsla k_fls_keyword_color = hsla(0, 1, 0.45F, 1);

// Explicit ranges keep the test free of the locale. The bytes of a multi-byte UTF-8 character fail
// it, so such a character ends a word: "café" gives "caf".
bool fls_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The ASCII words of the text and where they stand; enough for the
// gallery's samples.
std::vector<ByteRange> fls_words(const std::string& text) {
  // Ranges are half-open byte offsets in text order, and none is empty. "let x1 = 20;" gives {0,
  // 3}, {4, 6} and {9, 11}.
  std::vector<ByteRange> words;
  std::size_t at = 0;
  while (at < text.size()) {
    if (!fls_word_byte(text[at])) {
      ++at;
      continue;
    }
    const std::size_t start = at;
    // The size is tested before the byte is read, so a word that runs to the end of the text
    // closes at `text.size()`.
    while (at < text.size() && fls_word_byte(text[at]))
      ++at;
    words.push_back({start, at});
  }
  return words;
}

// Editor ranges count lines and characters while the scans here count bytes, so results pass
// through this conversion before they leave.
input::LspRange fls_range(const Rope& text, ByteRange range) {
  return {input::offset_to_position(text, range.start), input::offset_to_position(text, range.end)};
}

std::optional<std::string> fls_word_at(const Rope& text, std::size_t offset) {
  // The editor's own word rule decides here, not `fls_words`, so the two can cut a word
  // differently.
  const std::optional<ByteRange> word = input::word_range(text, offset);
  if (!word)
    return std::nullopt;
  return text.slice(word->start, word->end).to_string();
}

class FakeHover final : public input::HoverProvider {
 public:
  Task<base::Result<std::optional<input::Hover>>> hover(const Rope& text, std::size_t offset, Window&, App&) override {
    // Stays empty when no word is at the offset. That is still a successful answer, meaning there
    // is nothing to show, not an error.
    std::optional<input::Hover> answer;
    if (std::optional<std::string> word = fls_word_at(text, offset))
      answer = input::Hover{input::MarkupContent{"markdown", "`" + *word + "`"}, std::nullopt};
    return Task<base::Result<std::optional<input::Hover>>>::ready(std::move(answer));
  }
};

class FakeDefinitions final : public input::DefinitionProvider {
 public:
  Task<base::Result<std::vector<input::LocationLink>>> definitions(const Rope& text, std::size_t offset, Window&,
                                                                   App&) override {
    std::vector<input::LocationLink> links;
    if (std::optional<std::string> word = fls_word_at(text, offset)) {
      // Tested before the search, so "manual" leads to the web address even though the word also
      // stands in the text. An address has no place in this text, hence the empty ranges.
      if (*word == "manual") {
        links.push_back({std::nullopt, k_fake_manual_address, {}, {}});
      } else {
        const std::string whole = text.to_string();
        // The first match may be the asked word itself; its definition is then its own place.
        for (const ByteRange found : fls_words(whole)) {
          // The comparison covers the length too, so "for" does not match "format".
          if (whole.compare(found.start, found.end - found.start, *word) != 0)
            continue;
          const input::LspRange target = fls_range(text, found);
          // The word's range serves as both target ranges of the link.
          links.push_back({std::nullopt, "untitled:form-editor", target, target});
          break;
        }
      }
    }
    return Task<base::Result<std::vector<input::LocationLink>>>::ready(std::move(links));
  }
};

// Gives the digit's value from 0 to 15 in either letter case, and nothing for other characters, so
// that a real 0 stays distinct from a failure.
std::optional<int> fls_hex(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return std::nullopt;
}

class FakeColors final : public input::DocumentColorProvider {
 public:
  Task<base::Result<std::vector<input::ColorInformation>>> document_colors(const Rope& text, Window&,
                                                                            App&) override {
    std::vector<input::ColorInformation> colors;
    const std::string whole = text.to_string();
    // A literal takes seven bytes, "#" and six digits. Adding 7 on the left also covers texts
    // shorter than that, where subtracting from the unsigned size would wrap around.
    for (std::size_t at = 0; at + 7 <= whole.size(); ++at) {
      if (whole[at] != '#')
        continue;
      std::array<float, 3> channels{};
      bool literal = true;
      // Stops at the first pair that is not hexadecimal. "#ff8000" gives 1, 128 / 255 (about
      // 0.502) and 0.
      for (std::size_t c = 0; c < 3 && literal; ++c) {
        const std::optional<int> high = fls_hex(whole[at + 1 + 2 * c]);
        const std::optional<int> low = fls_hex(whole[at + 2 + 2 * c]);
        literal = high && low;
        if (literal)
          channels[c] = static_cast<float>(*high * 16 + *low) / 255.0F;
      }
      // A word character after the sixth digit rejects the match, so eight-digit forms such as
      // "#ff8000cc" give no colour, not a wrong one.
      if (!literal || (at + 7 < whole.size() && fls_word_byte(whole[at + 7])))
        continue;
      colors.push_back({fls_range(text, {at, at + 7}), {channels[0], channels[1], channels[2], 1}});
    }
    return Task<base::Result<std::vector<input::ColorInformation>>>::ready(std::move(colors));
  }
};

class FakeTokens final : public input::SemanticTokenProvider {
 public:
  // The legend has one token type and no modifiers, which is why the last two numbers of a token
  // below are both 0.
  input::SemanticTokensLegend legend() const override { return {{"keyword"}, {}}; }
  Task<base::Result<input::SemanticTokens>> semantic_tokens(const Rope& text, ByteRange, Window&, App&) override {
    input::SemanticTokens tokens;
    const std::string whole = text.to_string();
    // Starts at the beginning of the text, so the first token's distances are its real position.
    input::Position last{};
    for (const ByteRange word : fls_words(whole)) {
      const std::string_view name(whole.data() + word.start, word.end - word.start);
      bool keyword = false;
      for (std::string_view k : k_fls_keywords)
        keyword = keyword || k == name;
      if (!keyword)
        continue;
      const input::LspRange range = fls_range(text, word);
      // Tokens are stored as distances from the previous token, and the character distance counts
      // only within one line. In "if a else" the second keyword gives 0, 5, 4; a keyword on the
      // next line at character 2 gives 1, 2. The unsigned differences cannot wrap because the
      // words come in text order.
      const std::uint32_t delta_line = range.start.line - last.line;
      const std::uint32_t delta_start = delta_line == 0 ? range.start.character - last.character : range.start.character;
      tokens.data.insert(tokens.data.end(),
                         {delta_line, delta_start, range.end.character - range.start.character, 0, 0});
      // Only keywords move this on. Skipped words are not in the data, so distances must not be
      // counted from them.
      last = range.start;
    }
    return Task<base::Result<input::SemanticTokens>>::ready(std::move(tokens));
  }
};

// Keywords in red, the definition link in the owner's link colour; nothing
// else.
class FakeStyles final : public input::HighlightStyleResolver {
 public:
  explicit FakeStyles(Hsla link) : m_link(link) {}
  std::optional<HighlightStyle> style(std::string_view name) const override {
    HighlightStyle style;
    if (name == "keyword")
      style.color = k_fls_keyword_color;
    else if (name == "link_text")
      style.color = m_link;
    else
      return std::nullopt;
    return style;
  }

 private:
  Hsla m_link;
};

// The galleries' syntax: plain text, one unstyled piece for each range it
// is asked for. A language server's tokens are drawn over a highlighter's
// pieces, so the fake server's keywords need one to show.
class PlainSyntax final : public input::InputHighlighter {
 public:
  SharedString language() const override { return SharedString::from_static("plain"); }
  // Nothing about the text is kept, so edits need no work: `styles` depends on the asked range
  // alone.
  void update(std::optional<input::InputEdit>, const Rope&, bool, Window&,
              Context<input::InputBaseState<input::EditorMode>>&) override {}
  void update_batch(std::span<const input::HighlighterEdit>, const Rope&, bool, Window&,
                    Context<input::InputBaseState<input::EditorMode>>&) override {}
  std::vector<HighlightedRange> styles(ByteRange range, const input::HighlightStyleResolver&) override {
    if (range.start >= range.end)
      return {};
    return {{range, HighlightStyle{}}};
  }
  std::vector<input::FoldRange> fold_ranges(const Rope&) override { return {}; }
  std::vector<input::FoldRange> fold_ranges_for_edit(std::size_t, std::size_t, const Rope&) override { return {}; }
};

}  // namespace

void install_fake_hover(input::Lsp& lsp) { lsp.hover_provider = std::make_shared<FakeHover>(); }

std::vector<input::Diagnostic> fake_diagnostics(const Rope& text) {
  const std::string whole = text.to_string();
  const std::vector<ByteRange> words = fls_words(whole);
  auto word_text = [&](ByteRange word) { return std::string_view(whole).substr(word.start, word.end - word.start); };
  std::vector<input::Diagnostic> found;
  for (const ByteRange word : words) {
    const std::string_view name = word_text(word);
    // Words are never empty, so this holds only for real digits: "20" counts and "x1" does not.
    if (std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) {
      input::Diagnostic error;
      const input::LspRange where = fls_range(text, word);
      error.range = {where.start, where.end};
      error.severity = input::DiagnosticSeverity::Error;
      error.source = SharedString::from_static("gallery");
      error.message = SharedString::from_static(k_fake_error_message);
      found.push_back(std::move(error));
      break;
    }
  }
  // Writing `i + 1` keeps the bound right for an empty list and leaves out a "let" that has no
  // word after it.
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (word_text(words[i]) != "let")
      continue;
    std::string message = k_fake_hint_message;
    // The message constant must contain "{}", since `replace` throws when `find` gives no
    // position. For "let total = 5" the hint begins with "`total` never changes".
    message.replace(message.find("{}"), 2, word_text(words[i + 1]));
    input::Diagnostic hint;
    const input::LspRange where = fls_range(text, words[i + 1]);
    hint.range = {where.start, where.end};
    hint.severity = input::DiagnosticSeverity::Hint;
    hint.source = SharedString::from_static("gallery");
    hint.message = SharedString(std::move(message));
    found.push_back(std::move(hint));
    break;
  }
  return found;
}

void install_fake_diagnostics(input::InputBaseState<input::EditorMode>& editor,
                              Context<input::InputBaseState<input::EditorMode>>& cx) {
  // A layout mode without a diagnostic set gives null, and then nothing is stored.
  if (input::DiagnosticSet* set = editor.layout_mode().diagnostics())
    set->set_diagnostics(fake_diagnostics(editor.text()));
  cx.notify();
}

void install_fake_language_features(input::InputBaseState<input::EditorMode>& editor, input::InputEditorStyle style,
                                    Hsla link_color, Window& window,
                                    Context<input::InputBaseState<input::EditorMode>>& cx) {
  input::Lsp& lsp = editor.extras().lsp;
  lsp.hover_provider = std::make_shared<FakeHover>();
  lsp.definition_provider = std::make_shared<FakeDefinitions>();
  lsp.document_color_provider = std::make_shared<FakeColors>();
  lsp.semantic_token_provider = std::make_shared<FakeTokens>();
  // `style` is this function's own copy. The resolver goes in before the editor receives it and
  // takes the place of one the caller may have set.
  style.highlight_styles = std::make_shared<FakeStyles>(link_color);
  editor.set_editor_style(style);
  // The factory belongs to the code editor layout; in another layout the pointer is null and the
  // step is skipped.
  if (input::CodeEditorLayout* layout = editor.layout_mode().code_editor())
    layout->highlighter_factory = std::make_shared<const input::HighlighterFactory>(
        [](SharedString) -> std::unique_ptr<input::InputHighlighter> { return std::make_unique<PlainSyntax>(); });
  // The text set before the sources came gets its colours and tokens too.
  editor.refresh_language_features(window, cx);
  cx.notify();
}

}  // namespace fendrel_base::gallery

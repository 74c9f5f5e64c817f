/*
 * Turns a markdown string into a rich-text view with its own code highlighter, a label over code
 * blocks and a plugin that draws fenced "note" blocks. The factory at the end reads the gallery's
 * input, installs dark theme tokens if asked, and stores the text, the dark flag and the plugin
 * set in a new entity. Rendering then rebuilds the highlighter and the text view from those stored
 * fields. The plugin gets its colours once at creation and the highlighter at each render, both
 * from the same flag, so the two agree.
 */
#include "markdown_fixture_view.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text/document.h"
#include "fendrel_base/text/format/cmark_adapter.h"
#include "fendrel_base/text/format/markdown.h"
#include "fendrel_base/text/markdown_ext.h"
#include "fendrel_base/text/text_view.h"
#include "fendrel_base/theme/theme.h"
#include "gallery_style.h"
#include "gallery_views.h"

namespace fendrel_base::gallery {

namespace {

using namespace fendrel;
using text::CodeBlock;
using text::MarkdownNode;
using text::MarkdownParseContext;
using text::MarkdownSyntaxNode;

// The rust fence feeds mf_highlight and the note fence feeds NotePlugin. The numbered list starts
// at 7, so a renderer that ignored the start number would show it at once.
constexpr std::string_view k_mf_sample =
    "# Rich text in a text view\n"
    "\n"
    "A paragraph with **bold**, *italic*, ~~struck~~ and `inline code`, and a [link](https://example.com).\n"
    "\n"
    "## Quotes and rules\n"
    "\n"
    "> A quote stands apart in its own colour,\n"
    "> over two lines.\n"
    "\n"
    "---\n"
    "\n"
    "### Lists\n"
    "\n"
    "- a bullet\n"
    "  - a nested bullet\n"
    "    - nested once more\n"
    "- another bullet\n"
    "\n"
    "7. seventh\n"
    "8. eighth\n"
    "\n"
    "- [x] a task that is done\n"
    "- [ ] a task still open\n"
    "\n"
    "```rust\n"
    "fn main() {\n"
    "    let answer = 42;\n"
    "    println!(\"{answer}\");\n"
    "}\n"
    "```\n"
    "\n"
    "```note\n"
    "A custom block, drawn by a markdown extension.\n"
    "```\n";

// The words the test highlighter colours in code blocks.
constexpr std::string_view k_mf_keywords[] = {"fn", "let", "return", "if", "else", "for", "while"};

// Filled by position in mf_colors. The members share one type, so reordering them without
// reordering both brace lists would swap colours with no compile error.
struct MarkdownFixtureColors {
  Hsla page;
  Hsla keyword;
  Hsla number;
  Hsla note_border;
  Hsla note_text;
};

MarkdownFixtureColors mf_colors(bool dark) {
  if (dark)
    return {hsla(0.62f, 0.18f, 0.12f, 1), hsla(0.83f, 0.6f, 0.72f, 1), hsla(0.08f, 0.8f, 0.65f, 1),
            hsla(0.55f, 0.5f, 0.5f, 1), hsla(0.55f, 0.4f, 0.82f, 1)};
  // Keyword and number keep their dark-set hues but drop in lightness, for instance keyword from
  // 0.72 to 0.4, to stay readable on a light page.
  return {k_backdrop, hsla(0.83f, 0.6f, 0.4f, 1), hsla(0.08f, 0.8f, 0.4f, 1), hsla(0.55f, 0.6f, 0.45f, 1),
          hsla(0.55f, 0.5f, 0.25f, 1)};
}

// The dark colour set the view's `--dark` form installs.
theme::ColorTokens mf_dark_tokens() {
  // Starting from the light set gives every token a value; those not assigned below keep their
  // light colour.
  theme::ColorTokens c = theme::ColorTokens::light();
  // Same value as the dark page colour in mf_colors, so the view's padding and the themed
  // background match. Change both together.
  c.background = hsla(0.62f, 0.18f, 0.12f, 1);
  c.foreground = hsla(0.6f, 0.15f, 0.9f, 1);
  c.muted_foreground = hsla(0.6f, 0.1f, 0.65f, 1);
  c.primary = hsla(0.58f, 0.8f, 0.7f, 1);
  c.accent = hsla(0.62f, 0.15f, 0.2f, 1);
  c.border = hsla(0.62f, 0.12f, 0.3f, 1);
  c.selection = hsla(0.6f, 0.5f, 0.35f, 1);
  return c;
}

// ASCII only: a byte of a multi-byte UTF-8 character fails every test and counts as a separator,
// so a highlighted range cannot begin or end inside such a character.
bool mf_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Keywords and numbers, found word by word.
std::vector<HighlightedRange> mf_highlight(const CodeBlock& block, const MarkdownFixtureColors& colors) {
  // Holds the string for the whole scan, since text and each word below are views into it.
  const SharedString code = block.code();
  const std::string_view text = code.view();
  std::vector<HighlightedRange> out;
  std::size_t at = 0;
  while (at < text.size()) {
    if (!mf_word_char(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && mf_word_char(text[end]))
      ++end;
    // Ranges are half-open byte offsets into the block's code. In "let answer = 42;" the scan
    // emits 0 to 3 for the keyword and 13 to 15 for the number, and nothing for "answer".
    const std::string_view word = text.substr(at, end - at);
    std::optional<Hsla> color;
    // Only the first character decides, so "3px" is coloured whole, "x2" not at all, and "1.5"
    // gives two ranges because the dot splits it.
    if (word.front() >= '0' && word.front() <= '9')
      color = colors.number;
    for (std::string_view keyword : k_mf_keywords)
      if (word == keyword)
        color = colors.keyword;
    if (color) {
      HighlightStyle style;
      style.color = *color;
      out.push_back(HighlightedRange{ByteRange{at, end}, style});
    }
    // Continues after the whole word, which keeps the ranges in ascending order and free of
    // overlap.
    at = end;
  }
  return out;
}

// Claims fenced code blocks whose language is "note".
class NotePlugin final : public text::MarkdownBlockPlugin {
 public:
  explicit NotePlugin(MarkdownFixtureColors colors) : m_colors(colors) {}

  SharedString name() const override { return SharedString::from_static("note"); }
  // Returning nullopt leaves the block unclaimed. A claimed block becomes a node named as in
  // name(), whose text is all that render_block needs from here.
  std::optional<MarkdownNode> parse(const MarkdownSyntaxNode& node, const MarkdownParseContext& cx) const override {
    if (node.kind() != text::format::cmark::NodeKind::Code)
      return std::nullopt;
    const std::string_view source = node.source(cx);
    // The trailing newline makes the match exact: a fence opened as "note2", or with words after
    // "note", is not claimed.
    constexpr std::string_view k_open = "```note\n";
    if (!source.starts_with(k_open))
      return std::nullopt;
    std::string_view body = source.substr(k_open.size());
    // Searches from the end, so an earlier run of backticks in the body survives. For a body of
    // "Hi", a newline and the closing fence, the cut leaves "Hi" and the newline, and the loop
    // below removes the newline.
    if (const std::size_t close = body.rfind("```"); close != std::string_view::npos)
      body = body.substr(0, close);
    while (!body.empty() && body.back() == '\n')
      body.remove_suffix(1);
    return MarkdownNode(SharedString::from_static("note")).with_text(body);
  }
  AnyElement render_block(const MarkdownNode& node, Window&, App&) const override {
    return into_any_element(div()
                                .padding(DefiniteLength(px(8)))
                                .border_widths(AbsoluteLength(px(2)))
                                .border_color(m_colors.note_border)
                                .corner_radii(AbsoluteLength(px(6)))
                                .text(text_of(m_colors.note_text, 13))
                                .child(node.text));
  }

 private:
  MarkdownFixtureColors m_colors;
};

struct MarkdownFixtureView {
  std::string markdown;
  bool dark = false;
  std::shared_ptr<const text::MarkdownExtensions> extensions;

  Div render(Window&, Context<MarkdownFixtureView>&) {
    const MarkdownFixtureColors colors = mf_colors(dark);
    // Captures the colours by value because the highlighter goes into the returned view, while the
    // local ends with this call.
    auto highlighter = std::make_shared<const text::CodeHighlighter>(
        [colors](const CodeBlock& block) { return mf_highlight(block, colors); });
    text::text_view::TextView::CodeBlockActions actions = [](const CodeBlock&, Window&, App&) {
      return into_any_element(div()
                                  .padding(DefiniteLength(px(3)))
                                  .corner_radii(AbsoluteLength(px(4)))
                                  .background(Fill(k_accent_soft))
                                  .text(text_of(k_ink, 11))
                                  .child(SharedString::from_static("Copy")));
    };
    // The text and extensions are passed without a move, since the next render needs them again;
    // the highlighter and actions are made afresh each time and can be moved.
    text::text_view::TextView view = text::text_view::TextView::markdown("fixture", SharedString(markdown))
                                         .markdown_extensions(extensions)
                                         .code_highlighter(std::move(highlighter))
                                         .code_block_actions(std::move(actions));
    return div()
        .size(Size<Length>{fraction(1), fraction(1)})
        .padding(DefiniteLength(px(16)))
        .background(Fill(colors.page))
        .child(std::move(view));
  }
};

}  // namespace

std::string_view markdown_fixture_sample() { return k_mf_sample; }

AnyView make_markdown_fixture_view(App& app) {
  // Null when no input was set; the reads below test the pointer first, so the view then comes up
  // light with the built-in sample.
  const GalleryInput* input = app.has_global<GalleryInput>() ? &app.global<GalleryInput>() : nullptr;
  const bool dark = input && input->dark;
  // The tokens are replaced in the app-wide theme before the entity exists, so the first render
  // already sees them. A light view leaves the installed theme as it is.
  if (dark) {
    theme::Theme& installed = theme::Theme::global_mut(app);
    installed.tokens.colors = mf_dark_tokens();
    installed.mode = 1;
  }
  // Tests whether text was given, not whether it has content, so an empty file shows an empty view
  // and not the sample.
  std::string markdown = input && input->markdown ? *input->markdown : std::string(k_mf_sample);
  auto extensions =
      std::make_shared<const text::MarkdownExtensions>(text::MarkdownExtensions().plugin(std::make_unique<NotePlugin>(mf_colors(dark))));
  // The builder moves out of locals it captures by reference, so it can serve only one call, made
  // before this function returns.
  return AnyView(app.new_entity<MarkdownFixtureView>([&](Context<MarkdownFixtureView>&) {
    return MarkdownFixtureView{std::move(markdown), dark, std::move(extensions)};
  }));
}

}  // namespace fendrel_base::gallery

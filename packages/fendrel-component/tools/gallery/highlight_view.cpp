// The "highlight" view. The languages with a grammar in the catalogue's
// order, four to a row: each a label and a sample of two or three lines,
// drawn as styled text whose runs come from the highlighter's segments
// under the built-in light theme. The samples are highlighted once, when
// the view is made.
#include "highlight_view.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/text.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_component/highlighter/highlighter.h"
#include "fendrel_component/highlighter/languages.h"
#include "fendrel_component/highlighter/theme.h"

namespace fendrel_component::gallery {

namespace {

using namespace fendrel;
using highlighter::Language;

// The page, card and text colours are fixed here rather than read from the global theme, so the
// view's picture does not follow the app's theme. They are light to suit the light highlight theme
// that colours the segments.
constexpr Hsla k_highlight_page = hsla(0.61f, 0.2f, 0.97f, 1);
constexpr Hsla k_highlight_card = hsla(0, 0, 1, 1);
constexpr Hsla k_highlight_ink = hsla(0.61f, 0.2f, 0.2f, 1);
constexpr Hsla k_highlight_faint = hsla(0.61f, 0.1f, 0.5f, 1);
// Used both as the step between rows and as the most cards a row can take. Four cards of 262 px,
// three gaps of 6 px and the page padding of 10 px on each side need 1086 px, and the cards do not
// shrink to fit less.
constexpr std::size_t k_highlight_columns = 4;

// A sample per language; a grammar without one here shows the fallback.
std::string_view highlight_sample(std::string_view language) {
  // The table is static and its views point at string literals, so the view returned from it stays
  // valid for the whole run and callers need not copy it at once.
  static const std::pair<std::string_view, std::string_view> samples[] = {
      {"json", "{\"name\": \"tavrolith\",\n \"tabs\": [1, 2.5],\n \"open\": true}"},
      {"bash", "for f in *.txt; do\n  echo \"$f\" # list\ndone"},
      {"c", "#include <stdio.h>\nint main(void) {\n  return printf(\"%d\", 42); }"},
      {"csharp", "public class Tab {\n  int Count => 3; // size\n}"},
      {"cpp", "template <class T>\nauto twice(T x) { return x * 2; }\n// done"},
      {"css", ".tab:hover {\n  color: #3366ff;\n  margin: 4px 0; }"},
      {"ejs", "<ul>\n<% items.forEach(i => { %>\n  <li><%= i %></li><% }) %></ul>"},
      {"elixir", "defmodule Tab do\n  def open(id), do: {:ok, id}\nend"},
      {"erb", "<p>\n  <%= @user.name %> # hi\n</p>"},
      {"go", "func Open(id int) error {\n  return fmt.Errorf(\"tab %d\", id)\n}"},
      {"html", "<a href=\"/tabs\" class=\"x\">\n  Tabs <b>3</b>\n</a>"},
      {"java", "@Override\npublic int size() {\n  return 3; } // tabs"},
      {"javascript", "/** Opens a tab. */\nconst open = (id) =>\n  `tab ${id}`.trim();"},
      {"jsdoc", "Opens a tab.\n@param {number} id the tab\n@returns {string}"},
      {"kotlin", "fun open(id: Int): String =\n  \"tab $id\" // open\nval n = 3"},
      {"lua", "local function open(id)\n  return \"tab \" .. id -- ok\nend"},
      {"make", "all: build\nbuild:\n\t$(CC) -o app main.c"},
      {"markdown", "# Tabs\nSome *text* and `code`.\n- one"},
      {"markdown_inline", "Some *emphasis*, `code`\nand a [link](https://x.y)."},
      {"php", "<?php\nfunction open($id) {\n  return \"tab $id\"; }"},
      {"python", "def open(tab_id: int) -> str:\n    # a comment\n    return f\"tab {tab_id}\""},
      {"ruby", "def open(id)\n  \"tab #{id}\" # ok\nend"},
      {"rust", "fn open(id: u32) -> String {\n    format!(\"tab {id}\") // ok\n}"},
      {"scala", "object Tabs {\n  def open(id: Int) = s\"tab $id\"\n}"},
      {"sql", "SELECT id, name\nFROM tabs\nWHERE open = 1; -- all"},
      {"svelte", "<script>let n = 1;</script>\n<button on:click={() => n++}>\n  {n}</button>"},
      {"swift", "func open(_ id: Int) -> String {\n  return \"tab \\(id)\" // ok\n}"},
      {"toml", "[tabs]\nopen = true # default\nsize = 3"},
      {"tsx", "const Tab = (p: Props) =>\n  <div class=\"tab\">{p.name}</div>;\n// ok"},
      {"typescript", "interface Tab { id: number }\nconst open = (t: Tab): string =>\n  `tab ${t.id}`;"},
      {"yaml", "tabs:\n  - name: main # first\n    open: true"},
      {"zig", "pub fn open(id: u32) u32 {\n    return id + 1; // ok\n}"},
  };
  // A linear scan that compares whole names, so "c" does not stop at "cpp" or "css", and the order
  // of the rows carries no meaning. It runs once per language while the cards are built, not while
  // drawing.
  for (const auto& [name, text] : samples) {
    if (name == language)
      return text;
  }
  return "no sample\nfor this language";
}

// The ranges in `segments` refer to positions in `text`, so the two must be made together;
// changing the text afterwards would put the colours on the wrong characters. `language` is the
// name shown, and it is also part of the element's id and its accessible label.
struct HighlightCard {
  std::string language;
  std::string text;
  std::vector<HighlightedRange> segments;
};

// Builds the finished cards in the order of `Language::all()`. One resolver serves the whole loop,
// while each language gets a highlighter of its own.
std::vector<HighlightCard> highlight_cards() {
  const highlighter::HighlightThemeResolver resolver(highlighter::HighlightTheme::default_light());
  std::vector<HighlightCard> cards;
  for (const Language language : Language::all()) {
    // A language without an entry point has no grammar to run, so it gets no card at all. This
    // differs from a language that has a grammar but no sample, which still gets a card with the
    // fallback text.
    if (!language.entry_point())
      continue;
    HighlightCard card;
    card.language = std::string(language.name());
    card.text = std::string(highlight_sample(language.name()));
    highlighter::SyntaxHighlighter highlighter = highlighter::SyntaxHighlighter::create(card.language);
    // The rope is made from the same string the card keeps, so the ranges that come back fit the
    // text that is drawn later.
    const fendrel_base::input::Rope rope(card.text);
    // The highlighter must be given the text before it is asked for styles. The edit list is empty
    // because there is no earlier text to change from.
    highlighter.update_edits({}, rope);
    for (HighlightedRange& segment : highlighter.styles({0, rope.len()}, resolver)) {
      // Segments with the default style would change nothing, so they are dropped. The text they
      // cover keeps the ink colour and monospaced font of the div around it.
      if (!(segment.style == HighlightStyle{}))
        card.segments.push_back(std::move(segment));
    }
    cards.push_back(std::move(card));
  }
  return cards;
}

// The family names point at literals, so `from_static` can refer to them without a copy. Samples
// use the monospaced face so that their indentation lines up; the labels use the proportional one.
TextStyleRefinement highlight_text(float size, bool mono, Hsla color) {
  TextStyleRefinement text;
  text.font_family = SharedString::from_static(mono ? "DejaVu Sans Mono" : "DejaVu Sans");
  text.font_size = AbsoluteLength(px(size));
  text.color = color;
  return text;
}

// The default initialiser runs `highlight_cards()` when the view is constructed, so rendering only
// reads the result. Copies or moves of the view share the one constant list instead of
// highlighting again.
struct HighlightView {
  std::shared_ptr<const std::vector<HighlightCard>> cards =
      std::make_shared<std::vector<HighlightCard>>(highlight_cards());

  Div render(Window&, Context<HighlightView>&) {
    Div page = div()
                   .display(Display::Flex)
                   .flex_direction(FlexDirection::Column)
                   .gap(DefiniteLength(px(6)))
                   .padding(DefiniteLength(px(10)))
                   .size(Size<Length>{Length(relative(1)), Length(relative(1))})
                   .background(Fill(k_highlight_page));
    // Each pass takes one row of cards. With 10 cards, `first` is 0, 4 and 8, and the last row
    // ends at min(10, 12) = 10, so it holds two. An empty list gives a page with no rows.
    for (std::size_t first = 0; first < cards->size(); first += k_highlight_columns) {
      Div row = div().display(Display::Flex).gap(DefiniteLength(px(6)));
      for (std::size_t index = first; index < std::min(cards->size(), first + k_highlight_columns); ++index) {
        const HighlightCard& card = (*cards)[index];
        Div sample = div().text(highlight_text(10, true, k_highlight_ink));
        // `auto(std::move(sample))` moves the div into a fresh temporary, and the chain works on
        // that. The result is then assigned back to the emptied variable, so an object is not
        // moved into itself. The rows and the page below are built the same way.
        sample = auto(std::move(sample)).child(StyledText(card.text).with_highlights(card.segments));
        row = auto(std::move(row)).child(
            div()
                .id(ElementId(SharedString(fmt::format("highlight {}", card.language))))
                .role(A11yRole::Group)
                .aria_label(SharedString(fmt::format("{} sample", card.language)))
                .display(Display::Flex)
                .flex_direction(FlexDirection::Column)
                .gap(DefiniteLength(px(2)))
                .padding(DefiniteLength(px(5)))
                .size(Size<Length>{Length(px(262)), Length(px(84))})
                .flex_shrink(0.0f)
                .background(Fill(k_highlight_card))
                .child(div().text(highlight_text(9, false, k_highlight_faint)).child(SharedString(card.language)))
                .child(std::move(sample)));
      }
      page = auto(std::move(page)).child(std::move(row));
    }
    return page;
  }
};

}  // namespace

// Creating the entity constructs the view, so the cost of highlighting all samples falls in this
// call and not in the first frame.
AnyView make_highlight_view(App& app) {
  return AnyView(app.new_entity<HighlightView>([](Context<HighlightView>&) { return HighlightView{}; }));
}

}  // namespace fendrel_component::gallery

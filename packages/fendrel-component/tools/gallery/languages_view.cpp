// The "languages" view. One row per catalogue language, in the catalogue's
// order: its name, its grammar (the name the grammar gives itself, "built
// in" for a grammar too old to carry one, "none" for a language without),
// the grammar's ABI, and the byte sizes of its highlight, injection and
// locals queries ("-" for none). Each row is named for assistive technology
// with the same facts in words.
#include "languages_view.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_component/highlighter/languages.h"

namespace fendrel_component::gallery {

namespace {

using namespace fendrel;
using highlighter::Language;

constexpr Hsla k_languages_page = hsla(0.61f, 0.2f, 0.96f, 1);
constexpr Hsla k_languages_ink = hsla(0.61f, 0.25f, 0.18f, 1);
constexpr Hsla k_languages_faint = hsla(0.61f, 0.1f, 0.55f, 1);
constexpr Hsla k_languages_stripe = hsla(0.61f, 0.2f, 0.92f, 1);
// The height in pixels given to every cell, header included. The text is set at size 9, so it fits
// with room to spare, and the whole catalogue stays compact.
constexpr float k_languages_row = 14;
// One width per column, used by index together with the header titles and a row's six cells, so
// the three must keep the same order and length. They add up to 630 pixels.
constexpr float k_languages_widths[] = {130, 170, 50, 100, 100, 80};

// The finished text of one table row, so that drawing formats no sizes. The cells run in column
// order: name, grammar, ABI, highlights, injections, locals.
struct LanguagesRowText {
  std::string cells[6];
  std::string label;
  bool has_grammar = false;
};

std::string languages_size(std::size_t size) { return size == 0 ? "-" : std::to_string(size); }

// Asks each language for its configuration and turns it into strings. Nothing of the configuration
// is kept, as the sizes and the grammar's name are copied into the row.
std::vector<LanguagesRowText> languages_rows() {
  std::vector<LanguagesRowText> rows;
  for (const Language language : Language::all()) {
    const highlighter::registry::LanguageConfig config = language.config();
    LanguagesRowText row;
    row.cells[0] = std::string(language.name());
    if (config.language) {
      // The grammar may return null here, and a std::string must not be assigned from null, hence
      // the fallback text.
      const char* own = ts_language_name(config.language->get());
      row.cells[1] = own ? own : "built in";
      row.cells[2] = std::to_string(config.language->abi_version());
      row.has_grammar = true;
    } else {
      row.cells[1] = "none";
      row.cells[2] = "-";
    }
    row.cells[3] = languages_size(config.highlights.size());
    row.cells[4] = languages_size(config.injections.size());
    row.cells[5] = languages_size(config.locals.size());
    // The label spells sizes out where the cells use a dash: 2048 becomes "2048 bytes" and 0
    // becomes "none". A row might read "X: grammar x, ABI 15; highlights 2048 bytes, injections
    // none, locals none".
    const auto words = [](std::size_t size) { return size == 0 ? std::string("none") : fmt::format("{} bytes", size); };
    row.label = fmt::format("{}: {}; highlights {}, injections {}, locals {}", row.cells[0],
                            row.has_grammar ? fmt::format("grammar {}, ABI {}", row.cells[1], row.cells[2])
                                            : std::string("no grammar"),
                            words(config.highlights.size()), words(config.injections.size()),
                            words(config.locals.size()));
    rows.push_back(std::move(row));
  }
  return rows;
}

TextStyleRefinement languages_text(float size, bool mono, Hsla color) {
  TextStyleRefinement text;
  text.font_family = SharedString::from_static(mono ? "DejaVu Sans Mono" : "DejaVu Sans");
  text.font_size = AbsoluteLength(px(size));
  text.color = color;
  return text;
}

Div languages_line() { return div().display(Display::Flex).align_items(AlignItems::Center); }

// Each line is a flex box of its own, so the columns line up just because every cell has a fixed
// width and may not shrink in a narrow window.
Div languages_cell(float width, std::string text, bool mono, Hsla color) {
  return div()
      .size(Size<Length>{Length(px(width)), Length(px(k_languages_row))})
      .flex_shrink(0.0f)
      .text(languages_text(9, mono, color))
      .child(SharedString(text));
}

struct LanguagesView {
  // Built once, when the view is created, and then only read. Later frames reuse the strings
  // instead of asking the catalogue again.
  std::shared_ptr<const std::vector<LanguagesRowText>> rows =
      std::make_shared<std::vector<LanguagesRowText>>(languages_rows());

  Div render(Window&, Context<LanguagesView>&) {
    Div table = div()
                    .display(Display::Flex)
                    .flex_direction(FlexDirection::Column)
                    .padding(DefiniteLength(px(12)))
                    .size(Size<Length>{Length(relative(1)), Length(relative(1))})
                    .background(Fill(k_languages_page));
    Div header = languages_line();
    const char* titles[] = {"language", "grammar", "ABI", "highlights", "injections", "locals"};
    // The header is moved into a temporary, the temporary gets the cell, and the result is
    // assigned back, so the variable is whole again before the next round.
    for (std::size_t i = 0; i < 6; ++i)
      header = auto(std::move(header)).child(languages_cell(k_languages_widths[i], titles[i], false, k_languages_faint));
    table = auto(std::move(table)).child(std::move(header));
    for (std::size_t index = 0; index < rows->size(); ++index) {
      const LanguagesRowText& row = (*rows)[index];
      Div line = languages_line()
                     .id(ElementId(SharedString(fmt::format("language {}", row.cells[0]))))
                     .role(A11yRole::Row)
                     .aria_label(SharedString(row.label));
      // Stripes the second, fourth and further even rows, counted from one, as the index starts at
      // 0.
      if (index % 2 == 1)
        line = auto(std::move(line)).background(Fill(k_languages_stripe));
      for (std::size_t i = 0; i < 6; ++i) {
        // Without a grammar, columns 1 and 2 ("none" and "-") are drawn faint. The name and the
        // query sizes keep the normal ink.
        const bool faint = !row.has_grammar && i > 0 && i < 3;
        line = auto(std::move(line)).child(
            languages_cell(k_languages_widths[i], row.cells[i], i != 0, faint ? k_languages_faint : k_languages_ink));
      }
      table = auto(std::move(table)).child(std::move(line));
    }
    return table;
  }
};

}  // namespace

AnyView make_languages_view(App& app) {
  return AnyView(app.new_entity<LanguagesView>([](Context<LanguagesView>&) { return LanguagesView{}; }));
}

}  // namespace fendrel_component::gallery

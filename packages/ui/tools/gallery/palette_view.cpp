// The "palette" view: the applied palette as its views see it. A swatch of
// every palette field with its name, the sixteen terminal colours, and a
// short program highlighted by the component library's highlighter in the
// code colours the theme wrote. Everything is read from the `Palette`
// global and the component theme at each render, so --theme, --dark and
// the preset keys show every preset.
#include "kit_gallery_views.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/text.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/rope.h"
#include "fendrel_component/highlighter/highlighter.h"
#include "fendrel_component/highlighter/theme.h"
#include "fendrel_component/theme/theme.h"
#include "tavrolith_components/kit/kit.h"
#include "tavrolith_ui/theme/palette.h"

namespace tavrolith_ui::gallery {

namespace {

using namespace fendrel;
using theme::Palette;

// Text for the highlighter, not code that gets built. It mixes comments, keywords, types, numbers
// and operators so that several code colours show at once. The quoted word inside the trailing
// comment checks that a comment is coloured as one piece and not broken by a string.
constexpr const char* k_palette_sample =
    "// Sums the even numbers.\n"
    "fn total(values: &[u32]) -> u32 {\n"
    "    let mut sum = 0;\n"
    "    for v in values.iter().filter(|v| *v % 2 == 0) {\n"
    "        sum += v; // keeps \"sum\" small\n"
    "    }\n"
    "    sum\n"
    "}";

// `from_static` is given string literals in both cases, so the family name outlives any style that
// refers to it.
TextStyleRefinement palette_text(Hsla color, float size, bool mono = false) {
  TextStyleRefinement text;
  text.font_family = SharedString::from_static(mono ? "DejaVu Sans Mono" : "DejaVu Sans");
  text.font_size = AbsoluteLength(px(size));
  text.color = color;
  return text;
}

// `name` is used three times and moved only in the last one. Each call in the chain is evaluated
// before the arguments of the next, so the id and the label have read the string before it is
// moved away. The name also makes the element id, so two swatches in the view must not share one.
// The thin muted border keeps a swatch visible when its colour equals the page's.
Div palette_swatch(std::string name, Hsla color, const Palette& p) {
  return div()
      .id(ElementId(SharedString(fmt::format("swatch {}", name))))
      .role(A11yRole::Image)
      .aria_label(SharedString(name))
      .display(Display::Flex)
      .flex_direction(FlexDirection::Column)
      .gap(DefiniteLength(px(2)))
      .size(Size<Length>{Length(px(k_palette_cell.width.value())), Length(px(k_palette_cell.height.value()))})
      .flex_shrink(0.0f)
      .child(div()
                 .size(Size<Length>{Length(relative(1)), Length(px(k_palette_swatch_height))})
                 .corner_radii(AbsoluteLength(px(4)))
                 .border_widths(AbsoluteLength(px(1)))
                 .border_color(p.muted.with_alpha(0.35f))
                 .background(Fill(color)))
      .child(div().text(palette_text(p.muted, 10)).truncate().child(SharedString(std::move(name))));
}

// The width is what makes the cells wrap after `k_palette_columns`. With n columns it holds n
// cells and n gaps, one gap more than they need, while a further cell would need a whole cell
// width beyond that. The height follows the number of lines.
Div palette_grid() {
  return div()
      .display(Display::Flex)
      .flex_wrap(FlexWrap::Wrap)
      .gap(DefiniteLength(px(k_palette_gap)))
      .size(Size<Length>{Length(px(k_palette_columns * (k_palette_cell.width.value() + k_palette_gap))),
                         Length::automatic()});
}

// Returns the styled stretches of `text` as ranges into it, so the result fits only an element
// that shows the very same string.
std::vector<HighlightedRange> palette_highlights(const std::string& text, App& app) {
  const auto& theme = fendrel_component::theme::Theme::global(app);
  const fendrel_component::highlighter::HighlightThemeResolver resolver(theme.highlight_theme);
  fendrel_component::highlighter::SyntaxHighlighter highlighter =
      fendrel_component::highlighter::SyntaxHighlighter::create("rust");
  const fendrel_base::input::Rope rope(text);
  // The highlighter must be given the text before `styles` is asked about it. There is no earlier
  // text to differ from, so the edit list is empty and the whole rope is passed.
  highlighter.update_edits({}, rope);
  std::vector<HighlightedRange> segments;
  // Segments with a default style carry nothing to apply. Leaving them out lets that text keep the
  // colour set on the enclosing element.
  for (HighlightedRange& segment : highlighter.styles({0, rope.len()}, resolver))
    if (!(segment.style == HighlightStyle{}))
      segments.push_back(std::move(segment));
  return segments;
}

struct PaletteView {
  Div render(Window&, Context<PaletteView>& cx) {
    App& app = cx.app();
    const Palette& p = app.global<Palette>();
    const Hsla base = p.dark ? Hsla::black() : Hsla::white();
    const Hsla page = tavrolith_components::kit::over(p.center, tavrolith_components::kit::over(p.outer, base));
    Div fields = palette_grid();
    // Each table entry pairs a name with a pointer to a `Palette` member, and `p.*field.member`
    // reads that member from the applied palette. A field added to the table gets its swatch with
    // no change here.
    for (const theme::PaletteField& field : theme::palette_fields())
      fields = auto(std::move(fields)).child(palette_swatch(std::string(field.name), p.*field.member, p));
    Div terminal = palette_grid();
    const auto colours = p.terminal_colors();
    for (std::size_t index = 0; index < colours.size(); ++index)
      terminal = auto(std::move(terminal)).child(palette_swatch(fmt::format("ansi {}", index), colours[index], p));
    const std::string code(k_palette_sample);
    // This local hides the `theme` namespace for plain use, yet `theme::label` below still works,
    // because lookup of a name before `::` ignores variables.
    const auto& theme = fendrel_component::theme::Theme::global(app);
    // A highlight theme may leave its editor colours unset, in which case the palette's content
    // and text colours stand in. The background is laid over `page` further down, so a translucent
    // one becomes solid.
    const Hsla code_background = theme.highlight_theme->style.editor_background.value_or(p.content);
    const Hsla code_text = theme.highlight_theme->style.editor_foreground.value_or(p.text);
    return div()
        .display(Display::Flex)
        .flex_direction(FlexDirection::Column)
        .gap(DefiniteLength(px(k_palette_gap)))
        .padding(DefiniteLength(px(k_palette_padding)))
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .background(Fill(page))
        .child(std::move(fields))
        .child(div()
                   .text(palette_text(p.text, 12))
                   .child(SharedString(fmt::format("{} · {}", theme::label(p.choice), p.dark ? "dark" : "light"))))
        .child(std::move(terminal))
        .child(div()
                   .id("palette code")
                   .role(A11yRole::Group)
                   .aria_label(SharedString::from_static("highlighted code"))
                   .padding(DefiniteLength(px(8)))
                   .corner_radii(AbsoluteLength(px(6)))
                   .background(Fill(tavrolith_components::kit::over(code_background, page)))
                   .border_widths(AbsoluteLength(px(1)))
                   .border_color(p.border)
                   .text(palette_text(code_text, 12, true))
                   .child(StyledText(SharedString(code)).with_highlights(palette_highlights(code, app))));
  }
};

}  // namespace

AnyView make_palette_view(App& app) {
  return AnyView(app.new_entity<PaletteView>([](Context<PaletteView>&) { return PaletteView{}; }));
}

}  // namespace tavrolith_ui::gallery

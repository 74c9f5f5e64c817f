// The "colours" view. Everything it shows is parsed from text or read from
// the palette while it renders, so the picture is the colour layer's own
// answer to each text; every swatch is labelled with its text for the
// accessibility tree.
#include "colours_view.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_component/theme/color.h"
#include "fendrel_component/theme/oklab.h"

namespace fendrel_component::gallery {

namespace {

using namespace fendrel;
using namespace fendrel_component::theme;

// Hue, saturation, lightness and alpha, each from 0 to 1: a hue of 0.61 is about 220 degrees. The
// view's own colours are constants and not the theme's, so a change of theme leaves the picture as
// it is.
constexpr Hsla k_page = hsla(0.61f, 0.2f, 0.96f, 1);
constexpr Hsla k_card = hsla(0, 0, 1, 1);
constexpr Hsla k_ink = hsla(0.61f, 0.25f, 0.18f, 1);
constexpr Hsla k_muted = hsla(0.61f, 0.1f, 0.45f, 1);
constexpr Hsla k_edge = hsla(0.61f, 0.1f, 0.8f, 1);
constexpr Hsla k_error = hsla(0.0f, 0.65f, 0.45f, 1);

// Used both as column headings and as keys for `at` on each scale, so a value added here must be a
// shade that every scale has.
constexpr std::size_t k_shades[] = {50, 100, 200, 300, 400, 500, 600, 700, 800, 900, 950};

// The texts of the colour column: the forms theme documents use, then the
// mistakes a theme's author makes.
constexpr const char* k_color_texts[] = {
    "#0a0a0a",     "#3b82f680",   "red",          "Red-100",  "blue-300/50", "black/25", "white-900",
    "red-150",     "emerald/12.5", "slate-500",   "-500",     "red/200",     " #fff",    "#ff",
};

// `max_alpha` is the cap handed to the parser; below 1 it is also written into the row's label.
struct GradientRow {
  const char* text;
  float max_alpha;
};
// Angles may lie outside one turn: 450deg is 360 + 90 and points the same way as 90deg, and -90deg
// the same way as 270deg. Stops outside 0% to 100% are tried as well.
constexpr GradientRow k_gradients[] = {
    {"linear-gradient(135deg, red, blue)", 1},
    {"linear-gradient(450deg, amber-300, rose-500)", 1},
    {"linear-gradient(-90deg, violet-500, lime-300)", 1},
    {"linear-gradient(to right, #000, #fff)", 1},
    {"linear-gradient(to top left, emerald-400 20%, sky-600 80%)", 1},
    {"linear-gradient(to bottom, indigo-500 -10%, pink-400 150%)", 1},
    {"linear-gradient(90deg, red, blue)", 0.3f},
    {"linear-gradient(45, red, blue)", 1},
};

constexpr float k_mix_factors[] = {0, 0.25f, 0.5f, 0.75f, 1};

Length px_length(float value) { return Length(px(value)); }

TextStyleRefinement text_style(Hsla color, float size, bool mono = false) {
  TextStyleRefinement text;
  text.font_family = SharedString::from_static(mono ? "DejaVu Sans Mono" : "DejaVu Sans");
  text.font_size = AbsoluteLength(px(size));
  text.color = color;
  return text;
}

Div label(std::string text, Hsla color = k_muted, float size = 10, bool mono = false) {
  return div().text(text_style(color, size, mono)).child(SharedString(std::move(text)));
}

// The zero shrink keeps cells at their exact width, which is what lines up the columns of separate
// rows.
Div fixed(float width, float height) { return div().size(Size<Length>{px_length(width), px_length(height)}).flex_shrink(0.0f); }

// A painted box, named for assistive technology by the text it shows. A
// node of the tree needs an element id: the section keeps the ids apart
// where two sections show the same text.
Div swatch(const char* section, std::string name, Fill fill, float width, float height) {
  // The id is formatted from `name` before the later call in the chain moves it away, so
  // `aria_label` must stay after `id`. In the palette section "red-500" gets the id "palette
  // red-500".
  return fixed(width, height)
      .id(ElementId(SharedString(fmt::format("{} {}", section, name))))
      .role(A11yRole::Image)
      .aria_label(SharedString(std::move(name)))
      .background(fill)
      .border_widths(AbsoluteLength(px(1)))
      .border_color(k_edge)
      .corner_radii(AbsoluteLength(px(2)));
}

Div line(float gap) {
  return div().display(Display::Flex).align_items(AlignItems::Center).gap(DefiniteLength(px(gap)));
}

Div column(float gap) {
  return div().display(Display::Flex).flex_direction(FlexDirection::Column).gap(DefiniteLength(px(gap)));
}

// Returns the column with its title already in it; what callers add as children lands below the
// title.
Div card(const char* title) {
  return column(4)
      .padding(DefiniteLength(px(10)))
      .background(Fill(k_card))
      .border_widths(AbsoluteLength(px(1)))
      .border_color(k_edge)
      .corner_radii(AbsoluteLength(px(6)))
      .child(label(title, k_ink, 12));
}

// The palette: a row per scale, a column per shade, then black and white.
Div palette_card() {
  // Shared by the header and the rows, so that each shade number stands above its own swatches.
  constexpr float k_name_width = 52;
  constexpr float k_cell = 28;
  Div card_div = card("Palette");
  Div header = line(2).child(fixed(k_name_width, 12));
  // The builder calls consume the element, so each loop moves it into a temporary with
  // `auto(...)`, adds the child and assigns the result back. The other cards grow in the same way.
  for (std::size_t shade : k_shades)
    header = auto(std::move(header)).child(fixed(k_cell, 12).child(label(fmt::format("{}", shade), k_muted, 8)));
  card_div = auto(std::move(card_div)).child(std::move(header));
  const VelmoraColors& palette = *DEFAULT_COLORS;
  for (const ColorScaleMember& scale : k_color_scales) {
    Div row = line(2).child(fixed(k_name_width, 14).child(label(std::string(scale.name), k_ink, 10)));
    // `scale.member` binds before `.*`, so this picks the scale out of the palette by its member
    // pointer and then the shade within it.
    for (std::size_t shade : k_shades)
      row = auto(std::move(row)).child(
          swatch("palette", fmt::format("{}-{}", scale.name, shade), Fill((palette.*scale.member).at(shade).hsla), k_cell, 14));
    card_div = auto(std::move(card_div)).child(std::move(row));
  }
  // Black and white are single colours without shades, so they are read from the palette directly
  // and share one row.
  Div singles = line(2)
                    .child(fixed(k_name_width, 14).child(label("black", k_ink, 10)))
                    .child(swatch("palette", "black", Fill(palette.black.hsla), k_cell, 14))
                    .child(fixed(12, 14))
                    .child(fixed(40, 14).child(label("white", k_ink, 10)))
                    .child(swatch("palette", "white", Fill(palette.white.hsla), k_cell, 14));
  return std::move(card_div).child(std::move(singles));
}

// Each text with its swatch, or an empty box and the error it gives.
Div texts_card() {
  Div card_div = card("Colour texts");
  for (const char* text : k_color_texts) {
    const base::Result<Hsla> color = try_parse_color(text);
    // The quotes make stray spaces visible, as in " #fff".
    const std::string shown = fmt::format("\"{}\"", text);
    Div row = line(8);
    if (color) {
      row = auto(std::move(row)).child(swatch("text", text, Fill(*color), 28, 14)).child(fixed(120, 14).child(label(shown, k_ink, 10, true)));
    } else {
      // A text that fails keeps its row. The later `border_color` replaces the one `swatch` set,
      // and the message sits in a box of fixed width and free height so that a long one can wrap.
      row = std::move(row)
                .child(swatch("text", text, Fill(Hsla::transparent_black()), 28, 14).border_color(k_error))
                .child(fixed(120, 14).child(label(shown, k_ink, 10, true)))
                .child(div().size(Size<Length>{px_length(250), Length::automatic()}).child(label(color.error().message, k_error, 9)));
    }
    card_div = auto(std::move(card_div)).child(std::move(row));
  }
  return card_div;
}

Div gradients_card() {
  Div card_div = card("Gradients");
  for (const GradientRow& gradient : k_gradients) {
    // The cap is applied as part of parsing, so the swatch shows the clamped result and not the
    // colours as written.
    const base::Result<Background> background = try_parse_background_clamped(gradient.text, gradient.max_alpha);
    // The row capped at 0.3 reads "linear-gradient(90deg, red, blue) (alpha at most 0.3)". This
    // text is also the swatch's name and part of its id.
    const std::string shown = gradient.max_alpha < 1 ? fmt::format("{} (alpha at most {})", gradient.text, gradient.max_alpha)
                                                      : std::string(gradient.text);
    Div row = line(8);
    if (background) {
      row = auto(std::move(row)).child(swatch("gradient", shown, Fill(*background), 120, 14)).child(label(shown, k_ink, 9, true));
    } else {
      // Here the message goes under the text in a column without a gap, not beside it as in the
      // colour texts.
      row = std::move(row)
                .child(swatch("gradient", shown, Fill(Hsla::transparent_black()), 120, 14).border_color(k_error))
                .child(column(0).child(label(shown, k_ink, 9, true)).child(label(background.error().message, k_error, 9)));
    }
    card_div = auto(std::move(card_div)).child(std::move(row));
  }
  return card_div;
}

Div mixes_card() {
  Div card_div = card("OKLab mixes");
  const std::pair<const char*, const char*> pairs[] = {{"red", "blue"}, {"white", "black"}};
  for (const auto& [self, other] : pairs) {
    // No error is shown in this card: a name that does not parse takes part in the mix as
    // transparent black.
    const Hsla a = try_parse_color(self).value_or(Hsla::transparent_black());
    const Hsla b = try_parse_color(other).value_or(Hsla::transparent_black());
    Div row = line(6).child(fixed(80, 14).child(label(fmt::format("{} / {}", self, other), k_ink, 10)));
    for (float factor : k_mix_factors) {
      // Names the swatch by the call that made it, such as "mix_oklab(red, blue, 0.25)", which
      // also keeps the ids of the ten swatches apart.
      const std::string name = fmt::format("mix_oklab({}, {}, {})", self, other, factor);
      row = auto(std::move(row)).child(column(1)
                                     .child(swatch("mix", name, Fill(mix_oklab(a, b, factor)), 40, 18))
                                     .child(label(fmt::format("{}", factor), k_muted, 8)));
    }
    card_div = auto(std::move(card_div)).child(std::move(row));
  }
  return card_div;
}

// Holds no state and reads nothing from its context, so each render parses all the texts again and
// gives the same picture.
struct ColoursView {
  Div render(Window&, Context<ColoursView>&) {
    // `line` centres its children, so the alignment is set again to start both columns at the top
    // although their heights differ.
    return line(12)
        .align_items(AlignItems::FlexStart)
        .padding(DefiniteLength(px(12)))
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .background(Fill(k_page))
        .child(column(12).child(palette_card()).child(mixes_card()))
        .child(column(12).child(texts_card()).child(gradients_card()));
  }
};

}  // namespace

AnyView make_colours_view(App& app) {
  return AnyView(app.new_entity<ColoursView>([](Context<ColoursView>&) { return ColoursView{}; }));
}

}  // namespace fendrel_component::gallery

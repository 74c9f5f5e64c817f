// The "theme" view. Each of the 139 keys is one row: its name, then the
// token paint of "Default Light", of "Default Dark" and of a small theme
// whose background is a gradient, resolved over the light base. Gradients
// are drawn as gradients, so the fields that copy a gradient token show it
// and those that take only the flat colour show a solid swatch. Each row is
// named for assistive technology by its key.
#include "theme_view.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_component/theme/registry.h"
#include "fendrel_component/theme/theme_color.h"
#include "fendrel_component/theme/theme_set.h"

namespace fendrel_component::gallery {

namespace {

using namespace fendrel;
using namespace fendrel_component::theme;

constexpr Hsla k_theme_page = hsla(0.61f, 0.2f, 0.96f, 1);
constexpr Hsla k_theme_ink = hsla(0.61f, 0.25f, 0.18f, 1);
constexpr Hsla k_theme_edge = hsla(0.61f, 0.1f, 0.7f, 1);

// A theme that gives a gradient background and primary and leaves the rest
// to be derived.
constexpr std::string_view k_theme_gradient_set = R"json({"themes": [{
  "name": "Sunrise", "mode": "light",
  "colors": {
    "background": "linear-gradient(90deg, #fde68a, #fca5a5)",
    "primary.background": "linear-gradient(to right, blue-600, purple-600)"
  }
}]})json";

constexpr std::size_t k_theme_blocks = 3;
constexpr float k_theme_row = 11;
constexpr float k_theme_key_width = 176;
constexpr float k_theme_swatch = 30;

struct ThemeColumns {
  ThemeTokens light;
  ThemeTokens dark;
  ThemeTokens gradient;
};

ThemeColumns theme_columns() {
  ThemeColumns columns{};
  const schema::ThemeSet builtin = *schema::ThemeSet::from_json(default_theme_document());
  ThemeColor scratch{};
  columns.light = scratch.apply_config(builtin.themes.at(0), ThemeColor{});
  columns.dark = scratch.apply_config(builtin.themes.at(1), ThemeColor{});
  const schema::ThemeSet gradient = *schema::ThemeSet::from_json(k_theme_gradient_set);
  columns.gradient = scratch.apply_config(gradient.themes.at(0), *ThemeColor::light());
  return columns;
}

TextStyleRefinement theme_text(float size, bool mono) {
  TextStyleRefinement text;
  text.font_family = SharedString::from_static(mono ? "DejaVu Sans Mono" : "DejaVu Sans");
  text.font_size = AbsoluteLength(px(size));
  text.color = k_theme_ink;
  return text;
}

Div theme_fixed(float width, float height) {
  return div().size(Size<Length>{Length(px(width)), Length(px(height))}).flex_shrink(0.0f);
}

Div theme_swatch(const ThemeToken& token) {
  return theme_fixed(k_theme_swatch, k_theme_row - 2)
      .background(Fill(token.paint))
      .border_widths(AbsoluteLength(px(1)))
      .border_color(k_theme_edge);
}

Div theme_line() {
  return div().display(Display::Flex).align_items(AlignItems::Center).gap(DefiniteLength(px(3)));
}

Div theme_header() {
  Div header = theme_line().child(theme_fixed(k_theme_key_width, 12).text(theme_text(9, false)).child("key"));
  for (const char* title : {"light", "dark", "grad."})
    header = auto(std::move(header)).child(theme_fixed(k_theme_swatch, 12).text(theme_text(8, false)).child(title));
  return header;
}

struct ThemeView {
  std::shared_ptr<const ThemeColumns> columns = std::make_shared<ThemeColumns>(theme_columns());

  Div render(Window&, Context<ThemeView>&) {
    Div page = theme_line()
                   .align_items(AlignItems::FlexStart)
                   .gap(DefiniteLength(px(14)))
                   .padding(DefiniteLength(px(10)))
                   .size(Size<Length>{Length(relative(1)), Length(relative(1))})
                   .background(Fill(k_theme_page));
    const std::size_t per_block = (k_theme_color_fields + k_theme_blocks - 1) / k_theme_blocks;
    for (std::size_t block = 0; block < k_theme_blocks; ++block) {
      Div rows = div().display(Display::Flex).flex_direction(FlexDirection::Column).gap(DefiniteLength(px(1)));
      rows = auto(std::move(rows)).child(theme_header());
      for (std::size_t index = block * per_block; index < std::min(k_theme_color_fields, (block + 1) * per_block);
           ++index) {
        const std::string_view key = k_theme_color_keys[index].key;
        rows = auto(std::move(rows)).child(
            theme_line()
                .id(ElementId(SharedString(fmt::format("theme {}", key))))
                .role(A11yRole::Row)
                .aria_label(SharedString(key))
                .child(theme_fixed(k_theme_key_width, k_theme_row).text(theme_text(8, true)).child(SharedString(key)))
                .child(theme_swatch(columns->light.at(index)))
                .child(theme_swatch(columns->dark.at(index)))
                .child(theme_swatch(columns->gradient.at(index))));
      }
      page = auto(std::move(page)).child(std::move(rows));
    }
    return page;
  }
};

}  // namespace

AnyView make_theme_view(App& app) {
  return AnyView(app.new_entity<ThemeView>([](Context<ThemeView>&) { return ThemeView{}; }));
}

}  // namespace fendrel_component::gallery

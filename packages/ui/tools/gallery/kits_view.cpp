// The "kits" view: the active kit as its controls see it. Three columns:
// the sixteen entries of the type scale, each drawn in its own family, size,
// weight and line height; the eleven shadow levels on floating-surface
// cards; and the kit's named control colours as swatches. Everything is
// read from `theme::Active` at each render, so --theme and --dark show the
// four combinations of kit and mode.
#include "kit_gallery_views.h"

#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "tavrolith_components/kit/kit.h"
#include "tavrolith_components/theme/theme.h"

namespace tavrolith_ui::gallery {

namespace {

using namespace fendrel;
using tavrolith_components::kit::TextSpec;
using tavrolith_components::theme::Active;
using tavrolith_components::theme::Kit;
namespace kit_color = tavrolith_components::theme::color;

// Turns the active kit into a page of labelled samples. The render takes hold of the kit once and
// hands it by reference to three builders, one for each column, which return finished elements and
// keep nothing. They share the helpers for columns and labels, so text goes through the kit's own
// type specs and colours. Samples also carry an id, a role and a spoken label, which puts them in
// the accessibility tree.
constexpr const char* k_kits_level_names[] = {"",      "floating", "",          "raised",         "",
                                              "thumb", "track_off", "track_on", "", "standard_thumb",
                                              "pressed"};

// The width is fixed and shrinking is off, so in a narrow window the columns run past the edge
// instead of being squeezed; the height follows the content.
Div kits_column(float width) {
  return div()
      .display(Display::Flex)
      .flex_direction(FlexDirection::Column)
      .gap(DefiniteLength(px(4)))
      .size(Size<Length>{Length(px(width)), Length::automatic()})
      .flex_shrink(0.0f);
}

// The color argument is an index into kit.colors and is not range-checked, so callers pass the
// named kit_color constants. It is set after text_style so that the style cannot replace it.
Div kits_label(const Kit& kit, std::string text, const TextSpec& spec, std::size_t color) {
  Div label = tavrolith_components::kit::text_style(div(), kit, spec);
  label.style().text.color = kit.colors[color];
  return std::move(label).child(SharedString(std::move(text)));
}

Div kits_heading(const Kit& kit, const char* text) {
  return kits_label(kit, text, kit.large_text(), kit_color::text_primary);
}

// Mono wins over display when both are set. At index 3, a plain text spec of size 10, weight 400
// and line height 12 gives "3 text 10/400/12 Ag".
std::string kits_spec_text(std::size_t index, const TextSpec& spec) {
  const char* family = spec.mono ? "mono" : spec.display ? "display" : "text";
  return fmt::format("{} {} {}/{}/{} Ag", index, family, spec.size, spec.weight, spec.line_height);
}

Div kits_type_scale(const Kit& kit) {
  Div column = kits_column(350).child(kits_heading(kit, "Type scale"));
  // Each entry's description is its own sample, drawn in the spec it describes; the same string is
  // the spoken label, so the two cannot drift apart.
  for (std::size_t index = 0; index < Kit::k_type_entries; ++index) {
    const TextSpec& spec = kit.type_scale[index];
    column = auto(std::move(column))
                 .child(kits_label(kit, kits_spec_text(index, spec), spec, kit_color::text_primary)
                            .id(ElementId(SharedString(fmt::format("type {}", index))))
                            .role(A11yRole::Label)
                            .aria_label(SharedString(kits_spec_text(index, spec))));
  }
  return column;
}

Div kits_shadow_levels(const Kit& kit) {
  // Inside the 390 wide column, 370 is left after the padding. Three cards take 3 * 108 + 2 * 18 =
  // 360 and a fourth would not fit, so eleven levels wrap into rows of 3, 3, 3 and 2.
  Div grid = div()
                 .display(Display::Flex)
                 .flex_wrap(FlexWrap::Wrap)
                 .gap(DefiniteLength(px(18)))
                 .padding(DefiniteLength(px(10)));
  // The level indexes both the elevation table and k_kits_level_names, so a level added to the kit
  // needs an entry in the names as well, empty if it has no name.
  for (std::size_t level = 0; level < tavrolith_components::kit::Elevation::k_levels; ++level) {
    // An empty name leaves the number alone: level 1 reads "1 floating", level 2 just "2".
    const std::string name = k_kits_level_names[level][0] ? fmt::format("{} {}", level, k_kits_level_names[level])
                                                           : fmt::format("{}", level);
    Div card = div()
                   .size(Size<Length>{Length(px(108)), Length(px(56))})
                   .corner_radii(AbsoluteLength(px(10)))
                   .background(Fill(kit.colors[kit_color::floating_surface]))
                   .padding(DefiniteLength(px(6)))
                   .child(kits_label(kit, name, kit.small_text(), kit_color::text_secondary));
    // The result replaces the card's whole style, so the call starts from the style set above;
    // starting from a blank one would lose the size, corners and background.
    card.style() = tavrolith_components::kit::elevate(card.style(), kit.elevation.levels[level]);
    grid = auto(std::move(grid)).child(std::move(card)
                                           .id(ElementId(SharedString(fmt::format("level {}", level))))
                                           .role(A11yRole::Image)
                                           .aria_label(SharedString(fmt::format("shadow level {}", name))));
  }
  return kits_column(390).child(kits_heading(kit, "Shadow levels")).child(std::move(grid));
}

Div kits_colors(const Kit& kit) {
  // The later gap call replaces the 4 pixels that kits_column sets, which packs the long list of
  // colours tightly.
  Div column = kits_column(240).gap(DefiniteLength(px(1))).child(kits_heading(kit, "Control colours"));
  for (std::size_t index = 0; index < Kit::k_colors; ++index) {
    // Indices without a name are skipped but still counted, so the number in a label is the real
    // index into kit.colors and may jump.
    const std::optional<std::string_view> name = tavrolith_components::theme::color_name(index);
    if (!name)
      continue;
    // The id is built from the colour's name, so names have to differ for the ids to stay
    // distinct. The swatch's border marks it out even when its colour is close to the page's.
    column = auto(std::move(column))
                 .child(div()
                            .id(ElementId(SharedString(fmt::format("colour {}", *name))))
                            .role(A11yRole::Image)
                            .aria_label(SharedString(*name))
                            .display(Display::Flex)
                            .align_items(AlignItems::Center)
                            .gap(DefiniteLength(px(6)))
                            .child(div()
                                       .size(Size<Length>{Length(px(22)), Length(px(11))})
                                       .flex_shrink(0.0f)
                                       .corner_radii(AbsoluteLength(px(3)))
                                       .border_widths(AbsoluteLength(px(1)))
                                       .border_color(kit.colors[kit_color::text_disabled])
                                       .background(Fill(kit.colors[index])))
                            .child(kits_label(kit, fmt::format("{} {}", index, *name),
                                              TextSpec{10, 400, 12, false, false}, kit_color::text_secondary)));
  }
  return column;
}

struct KitsView {
  Div render(Window&, Context<KitsView>& cx) {
    // Held for the length of the render, released afterwards.
    const std::shared_ptr<const Kit> kit = cx.app().global<Active>().kit;
    const bool light = cx.app().global<Active>().light;
    // The kit's colour is laid over white in light mode and black in dark mode, so a partly
    // transparent entry still gives the page a definite colour.
    const Hsla page = tavrolith_components::kit::over(kit->colors[17], light ? Hsla::white() : Hsla::black());
    return div()
        .display(Display::Flex)
        .gap(DefiniteLength(px(20)))
        .padding(DefiniteLength(px(16)))
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .background(Fill(page))
        .child(kits_type_scale(*kit))
        .child(kits_shadow_levels(*kit))
        .child(kits_colors(*kit));
  }
};

}  // namespace

AnyView make_kits_view(App& app) {
  return AnyView(app.new_entity<KitsView>([](Context<KitsView>&) { return KitsView{}; }));
}

}  // namespace tavrolith_ui::gallery

// The "assets" view: every picture of the asset table by its path (its two
// fonts are not pictures), the icons drawn as the interface draws them (in
// the text colour, 24 pixels), the mascots and brand images as pictures.
// Each cell is named for assistive technology by its path.
#include "kit_gallery_views.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/img.h"
#include "fendrel/elements/svg.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "tavrolith_components/theme/theme.h"
#include "tavrolith_ui/assets/assets.h"

namespace tavrolith_ui::gallery {

namespace {

using namespace fendrel;
namespace kit_color = tavrolith_components::theme::color;

Div assets_cell(const tavrolith_components::theme::Kit& kit, std::string_view path) {
  // Takes what lies between the first slash and the last dot: for "icons/search.svg" these are at
  // 5 and 12, so 6 characters from position 6 give "search". A deeper folder stays in the label.
  // Without a slash, npos + 1 wraps to 0 and the name starts at the beginning.
  const std::string_view stem = path.substr(path.find('/') + 1, path.rfind('.') - path.find('/') - 1);
  // The folder alone decides between picture and icon. Fonts would count as pictures here, which
  // is why render leaves them out before calling this.
  const bool picture = !path.starts_with("icons/");
  const float side = picture ? 48 : 24;
  // The path serves as the element's id, so each path may appear once in the grid. With no
  // shrinking, the cells keep their fixed size and wrap to a new row instead of being squeezed.
  Div cell = div()
                 .id(ElementId(SharedString(path)))
                 .role(A11yRole::Image)
                 .aria_label(SharedString(path))
                 .display(Display::Flex)
                 .flex_direction(FlexDirection::Column)
                 .align_items(AlignItems::Center)
                 .gap(DefiniteLength(px(3)))
                 .size(Size<Length>{Length(px(picture ? 84 : 72)), Length(px(picture ? 74 : 48))})
                 .flex_shrink(0.0f);
  // auto(std::move(cell)) makes a separate temporary for the chain to work on, so the result is
  // not assigned to the same object it was moved from. The loop in render does the same.
  if (picture)
    cell = auto(std::move(cell)).child(img(std::string(path)).size(Size<Length>{Length(px(side)), Length(px(side))}));
  else
    cell = auto(std::move(cell))
               .child(svg()
                          .with_path(SharedString(path))
                          .text_color(kit.colors[kit_color::text_primary])
                          .size(Size<Length>{Length(px(side)), Length(px(side))}));
  Div label = tavrolith_components::kit::text_style(div(), kit, tavrolith_components::kit::TextSpec{8, 400, 10});
  // Set after text_style has filled in the label's style, so that this colour is the one that
  // stays.
  label.style().text.color = kit.colors[kit_color::text_secondary];
  return std::move(cell).child(std::move(label).truncate().child(SharedString(stem)));
}

struct AssetsView {
  Div render(Window&, Context<AssetsView>& cx) {
    // Holds a shared pointer of its own, so the kit stays alive for the whole render even if the
    // global is given another one.
    const std::shared_ptr<const tavrolith_components::theme::Kit> kit =
        cx.app().global<tavrolith_components::theme::Active>().kit;
    // Picks what the grid's colour is laid over: white for a light theme, black for a dark one.
    const bool light = cx.app().global<tavrolith_components::theme::Active>().light;
    Div grid = div()
                   .display(Display::Flex)
                   .flex_wrap(FlexWrap::Wrap)
                   .gap(DefiniteLength(px(2)))
                   .padding(DefiniteLength(px(10)))
                   .size(Size<Length>{Length(relative(1)), Length(relative(1))})
                   .background(Fill(tavrolith_components::kit::over(kit->colors[17],
                                                                    light ? Hsla::white() : Hsla::black())));
    // The cells follow the order of the asset table, so a new picture there appears without a
    // change here.
    for (const assets::AssetEntry& entry : assets::asset_table())
      if (!entry.path.starts_with("fonts/"))
        grid = auto(std::move(grid)).child(assets_cell(*kit, entry.path));
    return grid;
  }
};

}  // namespace

// The view has no fields; render reads the active theme and the asset table anew on each call.
AnyView make_assets_view(App& app) {
  return AnyView(app.new_entity<AssetsView>([](Context<AssetsView>&) { return AssetsView{}; }));
}

}  // namespace tavrolith_ui::gallery

// The "loaders" view: the eight loader kinds at 12, 20 and 24 pixels, one
// row per kind, each labelled with its kind, pattern and size, in their
// default colours on the applied palette's centre.
#include "kit_gallery_views.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "tavrolith_components/kit/kit.h"
#include "tavrolith_ui/loader/loader.h"
#include "tavrolith_ui/theme/palette.h"

namespace tavrolith_ui::gallery {

namespace {

using namespace fendrel;

// Indexed by the loader's kind number, so the strings must stay in the order of the kinds. The
// array takes its size from `loader::k_kinds`: one string too many fails to compile, but one too
// few still compiles and leaves a null pointer at the end, which `loaders_cell` would hand to the
// formatter.
constexpr std::array<const char*, loader::k_kinds> k_loader_patterns = {
    "twinkle",     "pulsing ring", "diamond ripples", "swinging arcs",
    "border comet", "cross and sweep", "radar sweep", "figure-eight snake"};
constexpr std::array<float, 3> k_loader_sizes = {12, 20, 24};

TextStyleRefinement loaders_text(Hsla color) {
  TextStyleRefinement text;
  text.font_family = SharedString::from_static("DejaVu Sans");
  text.font_size = AbsoluteLength(px(11));
  text.color = color;
  return text;
}

// `kind` indexes the pattern table unchecked, so it must be below `loader::k_kinds`. Kind and size
// together make the element id, which keeps cells of the same kind apart. The fixed 200 by 28 box
// that may not shrink lines the columns up from row to row and leaves room for the 24 pixel
// loader.
Div loaders_cell(std::uint8_t kind, float size, const theme::Palette& p) {
  const std::string label = fmt::format("{} {} {}", kind, k_loader_patterns[kind], size);
  return div()
      .id(ElementId(SharedString(fmt::format("loader {} {}", kind, size))))
      .role(A11yRole::Image)
      .aria_label(SharedString(label))
      .display(Display::Flex)
      .align_items(AlignItems::Center)
      .gap(DefiniteLength(px(8)))
      .size(Size<Length>{Length(px(200)), Length(px(28))})
      .flex_shrink(0.0f)
      .child(loader::Loader{std::nullopt, Pixels(size), kind})
      .child(div().text(loaders_text(p.muted)).child(SharedString(label)));
}

struct LoadersView {
  Div render(Window&, Context<LoadersView>& cx) {
    const theme::Palette& p = cx.app().global<theme::Palette>();
    const Hsla base = p.dark ? Hsla::black() : Hsla::white();
    // The outer colour goes over solid black or white first, and the centre colour over that
    // result, so a translucent palette still yields a solid page.
    const Hsla page = tavrolith_components::kit::over(p.center, tavrolith_components::kit::over(p.outer, base));
    Div rows = div()
                   .display(Display::Flex)
                   .flex_direction(FlexDirection::Column)
                   .gap(DefiniteLength(px(6)))
                   .padding(DefiniteLength(px(16)))
                   .size(Size<Length>{Length(relative(1)), Length(relative(1))})
                   .background(Fill(page));
    for (std::uint8_t kind = 0; kind < loader::k_kinds; ++kind) {
      Div row = div().display(Display::Flex).gap(DefiniteLength(px(12)));
      for (const float size : k_loader_sizes)
        row = auto(std::move(row)).child(loaders_cell(kind, size, p));
      // `auto(...)` makes a temporary from the moved value to chain on, and the assignment refills
      // the moved-from variable before the next pass uses it.
      rows = auto(std::move(rows)).child(std::move(row));
    }
    return rows;
  }
};

}  // namespace

AnyView make_loaders_view(App& app) {
  return AnyView(app.new_entity<LoadersView>([](Context<LoadersView>&) { return LoadersView{}; }));
}

}  // namespace tavrolith_ui::gallery

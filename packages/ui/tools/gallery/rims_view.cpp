// The "rims" view: a main panel whose outline opens for three rows joined
// from its sidebar (the last scrolled half out of the sidebar's clip),
// cards with box rims, and the five rim-style samples. "g" starts the
// glint, which sweeps once and stops.
#include "kit_gallery_views.h"

#include <optional>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/focus.h"
#include "fendrel/window/window.h"
#include "tavrolith_ui/components/join.h"
#include "tavrolith_ui/components/rim.h"
#include "tavrolith_ui/theme/palette.h"

namespace tavrolith_ui::gallery {

namespace {

using namespace fendrel;
namespace ui = tavrolith_ui::components;

// Coordinates are relative to the nearest positioned ancestor, so a box placed inside another
// counts from that box's corner, not the window's.
Div rims_abs(float left, float top, float width, float height) {
  Div d = div();
  d.style().position = Position::Absolute;
  d.style().inset.left = Length(px(left));
  d.style().inset.top = Length(px(top));
  d.style().size = SizeRefinement<Length>{Length(px(width)), Length(px(height))};
  return d;
}

// A sidebar row joined to the panel on its right.
Div rims_joined_row(float top, const theme::Palette& p, const App& app) {
  // Left 8 plus width 152 ends at 160, which is both the sidebar's width and the panel's left
  // edge, so row and panel touch without a gap. The right corners stay square for the same reason,
  // and the fill is the panel's own colour. Change one of these numbers and the others must
  // follow.
  Div row = rims_abs(8, top, 152, 30);
  row.style().background = Fill(p.center);
  row.style().corner_radii.top_left = AbsoluteLength(px(10));
  row.style().corner_radii.bottom_left = AbsoluteLength(px(10));
  auto join = ui::panel_join(1, app);
  join.style().size = SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
  return std::move(row).child(std::move(join));
}

struct RimsView {
  // Empty until the first render, since the view is created without a window to focus.
  std::optional<FocusHandle> focus;

  Div render(Window& window, Context<RimsView>& cx) {
    App& app = cx.app();
    // Runs once, so later renders don't pull the focus back. Without focus on the root element,
    // its key handler would not get the "g" key.
    if (!focus) {
      focus.emplace(app.focus_handles());
      window.focus(*focus);
    }
    const theme::Palette& p = app.global<theme::Palette>();

    // The sidebar clips its rows at y 180: the third row is half out.
    Div sidebar = rims_abs(0, 0, 160, 180);
    sidebar.style().overflow.x = Overflow::Hidden;
    sidebar.style().overflow.y = Overflow::Hidden;
    sidebar = auto(std::move(sidebar))
                  .child(rims_joined_row(40, p, app))
                  .child(rims_joined_row(100, p, app))
                  .child(rims_joined_row(165, p, app));
    // Only the right corners are rounded; the left side is where the sidebar rows run into the
    // panel. It spans x 160 to 460 inside the 480 wide `main`.
    Div panel = rims_abs(160, 12, 300, 240);
    panel.style().background = Fill(p.center);
    panel.style().corner_radii.top_left = AbsoluteLength(px(12));
    panel.style().corner_radii.top_right = AbsoluteLength(px(12));
    panel = auto(std::move(panel)).child(ui::panel_notches(app));
    Div main = rims_abs(0, 0, 480, 260).child(std::move(sidebar)).child(std::move(panel));

    Div cards = rims_abs(490, 12, 260, 240);
    for (int i = 0; i < 3; ++i) {
      // Cards start 80 apart and are 64 high, which leaves gaps of 16. The third runs from 160 to
      // 224, inside the 240 high column.
      Div card = rims_abs(0, static_cast<float>(i) * 80, 240, 64);
      card.style().background = Fill(p.card);
      card.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(10)));
      cards.push_child(into_any_element(std::move(card).child(ui::box_rim(app, 10))));
    }
    Div samples = rims_abs(12, 272, 740, 90);
    const theme::RimStyle styles[] = {theme::RimStyle::Soft, theme::RimStyle::Hairline, theme::RimStyle::Etched,
                                      theme::RimStyle::Sheen, theme::RimStyle::Glow};
    // The bound must match the length of `styles`. Tiles start 148 apart and are 136 wide, leaving
    // gaps of 12; the fifth runs from 592 to 728, inside the 740 wide strip.
    for (int i = 0; i < 5; ++i) {
      Div tile = ui::rim_sample(styles[i], app, 10);
      tile.style().position = Position::Absolute;
      tile.style().inset.left = Length(px(static_cast<float>(i) * 148));
      tile.style().size = SizeRefinement<Length>{Length(px(136)), Length(px(84))};
      samples.push_child(into_any_element(std::move(tile)));
    }
    return div()
        .track_focus(*focus)
        .on_key_down([](const KeyDownEvent& event, Window& window, App& app) {
          if (event.keystroke.key != "g")
            return;
          // The glint's start time is a global, so it must be set before the refresh for the next
          // frame to find it.
          app.set_global(ui::Glint{app.background_executor().now()});
          std::fputs("rims glint\n", stdout);
          // Flushed at once, so that a program reading the output through a pipe sees the line
          // when the key is pressed and not when the buffer fills.
          std::fflush(stdout);
          window.refresh();
        })
        .position(Position::Relative)
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .background(Fill(p.outer.with_alpha(1)))
        .padding(DefiniteLength(px(16)))
        .child(div()
                   .position(Position::Relative)
                   .size(Size<Length>{Length(relative(1)), Length(relative(1))})
                   .child(std::move(main))
                   .child(std::move(cards))
                   .child(std::move(samples)));
  }
};

}  // namespace

AnyView make_rims_view(App& app) {
  return AnyView(app.new_entity<RimsView>([](Context<RimsView>&) { return RimsView{}; }));
}

}  // namespace tavrolith_ui::gallery

// The "edges" view: a 40-row menu in a scrolling frame whose ends fade
// while rows lie hidden past them, over the wallpaper that --wallpaper
// installs as the glass picture. Up and Down move the selection and scroll
// the selected row clear of the fades; each move is printed.
#include "kit_gallery_views.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "fendrel/app/app.h"
#include "fendrel/elements/canvas.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/focus.h"
#include "fendrel/window/window.h"
#include "tavrolith_components/scroll_bar/scroll_bar.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/soft/glass.h"
#include "tavrolith_ui/theme/palette.h"

namespace tavrolith_ui::gallery {

namespace {

using namespace fendrel;
namespace ui = tavrolith_ui::components;

// Draws a scrolling menu and lets the arrow keys drive it. Each render rebuilds the whole element
// tree from the selected index and the scroll handle, which are the state that lasts between
// frames. A key press changes the index, scrolls its row into view, prints it and asks for a new
// render. The wallpaper is looked up while painting, so the view itself holds no picture.
constexpr std::size_t k_edge_rows = 40;
// Not applied to the rows here, only passed to menu_reveal_row, so it has to agree with the height
// that menu_item gives a row.
constexpr float k_edge_row_height = 34;
constexpr float k_edge_inset = 6;

struct EdgeWallpaper {
  void operator()(Bounds<Pixels> bounds, NoState&, Window& window, App& app) const {
    if (app.has_global<soft::GlassImage>())
      soft::paint_glass_picture(bounds, app.global<soft::GlassImage>().image, window);
  }
};

void edge_prepaint_nothing(Bounds<Pixels>, Window&, App&) {}

struct EdgesView {
  // One handle shared by the list, its fades and menu_reveal_row; as a member it keeps the scroll
  // position across renders.
  ScrollHandle scroll;
  std::size_t selected = 0;
  std::optional<FocusHandle> focus;

  Div render(Window& window, Context<EdgesView>& cx) {
    App& app = cx.app();
    // The handle needs the app and the window, so it is made on the first render; later renders do
    // not take the focus again.
    if (!focus) {
      focus.emplace(app.focus_handles());
      window.focus(*focus);
    }
    const theme::Palette& p = app.global<theme::Palette>();
    // The key handler holds the view weakly, so it does not keep the view alive, and a key that
    // comes after the view is gone does nothing.
    const WeakEntity<EdgesView> weak = cx.weak_entity();

    Div rows = div().display(Display::Flex).flex_direction(FlexDirection::Column);
    rows.style().padding.top = DefiniteLength(px(k_edge_inset));
    rows.style().padding.bottom = DefiniteLength(px(k_edge_inset));
    for (std::size_t i = 0; i < k_edge_rows; ++i)
      rows = auto(std::move(rows)).child(ui::menu_item(std::pair<const char*, std::size_t>("edge row", i),
                                                       fmt::format("Row {}", i + 1),
                                                       std::nullopt, i == selected, app));
    Div list = div().id("edges menu").overflow_y_scroll().track_scroll(scroll);
    list.style().size = SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
    Div menu = div().position(Position::Relative).size(Size<Length>{Length(px(280)), Length(px(320))});
    menu.style().corner_radii = CornersRefinement<AbsoluteLength>::all(AbsoluteLength(px(10)));
    menu.style().background = Fill(p.raised);
    menu.style().overflow = PointRefinement<Overflow>{Overflow::Hidden, Overflow::Hidden};
    menu = auto(std::move(menu))
               .id("edges frame")
               .role(A11yRole::Menu)
               .aria_label(SharedString("edges menu"))
               .child(std::move(list).child(std::move(rows)));
    for (AnyElement& edge : tavrolith_components::scroll_bar::soft_edges(scroll, p.raised, px(10)))
      menu.push_child(std::move(edge));

    // Absolute with zero insets, the canvas covers the whole root, padding included; it is added
    // before the menu so that it lies beneath.
    auto wallpaper = canvas(&edge_prepaint_nothing, EdgeWallpaper{});
    wallpaper.style().position = Position::Absolute;
    wallpaper.style().inset = EdgesRefinement<Length>::all(Length(px(0)));
    return div()
        .track_focus(*focus)
        .on_key_down([weak](const KeyDownEvent& event, Window&, App& app) {
          const std::string& key = event.keystroke.key;
          if (key != "up" && key != "down")
            return;
          std::optional<Entity<EdgesView>> view = weak.upgrade();
          if (view)
            app.update_entity(*view, [&](EdgesView& v, Context<EdgesView>& cx) {
              // The selection stops at both ends: at 39, 39 + 1 < 40 fails, and at 0 the check
              // below keeps the unsigned index from wrapping.
              if (key == "down" && v.selected + 1 < k_edge_rows)
                ++v.selected;
              if (key == "up" && v.selected > 0)
                --v.selected;
              // Needs the index already updated. Index 10 starts at 6 + 10 * 34 = 346, below the
              // 320 high frame, so from the top the list has to scroll.
              ui::menu_reveal_row(v.scroll, v.selected, k_edge_row_height, k_edge_inset);
              std::fputs(fmt::format("edges selected {}\n", v.selected + 1).c_str(), stdout);
              // Output to a pipe is buffered, so without the flush a reading program would see the
              // line late.
              std::fflush(stdout);
              cx.notify();
            });
        })
        .position(Position::Relative)
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .background(Fill(p.outer.with_alpha(1)))
        .padding(DefiniteLength(px(24)))
        .child(std::move(wallpaper))
        .child(std::move(menu));
  }
};

}  // namespace

AnyView make_edges_view(App& app) {
  return AnyView(app.new_entity<EdgesView>([](Context<EdgesView>&) { return EdgesView{}; }));
}

}  // namespace tavrolith_ui::gallery

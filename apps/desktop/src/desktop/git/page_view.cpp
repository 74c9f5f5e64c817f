// The source-control page as drawn each frame: the sidebar, the canvas
// panel and the divider between them, with the page's own keys (Up and
// Down move through the list shown) and the drag of both column dividers.
#include <utility>

#include "desktop/git/git.h"
#include "desktop/git/sidebar/kit.h"
#include "desktop/shell/view_parts.h"
#include "fendrel/window/window.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/components/rim.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::git {

namespace {

using fendrel::AbsoluteLength;
using fendrel::Div;
using fendrel::ElementId;
using fendrel::Length;
using fendrel::px;
using fendrel::relative;
using fendrel::SharedString;
using tavrolith_ui::theme::Palette;

}  // namespace

// The tree is built afresh from the page's state on each call, and its children go in from left to
// right: the sidebar when open, the canvas panel, then the divider. `root` is moved through each
// builder call and assigned back, so it must not be read between the move and the assignment.
fendrel::Stateful<fendrel::Div> Git::render(fendrel::Window& window, Cx& cx) {
  fendrel::App& app = cx.app();
  const Palette base = sidebar::palette_of(app);

  Div root = fendrel::div();
  {
    fendrel::StyleRefinement& s = root.style();
    s.position = fendrel::Position::Relative;
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Row;
    s.size = fendrel::SizeRefinement<Length>{Length(relative(1)), Length(relative(1))};
    s.min_size.width = Length(px(0));
    s.overflow.x = fendrel::Overflow::Hidden;
    s.overflow.y = fendrel::Overflow::Hidden;
  }
  // The page takes the focus itself (its keys move through the list it
  // shows), so a reader names it.
  root = auto(std::move(root))
             .track_focus(focus)
             .role(fendrel::A11yRole::Group)
             .aria_label(SharedString::from_static("Source control"))
             .on_key_down([weak = cx.weak_entity()](const fendrel::KeyDownEvent& event, fendrel::Window& window,
                                                    fendrel::App& app) {
               const fendrel::Keystroke& key = event.keystroke;
               // Arrows with a modifier return here without being consumed, so they stay free for
               // other handlers.
               if ((key.key != "up" && key.key != "down") || key.modifiers.modified())
                 return;
               // The handler holds a weak handle, so the drawn element does not keep the page's
               // entity alive; after the entity is gone the key does nothing.
               std::optional<fendrel::Entity<Git>> self = weak.upgrade();
               if (!self)
                 return;
               // Only the page itself: an input inside it keeps its keys.
               if (window.focused() != self->read(app).focus.id())
                 return;
               // The flag is true for down and false for up, so one call serves both directions.
               self->update(app, [&](Git& git, Cx& cx) { git.move_selection(key.key == "down", window, cx); });
               // Reached only when the page acted on the key. The early returns above leave the
               // event to propagate.
               app.set_propagate_event(false);
             })
             .on_drag_move<Divider>(cx.listener<fendrel::DragMoveEvent<Divider>>(
                 [](Git& git, const fendrel::DragMoveEvent<Divider>& event, fendrel::Window&, Cx& cx) {
                   // The drag is matched by its payload type, `Divider`, which is also the type
                   // given to `column_divider` below; changing one without the other would cut the
                   // divider off from this handler.
                   git.drag_divider(event, cx);
                 }));

  if (sidebar_open) {
    const fendrel::Size<fendrel::Pixels> viewport = window.viewport_size();
    root = auto(std::move(root)).child(sidebar(cx, viewport.width.value(), viewport.height.value()));
  }

  Div panel = fendrel::div();
  {
    fendrel::StyleRefinement& s = panel.style();
    // Growing from a zero basis gives the panel whatever width its neighbour leaves: beside a 300
    // px sidebar in a 1200 px row it takes 900 px, and with the sidebar closed all 1200.
    s.flex_grow = 1.0f;
    s.flex_shrink = 1.0f;
    s.flex_basis = Length(px(0));
    // A zero minimum lets the panel become narrower than its content, which the hidden overflow
    // then clips.
    s.min_size.width = Length(px(0));
    s.size.height = Length(relative(1));
    s.display = fendrel::Display::Flex;
    s.flex_direction = fendrel::FlexDirection::Column;
    s.background = fendrel::Fill(base.center);
    s.corner_radii.top_left = AbsoluteLength(px(12));
    s.corner_radii.top_right = AbsoluteLength(px(12));
    s.border_widths = fendrel::EdgesRefinement<AbsoluteLength>::all(AbsoluteLength(px(2)));
    s.overflow.x = fendrel::Overflow::Hidden;
    s.overflow.y = fendrel::Overflow::Hidden;
  }
  panel = auto(std::move(panel)).child(canvas(window, cx)).child(tavrolith_ui::components::panel_notches(app));
  root = auto(std::move(root)).child(std::move(panel).id(ElementId(SharedString::from_static("workspace-canvas"))));

  // Tested with the same flag as the sidebar above, so there is no divider without a column to
  // resize.
  if (sidebar_open)
    root = auto(std::move(root))
               .child(tavrolith_ui::components::column_divider<Divider>("git-sidebar-divider", sidebar_width, app));
  return std::move(root).id(ElementId(SharedString::from_static("git-page")));
}

}  // namespace desktop::git

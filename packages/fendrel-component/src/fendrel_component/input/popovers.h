// What a code editor's language-server popovers share: the frame the two
// menus draw in, the markdown view of documentation, hover and diagnostic
// text, the window listeners through which a press or a move away from the
// hover dismisses it, and the callbacks through which a menu closes itself.
#pragma once

#include <optional>
#include <utility>

#include "fendrel/app/app.h"
#include "fendrel/app/context.h"
#include "fendrel/elements/div.h"
#include "fendrel/entity/entity.h"
#include "fendrel/geometry/bounds.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/window/element_id.h"
#include "fendrel/window/window.h"
#include "fendrel_base/input/base/state.h"
#include "fendrel_component/list/list.h"
#include "fendrel_component/text/compat.h"
#include "fendrel_component/text/style.h"

namespace fendrel_component::input::popovers {

using fendrel_base::input::EditorMode;
using fendrel_base::input::InputBaseState;
using EditorState = InputBaseState<EditorMode>;

// The menus' floating frame with id `id`: kept at its own size in a flex
// row, opaque to the pointer, in the popover look with the medium shadow
// (the skin's shadow while a popup skin is installed), 0.75 rem text and
// 0.375 rem padding. The caller places and sizes it and adds the content.
fendrel::Stateful<fendrel::Div> editor_popover(fendrel::ElementId id, const fendrel::App& app);

// The style of the popovers' markdown: paragraphs 0.5 apart, headings no
// larger than the base size (levels 1 to 3 at it, 4 at 0.9, the rest at
// 0.8), and code blocks without background or padding in 11 px text.
text::style::TextViewStyle markdown_style(const fendrel::App& app);

// `text` as selectable markdown under `id`, in `markdown_style`, its text
// in `text_color` when given (the theme's foreground otherwise).
text::compat::TextView render_markdown(fendrel::SharedString id, fendrel::SharedString text, fendrel::Window& window,
                                       const fendrel::App& app,
                                       std::optional<fendrel::Hsla> text_color = std::nullopt);

// Drops the editor's hover: the ctrl-hover definition link, the hover and
// its pending request (cancelled). Notifies only when a hover or a link
// was showing, so that a dismissal over nothing draws nothing again.
void dismiss_hover(EditorState& editor, fendrel::Context<EditorState>& cx);

// For this frame, a press outside `press_region` and a move outside
// `move_region` dismiss the hover of `editor`. Both regions include their
// left and top edges and exclude their right and bottom ones. The events
// go on to everything else either way.
void register_hover_dismissal(fendrel::Window& window, const fendrel::Entity<EditorState>& editor,
                              fendrel::Bounds<fendrel::Pixels> press_region,
                              fendrel::Bounds<fendrel::Pixels> move_region);

// A menu's reaction to its list: a confirmed row closes the menu (its
// `hide(Context<Menu>&)`), and every event draws it again, so that what
// follows the selection shows. Selecting and cancelling leave it open.
template <class Menu, class D>
fendrel::Subscription subscribe_to_list_events(const fendrel::Context<Menu>& cx,
                                               const fendrel::Entity<list::list::ListState<D>>& list) {
  using list::list::ListEvent;
  return cx.template subscribe<ListEvent>(
      list, [](Menu& menu, fendrel::Entity<list::list::ListState<D>>, const ListEvent& event,
               fendrel::Context<Menu>& mcx) {
        if (event.kind == ListEvent::Kind::Confirm)
          menu.hide(mcx);
        mcx.notify();
      });
}

// `container` with a press outside it closing the menu of `cx`.
template <class Menu, class E>
E hide_on_outside_press(E container, const fendrel::Context<Menu>& cx) {
  return E(std::move(container).on_mouse_down_out(cx.template listener<fendrel::MouseDownEvent>(
      [](Menu& menu, const fendrel::MouseDownEvent&, fendrel::Window&, fendrel::Context<Menu>& mcx) {
        menu.hide(mcx);
      })));
}

}  // namespace fendrel_component::input::popovers

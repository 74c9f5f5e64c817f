// The hover card's render over the base hover card, with the popover's card
// panel around its content.
#include "fendrel_component/hover_card/hover_card.h"

#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_component/popover/popover.h"

namespace fendrel_component::hover_card {

using namespace fendrel;
using fendrel_base::hover_card::HoverCardState;

HoverCard&& HoverCard::trigger(button::Button trigger) && {
  // A `std::function` needs a copyable callable, so the button sits behind a shared pointer and
  // copies of the callable share it. The call moves the button out, so it can deliver the trigger
  // only once; `render` calls it once.
  m_trigger.emplace([button = std::make_shared<button::Button>(std::move(trigger))](Window&, App&) {
    return into_any_element(std::move(*button));
  });
  return std::move(*this);
}

AnyElement HoverCard::render(Window& window, App& app) && {
  if (!m_trigger)
    return into_any_element(div().id("empty"));
  AnyElement trigger = (*m_trigger)(window, app);
  fendrel_base::hover_card::HoverCard base = fendrel_base::hover_card::HoverCard(m_id);
  // `auto(std::move(base))` makes a temporary for the chained setters to work on, so the
  // assignment never moves `base` into itself. The later steps repeat the pattern.
  base = auto(std::move(base))
             .trigger(std::move(trigger))
             .open_delay(m_open_delay)
             .close_delay(m_close_delay)
             .anchor(popover::anchor_corner(m_placement))
             .open_on_click(false);
  // Shared for the same reason as the trigger's button: copies of the content builder must reach
  // one list, since the elements are moved out of it.
  auto children = std::make_shared<std::vector<AnyElement>>(std::move(m_children));
  base = auto(std::move(base))
             .content([children, style = std::move(m_style), content = m_content, surface = m_surface,
                       placement = m_placement](HoverCardState& state, Window& window, Context<HoverCardState>& cx) {
               Stateful<Div> panel = popover::render_popover_content(placement, surface, window, cx.app());
               // Clipping is set before the caller's style is refined in below, so that style can
               // still replace it.
               panel.style().overflow.x = Overflow::Hidden;
               panel.style().overflow.y = Overflow::Hidden;
               // The built content comes first and the pushed children follow it in the order they
               // were added.
               if (content)
                 panel.push_child((*content)(state, window, cx));
               for (AnyElement& child : *children)
                 panel.push_child(std::move(child));
               // Should the builder run again, it finds an empty list instead of moved-from
               // elements.
               children->clear();
               panel.style().refine(style);
               // The base card in hover mode listens to the pointer only; a
               // release outside the open card closes it at once here, so a
               // press and release on the trigger closes it too.
               std::move(panel).on_mouse_up_out(
                   MouseButton::Left,
                   Window::listener_for<MouseUpEvent>(
                       cx.entity(), [](HoverCardState& card, const MouseUpEvent&, Window& w,
                                       Context<HoverCardState>& card_cx) {
                         // Timers are cancelled before closing, so that no pending delay acts on
                         // the card afterwards.
                         card.cancel_timers();
                         card.set_open(false, w, card_cx);
                       }));
               return panel;
             });
  // The lambda shares ownership of the callback, which therefore outlives this card, consumed by
  // its render.
  if (m_on_open_change)
    base = auto(std::move(base)).on_open_change(
        [callback = m_on_open_change](const bool& open, Window& window, App& app) { (*callback)(open, window, app); });
  return into_any_element(std::move(base).render(window, app));
}

}  // namespace fendrel_component::hover_card

// Quoting selected transcript text into the draft: the offer made when the
// mouse is released over a selection, and the quote it inserts.
#include <string>
#include <utility>

#include "base/text.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/changes/changes.h"
#include "fendrel/elements/anchored.h"
#include "fendrel/elements/div.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text_selection/text_selection.h"
#include "fendrel_component/button/button.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/soft/soft.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai {

// Offers to quote selected transcript text and, on a click, inserts it into the selected thread's
// draft. offer_quote stores the text and the pointer position in quote and quote_at, quote_offer
// draws a floating button from that position, and add_quote consumes the stored text. The text is
// read again one frame after the release, so quote can change once without another mouse event.
void Ai::offer_quote(fendrel::Point<fendrel::Pixels> position, fendrel::Window& window, Cx& cx) {
  std::string text = fendrel_base::text_selection::TextSelection::selected_text(window, cx.app());
  // The emptiness test must come before threads[selected], which would otherwise index an empty
  // list. A blank selection or an archived thread also withdraws an earlier offer.
  if (base::unicode::is_blank(text) || threads.empty() || threads[selected].archived) {
    quote.reset();
  } else {
    quote_at = position;
    quote = std::move(text);
  }
  // The selection can still grow in the frame of the release.
  cx.on_next_frame(window, [position](Ai& ai, fendrel::Window& window, Cx& acx) {
    // The position tells whether the offer is still the same one. If a release at (40, 80) is
    // followed by one at (90, 80) before the frame, the first callback finds another position and
    // leaves the newer offer alone.
    if (!ai.quote || ai.quote_at != position)
      return;
    std::string now = fendrel_base::text_selection::TextSelection::selected_text(window, acx.app());
    // A selection that reads blank by now does not erase the text taken at the release.
    if (!base::unicode::is_blank(now))
      ai.quote = std::move(now);
  });
  cx.notify();
}

// Only looks up selection state that already exists for the window; having none counts as not
// shown.
bool Ai::quote_selection_shown(fendrel::Window& window, const fendrel::App& app) const {
  namespace selection = fendrel_base::text_selection;
  const std::optional<fendrel::Entity<selection::WindowSelectionState>> state =
      selection::WindowSelectionState::existing(window.window_id(), app);
  return state && state->read(app).selection_shows_text(app);
}

fendrel::AnyElement Ai::quote_offer(Cx& cx) {
  namespace kit = tavrolith_ui::components;
  fendrel_component::button::Button button =
      fendrel_component::button::Button(fendrel::ElementId::name(fendrel::SharedString::from_static("ai-quote")))
          .ghost()
          .icon(auto(kit::icon(kit::Symbol::Chat))
                    .size(fendrel::Size<fendrel::Length>{fendrel::Length(fendrel::px(13)), fendrel::Length(fendrel::px(13))}))
          .label("Add to chat")
          .on_click(cx.listener<fendrel::ClickEvent>(
              [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& window, Cx& icx) { ai.add_quote(window, icx); }));
  fendrel::StyleRefinement& b = button.style();
  b.size.height = fendrel::Length(fendrel::px(28));
  b.padding.left = b.padding.right = fendrel::DefiniteLength(fendrel::px(12));
  b.text.font_size = fendrel::AbsoluteLength(fendrel::px(12));
  b.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(9999)));
  fendrel::Div surface = tavrolith_ui::soft::floating(fendrel::div(), 14, cx.app());
  surface.style().corner_radii =
      fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(fendrel::px(9999)));
  // A release at (200, 300) puts the anchor at (188, 310), slightly left of and below the pointer,
  // and the snapping keeps 8 px to the window's edges.
  fendrel::Anchored anchor =
      fendrel::anchored()
          .position({quote_at.x - fendrel::Pixels(12), quote_at.y + fendrel::Pixels(10)})
          .snap_to_window_with_margin(fendrel::Edges<fendrel::Pixels>::all(fendrel::Pixels(8)));
  // The surface takes the pointer from the transcript below it, whose press
  // would drop the offer before the button's click.
  anchor.push_child(fendrel::into_any_element(std::move(surface).occlude().child(std::move(button))));
  return fendrel::into_any_element(fendrel::deferred(std::move(anchor)).with_priority(1));
}

void Ai::add_quote(fendrel::Window& window, Cx& cx) {
  if (!quote || threads.empty())
    return;
  // The text is moved out and the offer emptied before the draft is touched, so a repeated call
  // returns at the check above.
  const std::string selection = std::move(*quote);
  quote.reset();
  // The quote goes to the thread selected at the click, which need not be the one selected at the
  // release.
  Thread& thread = threads[selected];
  thread.composer_scroll.scroll_to_bottom();
  thread.composer.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
    const std::string draft = composer.text().to_string();
    composer.set_value(changes::draft_content(composer.token_store(), draft, changes::quoted_draft(draft, selection)),
                       window, icx);
    // Measured after set_value, so the cursor lands at the end of the new text, ready for typing.
    composer.set_cursor_to(composer.text().len());
    composer.focus(window, icx.app());
  });
  // The quote was taken from the stored string, so clearing the selection now loses nothing.
  fendrel_base::text_selection::TextSelection::clear(window, cx.app());
  cx.notify();
}

}  // namespace desktop::ai

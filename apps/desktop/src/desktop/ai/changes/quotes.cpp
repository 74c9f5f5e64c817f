// Quoting selected transcript text into the draft: the offer made when the
// mouse is released over a selection, and the quote it inserts.
#include <string>
#include <utility>

#include "base/text.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/changes/changes.h"
#include "fendrel/window/window.h"
#include "fendrel_base/text_selection/text_selection.h"

namespace desktop::ai {

void Ai::offer_quote(fendrel::Point<fendrel::Pixels> position, fendrel::Window& window, Cx& cx) {
  std::string text = fendrel_base::text_selection::TextSelection::selected_text(window, cx.app());
  if (base::unicode::is_blank(text) || threads.empty() || threads[selected].archived) {
    quote.reset();
  } else {
    quote_at = position;
    quote = std::move(text);
  }
  // The selection can still grow in the frame of the release.
  fendrel::WeakEntity<Ai> weak = cx.weak_entity();
  window.on_next_frame([weak, position](fendrel::Window& window, fendrel::App& app) {
    std::optional<fendrel::Entity<Ai>> panel = weak.upgrade();
    if (!panel)
      return;
    std::string now = fendrel_base::text_selection::TextSelection::selected_text(window, app);
    panel->update(app, [&](Ai& ai, Cx&) {
      if (ai.quote && ai.quote_at == position && !base::unicode::is_blank(now))
        ai.quote = std::move(now);
    });
  });
  cx.notify();
}

void Ai::add_quote(fendrel::Window& window, Cx& cx) {
  if (!quote || threads.empty())
    return;
  const std::string selection = std::move(*quote);
  quote.reset();
  Thread& thread = threads[selected];
  thread.composer_scroll.scroll_to_bottom();
  thread.composer.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
    const std::string draft = composer.text().to_string();
    composer.set_value(std::string_view(changes::quoted_draft(draft, selection)), window, icx);
    composer.set_cursor_to(composer.text().len());
    composer.focus(window, icx.app());
  });
  fendrel_base::text_selection::TextSelection::clear(window, cx.app());
  cx.notify();
}

}  // namespace desktop::ai

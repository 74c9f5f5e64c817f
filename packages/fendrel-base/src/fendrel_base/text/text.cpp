/*
 * Yields the words of either kind of text: a plain string as held, a caller's state by its
 * document source, otherwise an empty string.
 */
#include "fendrel_base/text/text.h"

#include "fendrel/app/app.h"

namespace fendrel_base::text {

fendrel::SharedString Text::get_text(fendrel::App& app) const {
  if (const fendrel::SharedString* string = plain())
    return *string;
  const text_view::TextView* shown = view();
  if (!shown || !shown->state_entity())
    return fendrel::SharedString();
  return shown->state_entity()->read(app).content().document.source;
}

}  // namespace fendrel_base::text

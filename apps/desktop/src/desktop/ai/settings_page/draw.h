// The small drawing pieces the agent settings page's sections share: lines
// of text, stacks, icons and names; the rows and groups are the page's
// building blocks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fendrel/elements/div.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/theme/palette.h"

namespace desktop::ai::settings_page::draw {

fendrel::ElementId named(std::string id);
// The element under its id, with a role and a name for assistive tools.
fendrel::Div tagged(fendrel::Div element, std::string id, fendrel::A11yRole role, std::string label);
fendrel::Div stack(fendrel::FlexDirection direction, float gap);
// One line of text; `cut` ends it with an ellipsis when too long.
fendrel::Div words(std::string text, float size, std::optional<fendrel::Hsla> color, bool cut = false);
tavrolith_ui::components::Icon mark(tavrolith_ui::components::Symbol symbol, float size, fendrel::Hsla color);
void pad(fendrel::StyleRefinement& s, float vertical, float horizontal);
// `text` on one line: control characters become spaces.
std::string one_line(std::string_view text);

}  // namespace desktop::ai::settings_page::draw

// The small drawing pieces the agent settings page's sections share: lines
// of text, stacks, titled groups of bordered rows, note rows and meters.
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
// A row with the label on the left and the value on the right.
fendrel::Div value_row(std::string label, std::string value, const tavrolith_ui::theme::Palette& palette);
// The title, the children in one bordered box, and the note under them.
fendrel::Div group(std::string title, std::optional<std::string> note, std::vector<fendrel::AnyElement> children,
                   const tavrolith_ui::theme::Palette& palette);
fendrel::Div note_row(std::string text, const tavrolith_ui::theme::Palette& palette);
// `text` on one line: control characters become spaces.
std::string one_line(std::string_view text);

}  // namespace desktop::ai::settings_page::draw

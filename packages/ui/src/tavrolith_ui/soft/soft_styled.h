// The soft scroller around a stateful div takes the theme's popover look:
// the look goes onto the div it holds (`Soft::style`), and styling a
// scroller that has lost its div stops the program.
#pragma once

#include "fendrel/elements/div.h"
#include "fendrel_component/styled/theme_styled.h"
#include "tavrolith_ui/soft/soft.h"

namespace fendrel_component::styled {

template <>
struct ThemeStyled<tavrolith_ui::soft::Soft<fendrel::Stateful<fendrel::Div>>> {
  static constexpr bool popover = true;
  static constexpr bool focus_ring = false;
};

}  // namespace fendrel_component::styled

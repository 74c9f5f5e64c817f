// The text-edit actions of the components package ("tvr_text::Left" …).
// They exist by name only: no key binds them and nothing answers them, so
// dispatching one changes nothing. Each is a unit value: any JSON builds it
// and all values of one action are equal.
#pragma once

#include <string_view>

#include "fendrel/action/action.h"

namespace tavrolith_components::text_edit {

#define TAVROLITH_TEXT_EDIT_ACTION(Type)                                  \
  class Type final : public fendrel::UnitAction<Type> {                   \
   public:                                                                \
    static constexpr std::string_view k_name = "tvr_text::" #Type;        \
  };
#include "tavrolith_components/text_edit/actions.def"
#undef TAVROLITH_TEXT_EDIT_ACTION

}  // namespace tavrolith_components::text_edit

// The three message actions' table: element id, label, icon and the
// instruction that goes in front of the user's text.
#pragma once

#include <array>
#include <string_view>

#include "desktop/ai/actions/message_action.h"
#include "tavrolith_ui/components/symbol.h"

namespace desktop::ai::actions {

struct ActionRow {
  MessageAction action = MessageAction::Review;
  std::string_view id;
  std::string_view label;
  tavrolith_ui::components::Symbol icon = tavrolith_ui::components::Symbol::Inspector;
  std::string_view instruction;
};

// The rows in menu order: Review, Explain, Fix.
const std::array<ActionRow, 3>& rows();
const ActionRow& row(MessageAction action);

}  // namespace desktop::ai::actions

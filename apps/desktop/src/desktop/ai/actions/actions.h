// The three message actions' table: element id, label, icon and the
// instruction that goes in front of the user's text.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/ai/actions/message_action.h"
#include "engine/protocol/envelope.h"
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

// What the engine notice shows for a connection state and the held error:
// nothing while the connection is fine (or first comes up); the words and
// a Reconnect button that cannot be pressed while reconnecting and names
// the error in its tooltip. After a turn was lost with an engine
// (`lost_turn`), the disconnected words stay in every state until the user
// reconnects.
struct EngineNotice {
  bool shown = false;
  std::string_view text;
  bool pressable = false;
  std::optional<std::string> tooltip;
};
EngineNotice engine_notice(engine::protocol::EngineState state, const std::optional<std::string>& error,
                           bool lost_turn = false);

}  // namespace desktop::ai::actions

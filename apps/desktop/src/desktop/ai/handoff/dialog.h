// The question asked before a thread goes to another agent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/protocol/options.h"
#include "fendrel/entity/entity.h"
#include "fendrel_component/root/window_state.h"

namespace desktop::ai {
class Ai;
}

namespace desktop::ai::handoff {

// "about 3,000 tokens", "under 1,000 tokens".
std::string size_text(std::size_t tokens);
// What the record leaves out, with its leading space; empty for nothing.
std::string left_out_text(std::size_t messages);

// The dialog for handing thread `thread` from `from` to `to`; `quiet` is the
// "Don't ask again" box, shared by its change handler and "Hand off".
fendrel_component::root::DialogBuilder handoff_dialog(fendrel::Entity<Ai> panel, std::uint64_t thread,
                                                      engine::protocol::Provider from, engine::protocol::Provider to,
                                                      std::optional<std::string> model, std::size_t tokens,
                                                      std::size_t left_out, std::shared_ptr<bool> quiet);

}  // namespace desktop::ai::handoff

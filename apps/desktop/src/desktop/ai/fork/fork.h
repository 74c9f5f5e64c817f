// Forks, rewinds and prompt edits of a thread: the newest prompt being
// edited and the action pending on one prompt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/codec.h"
#include "desktop/ai/fork/plan.h"
#include "desktop/ai/queue/draft.h"

namespace desktop::ai {
struct Thread;
}

namespace desktop::ai::fork {

// An earlier prompt edited in place; `previous` is the composer's draft
// before the edit began.
struct PromptEdit {
  std::uint64_t turn = 0;
  queue::Draft previous;

  friend bool operator==(const PromptEdit&, const PromptEdit&) = default;
};

// What is pending on one prompt of a thread (the thread's `action_turn`):
// its rewind confirmation shown, a rewind running, or a fork through or
// before it running. Not saved.
enum class PromptAction { ConfirmRewind, Rewinding, ForkThrough, ForkBefore };

}  // namespace desktop::ai::fork

template <>
struct base::json::Record<desktop::ai::fork::PromptEdit> {
  using T = desktop::ai::fork::PromptEdit;
  static constexpr std::string_view name = "PromptEdit";
  static constexpr auto fields =
      std::make_tuple(json::field("turn", &T::turn), json::field("previous", &T::previous));
};

// Forks and rewinds of a thread: the earlier prompt being edited for one,
// the request sent to the engine and the plan its answer is checked against.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/codec.h"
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

// What is pending on one prompt of a thread: its rewind confirmation shown,
// a rewind running, or a fork through or before it running. Not saved.
enum class PromptAction { ConfirmRewind, Rewinding, ForkThrough, ForkBefore };

// Where a fork starts: the turn and the message position after which the
// new thread ends.
struct ForkRequest {
  std::uint64_t turn = 0;
  std::uint64_t position = 0;

  friend bool operator==(const ForkRequest&, const ForkRequest&) = default;
};

// A rewind keeps `keep` turns; a fork carries its request.
struct CutRequest {
  enum class Kind { Rewind, Fork };
  Kind kind = Kind::Rewind;
  std::uint64_t keep = 0;
  ForkRequest fork;

  friend bool operator==(const CutRequest&, const CutRequest&) = default;
};

// What a fork copies from its thread; unusable when the turn is gone.
struct ForkPlan {
  bool usable = false;
  std::uint64_t turns = 0;
  std::uint64_t messages = 0;
};

// Record the agent's identifier of a turn's prompt.
void name_prompt(Thread& thread, std::string_view turn_id);
void pin_forks(std::vector<Thread>& threads, std::string_view turn_id);

}  // namespace desktop::ai::fork

template <>
struct base::json::Record<desktop::ai::fork::PromptEdit> {
  using T = desktop::ai::fork::PromptEdit;
  static constexpr std::string_view name = "PromptEdit";
  static constexpr auto fields =
      std::make_tuple(json::field("turn", &T::turn), json::field("previous", &T::previous));
};

// The activities that a turn leaves open, reported once more in a final state
// as the last events before the turn's "done".
#pragma once

#include <vector>

#include "engine/protocol/activity.h"
#include "engine/protocol/envelope.h"

namespace engine::providers {

// Which states count as still open. The ACP driver rebuilds its activities from
// the agent's own tool-call records, where "waiting" is not an open step.
enum class OpenStates { RunningOrWaiting, RunningOnly };

// Keeps the open activities of `activities` (copies of the driver's table, in
// any order), sorts them by id as byte strings (stable), and gives each its
// final state: "unknown" after a completed turn, "interrupted" after an
// interrupted or failed one. Every other field is kept.
std::vector<protocol::Activity> turn_end_activities(std::vector<protocol::Activity> activities,
                                                    protocol::TurnStatus status, OpenStates open);

}  // namespace engine::providers

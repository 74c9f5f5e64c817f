// Turn-end activity lists.
#include "engine/providers/turn_end.h"

#include <algorithm>
#include <string_view>

namespace engine::providers {

static bool is_open(protocol::ActivityState state, OpenStates open) {
  if (state == protocol::ActivityState::Running)
    return true;
  return open == OpenStates::RunningOrWaiting && state == protocol::ActivityState::Waiting;
}

std::vector<protocol::Activity> turn_end_activities(std::vector<protocol::Activity> activities,
                                                    protocol::TurnStatus status, OpenStates open) {
  std::erase_if(activities, [&](const protocol::Activity& activity) { return !is_open(activity.state, open); });
  // std::string compares as unsigned bytes with a prefix first: the order the
  // desktop expects (t10 before t2, B before a).
  std::stable_sort(activities.begin(), activities.end(),
                   [](const protocol::Activity& a, const protocol::Activity& b) { return a.id < b.id; });
  protocol::ActivityState final_state = status == protocol::TurnStatus::Completed
                                            ? protocol::ActivityState::Unknown
                                            : protocol::ActivityState::Interrupted;
  for (protocol::Activity& activity : activities)
    activity.state = final_state;
  return activities;
}

}  // namespace engine::providers

// Open activities reported at the end of a turn.
#include "engine/providers/turn_end.h"

#include <gtest/gtest.h>

namespace engine::providers {
namespace {

using protocol::Activity;
using protocol::ActivityState;
using protocol::TurnStatus;

// Checks which activities turn_end_activities treats as open when a turn ends, the final state it
// gives them and the order it returns them in. OpenStates decides whether waiting activities count
// beside running ones. This builder derives the title from the id, so a test can tell that the
// other fields stayed with their record.
Activity activity(std::string id, ActivityState state) {
  Activity a;
  a.id = std::move(id);
  a.title = "title of " + a.id;
  a.state = state;
  return a;
}

std::vector<std::string> ids(const std::vector<Activity>& list) {
  std::vector<std::string> out;
  for (const Activity& a : list)
    out.push_back(a.id);
  return out;
}

TEST(TurnEndActivitiesTest, OpenOnesInByteOrderWithTheirFinalState) {
  // The table is out of order on purpose. By bytes "B" sorts before "a", and "t10" before "t2"
  // because '1' is less than '2'. The completed and failed entries must be left out.
  std::vector<Activity> table = {activity("t2", ActivityState::Running), activity("done", ActivityState::Completed),
                                 activity("t10", ActivityState::Running), activity("a", ActivityState::Waiting),
                                 activity("B", ActivityState::Running), activity("x", ActivityState::Failed)};
  struct Case {
    TurnStatus status;
    ActivityState expected;
  };
  // A completed turn leaves the outcome of an open activity Unknown; an interrupted or failed one
  // marks it Interrupted.
  for (Case c : {Case{TurnStatus::Completed, ActivityState::Unknown},
                 Case{TurnStatus::Interrupted, ActivityState::Interrupted},
                 Case{TurnStatus::Failed, ActivityState::Interrupted}}) {
    auto list = turn_end_activities(table, c.status, OpenStates::RunningOrWaiting);
    EXPECT_EQ(ids(list), (std::vector<std::string>{"B", "a", "t10", "t2"}));
    for (const Activity& a : list) {
      EXPECT_EQ(a.state, c.expected);
      EXPECT_EQ(a.title, "title of " + a.id) << "other fields are kept";
    }
  }
}

TEST(TurnEndActivitiesTest, WaitingIsNotOpenForRebuiltToolCalls) {
  std::vector<Activity> table = {activity("w", ActivityState::Waiting), activity("r", ActivityState::Running)};
  EXPECT_EQ(ids(turn_end_activities(table, TurnStatus::Completed, OpenStates::RunningOnly)),
            (std::vector<std::string>{"r"}));
  EXPECT_TRUE(turn_end_activities({activity("c", ActivityState::Completed)}, TurnStatus::Completed,
                                  OpenStates::RunningOrWaiting)
                  .empty());
}

}  // namespace
}  // namespace engine::providers

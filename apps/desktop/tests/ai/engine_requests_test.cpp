// Requests of the real engine program with the engine tests' stand-in for
// Claude Code, in a test application: a permission request reaches a card,
// Allow once sends one response and the turn completes, Deny ends it as the
// agent reports, and questions answered through the card reach the agent in
// question order.
#include <string>

#include <gtest/gtest.h>

#include "engine_turn_fixture.h"

namespace desktop::ai {
namespace {

using namespace engine_turn;

// Requests of the real engine reach a card, and the card's answers reach
// the agent.
TEST_F(EngineTurn, APermissionRequestAllowedOnceRunsTheToolAndTheTurnCompletes) {
  send("PERMISSION");
  ASSERT_TRUE(until([](const Thread& t) { return !t.pending.empty(); }));
  std::string id;
  h.thread([&](const Thread& t, const fendrel::App&) {
    EXPECT_TRUE(t.pending[0].request.questions.empty()) << "an approval";
    EXPECT_EQ(t.status, "Waiting for you");
    id = t.pending[0].request.id;
  });
  h.update([&](Ai& ai, fendrel::Window& w, Cx& cx) {
    ai.answer(id, true, false, w, cx);
    EXPECT_TRUE(ai.threads[0].pending[0].sending);
    ai.answer(id, true, false, w, cx);  // a second click sends nothing more
  });
  ASSERT_TRUE(until([](const Thread& t) { return !t.busy; }));
  h.thread([](const Thread& t, const fendrel::App&) {
    EXPECT_EQ(t.last_outcome, protocol::TurnStatus::Completed);
    EXPECT_TRUE(t.pending.empty());
    ASSERT_FALSE(t.messages->empty());
    EXPECT_EQ(t.messages->back().body.view(), "The command ran.");
  });
}

TEST_F(EngineTurn, ADeniedPermissionEndsAsTheAgentReports) {
  send("PERMISSION");
  ASSERT_TRUE(until([](const Thread& t) { return !t.pending.empty(); }));
  h.update([](Ai& ai, fendrel::Window& w, Cx& cx) { ai.answer(ai.threads[0].pending[0].request.id, false, false, w, cx); });
  ASSERT_TRUE(until([](const Thread& t) { return !t.busy; }));
  h.thread([](const Thread& t, const fendrel::App&) {
    ASSERT_FALSE(t.messages->empty());
    EXPECT_EQ(t.messages->back().body.view(), "The command was denied.");
  });
}

TEST_F(EngineTurn, AQuestionAnsweredThroughTheCardReachesTheAgent) {
  send("QUESTION");
  ASSERT_TRUE(until([](const Thread& t) { return !t.pending.empty(); }));
  h.update([](Ai& ai, fendrel::Window& w, Cx& cx) {
    requests::PendingInput& input = ai.threads[0].pending[0];
    ASSERT_EQ(input.request.questions.size(), 1u);
    ASSERT_EQ(input.request.questions[0].options.size(), 2u);
    const std::string id = input.request.id;
    ai.select_answer(id, 0, 1, w, cx);
    ai.answer(id, true, false, w, cx);
  });
  ASSERT_TRUE(until([](const Thread& t) { return !t.busy; }));
  h.thread([](const Thread& t, const fendrel::App&) {
    ASSERT_FALSE(t.messages->empty());
    const std::string reply(t.messages->back().body.view());
    EXPECT_TRUE(reply.starts_with("Answers: ")) << reply;
    EXPECT_NE(reply.find("Blue"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("Red"), std::string::npos) << reply;
  });
}

// Two questions answered a step at a time through the card: each answer
// reaches the agent under its own question, the multi-select one with its
// labels in option order.
TEST_F(EngineTurn, TwoQuestionsAnsweredStepByStepReachTheAgentInQuestionOrder) {
  send("QUESTIONS");
  ASSERT_TRUE(until([](const Thread& t) { return !t.pending.empty(); }));
  std::string id;
  h.update([&](Ai& ai, fendrel::Window& w, Cx& cx) {
    requests::PendingInput& input = ai.threads[0].pending[0];
    ASSERT_EQ(input.request.questions.size(), 2u);
    EXPECT_TRUE(input.request.questions[1].multi_select);
    id = input.request.id;
    ai.select_answer(id, 0, 1, w, cx);
    ai.answer(id, true, false, w, cx);  // Next
    EXPECT_EQ(ai.threads[0].pending[0].step, 1u);
    EXPECT_FALSE(ai.threads[0].pending[0].sending) << "Next sends nothing";
    ai.select_answer(id, 1, 2, w, cx);
    ai.select_answer(id, 1, 0, w, cx);
    ai.answer(id, true, false, w, cx);  // Submit answers
    EXPECT_TRUE(ai.threads[0].pending[0].sending);
  });
  ASSERT_TRUE(until([](const Thread& t) { return !t.busy; }));
  h.thread([](const Thread& t, const fendrel::App&) {
    EXPECT_EQ(t.last_outcome, protocol::TurnStatus::Completed);
    ASSERT_FALSE(t.messages->empty());
    const std::string reply(t.messages->back().body.view());
    EXPECT_NE(reply.find(R"("Which colour?":"Blue")"), std::string::npos) << reply;
    EXPECT_NE(reply.find(R"("Which sizes?":["Small","Large"])"), std::string::npos) << reply;
  });
}

}  // namespace
}  // namespace desktop::ai

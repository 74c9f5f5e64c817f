// The pump wired into the real panel: batches merged into one message and
// one update, a panel released with envelopes queued or between batches,
// and envelopes that are too large, too many or malformed.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "panel_fixture.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
namespace event = engine::protocol::event;
using testing::PanelHarness;
using Cx = fendrel::Context<Ai>;

// Each test starts with thread 0 busy on a turn whose number is kept in `turn`, because every
// queued event names the page, thread and turn it belongs to.
struct StreamPanel : ::testing::Test {
  PanelHarness h;
  std::uint64_t turn = 0;
  void SetUp() override {
    h.open();
    turn = h.start_turn();
    // Comes last, so that notifications from opening the panel and starting the turn do not enter
    // the exact counts the tests expect.
    h.reset_counts();
  }
  // Only queues, where `PanelHarness::push` also runs the pump after each event; this way many
  // events can wait together and be taken as one batch.
  void queue(protocol::Event e) { h.engine->push_event(1, 0, turn, std::move(e)); }
  // Runs the pump until the page is empty, stepping over its pauses.
  void drain() {
    h.cx.run_until_parked();
    // Each round moves the clock past one 8 ms pause. The bound turns a pump that makes no
    // progress into a failed assertion instead of an endless loop; at 256 envelopes a batch,
    // 100002 of them would need about 391 batches.
    for (int guard = 0; guard < 100000 && h.engine->queued(1) > 0; ++guard) {
      h.cx.advance_clock(std::chrono::milliseconds(8));
      h.cx.run_until_parked();
    }
    ASSERT_EQ(h.engine->queued(1), 0u) << "the pump is stuck";
  }
  // Hands `f` thread 0 as const and passes its result through. A lambda that uses ASSERT_* must
  // return void, and a failed one leaves only that lambda, not the test.
  template <class F>
  decltype(auto) at(F&& f) {
    return h.thread([&](const Thread& t, const fendrel::App&) -> decltype(auto) { return f(t); });
  }
};

TEST_F(StreamPanel, ThreeHundredPiecesBecomeOneMessageInTwoUpdates) {
  // One digit per piece makes the body's length equal the number of pieces applied: 256 after the
  // first batch, 300 after the remaining 44.
  for (int i = 0; i < 300; ++i)
    queue(event::Text{"m1", std::to_string(i % 10), true});
  // Runs what is ready without moving the clock, so the pump stops at the pause after its first
  // batch.
  h.cx.run_until_parked();
  EXPECT_EQ(h.notified, 1u) << "256 pieces, one update";
  EXPECT_EQ(at([](const Thread& t) { return t.messages->front().body.view().size(); }), 256u);
  h.cx.advance_clock(std::chrono::milliseconds(8));
  h.cx.run_until_parked();
  EXPECT_EQ(h.notified, 2u);
  at([](const Thread& t) {
    ASSERT_EQ(t.messages->size(), 1u);
    EXPECT_EQ(t.messages->front().body.view().size(), 300u);
  });
}

TEST_F(StreamPanel, APanelReleasedWithEnvelopesQueuedOrBetweenBatchesAppliesNothingMore) {
  for (int i = 0; i < 600; ++i)
    queue(event::Text{"m1", "x", true});
  h.cx.run_until_parked();
  // Makes sure the release really falls between batches: of 600 pieces the first batch takes 256
  // and leaves 344.
  ASSERT_GT(h.engine->queued(1), 0u);
  // Released between two batches: the next one finds it gone.
  h.drop();
  // Well over the 8 ms pause, so a next batch still waiting on its timer would come due here,
  // after the panel is gone.
  h.cx.advance_clock(std::chrono::milliseconds(50));
  h.cx.run_until_parked();
  EXPECT_FALSE(h.engine->is_open(1));
  // Nothing is asserted after this push: the test holds if an event for the closed page, and the
  // time after it, pass without a crash.
  h.engine->push_event(1, 0, turn, event::Text{"m1", "late", true});
  h.cx.advance_clock(std::chrono::milliseconds(50));
  h.cx.run_until_parked();
}

TEST_F(StreamPanel, ALargeReplyAndManyStepsAreAppliedWithoutAStuckPump) {
  // One single piece of 10 MiB, so the size of an envelope is tested apart from the number of
  // envelopes.
  queue(event::Text{"big", std::string(10 * 1024 * 1024, 'a'), true});
  for (int i = 0; i < 100000; ++i) {
    protocol::Activity step;
    step.id = "step-" + std::to_string(i);
    step.title = "Read";
    queue(event::Activity{step});
  }
  // Queued after all 100000 steps, the output must still find its step by id; steps keep their
  // order of arrival, so "step-5" is read back at index 5.
  queue(event::ActivityOutput{"step-5", "out"});
  drain();
  at([](const Thread& t) {
    ASSERT_EQ(t.messages->size(), 1u);
    EXPECT_EQ(t.messages->front().body.view().size(), 10u * 1024 * 1024);
    ASSERT_EQ(t.activities->size(), 100000u);
    EXPECT_EQ(t.activities.get()[5].item.output, "out");
  });
  // The read-out draws only the head of a long message.
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { static_cast<void>(ai.render(window, cx)); });
  // No step here was given a state, so after the turn completes the last one must read Unknown,
  // not pass for finished.
  queue(event::Done{protocol::TurnStatus::Completed, std::nullopt});
  drain();
  EXPECT_EQ(at([](const Thread& t) { return t.activities.get()[99999].item.state; }), protocol::ActivityState::Unknown);
}

TEST_F(StreamPanel, MalformedIdsAndHugeReportsAreAppliedOrDropped) {
  protocol::Activity unnamed;
  unnamed.id = "";
  queue(event::Activity{unnamed});
  // The empty id is matched like any other: this output lands on the step queued just before it,
  // which the check on index 0 confirms.
  queue(event::ActivityOutput{"", "to the unnamed step"});
  protocol::Activity broken;
  // Neither byte can occur in valid UTF-8. The step is still kept, which makes the count of
  // activities below 2.
  broken.id = std::string("\xff\xfe", 2);
  queue(event::Activity{broken});
  // A lone lead byte, cut off before its continuation byte, serves as the message id; the reply
  // must still arrive as one message.
  queue(event::Text{std::string("\xc3", 1), "reply", true});
  engine::changes::ChangeSet many;
  many.files.resize(100000);
  for (std::size_t i = 0; i < many.files.size(); ++i)
    many.files[i].path = "f" + std::to_string(i);
  queue(event::Changes{many});
  // The NaN has no expectation of its own; it must only not keep the pump from emptying the page.
  queue(event::Usage{engine::usage::update::Totals{{}, std::numeric_limits<double>::quiet_NaN(), std::nullopt}});
  drain();
  at([](const Thread& t) {
    ASSERT_EQ(t.activities->size(), 2u);
    EXPECT_EQ(t.activities.get()[0].item.output, "to the unnamed step");
    EXPECT_EQ(t.messages->size(), 1u);
    ASSERT_EQ(t.changes->size(), 1u);
    EXPECT_EQ(t.changes->front().changes.files.size(), 100000u);
  });
}

}  // namespace
}  // namespace desktop::ai

// The event pump over the fake engine and the test dispatcher: batches of
// at most 256 with streamed pieces merged, one update a batch, the pause
// between back-to-back batches, and its quiet ends.
#include "desktop/ai/pump.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop_testing/fake_engine.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel/testing/window_fixture.h"
#include "fendrel/elements/div.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
using desktop::testing::FakeEngine;

// A panel stand-in that records what each update applied.
struct PumpProbe {
  // One inner list for each update, in order. The first holds the page's connection event, so a
  // test's own events start at index 1.
  std::vector<std::vector<protocol::Envelope>> updates;
  // Owned by the panel, so that releasing the panel ends the pump with it.
  std::optional<fendrel::Task<base::Result<void>>> task;
  bool in_update = false;

  // Called once for each envelope. The first call of an update opens a new list and defers the
  // reset of `in_update`; later calls of the same update find the flag set and add to that list.
  // Two batches applied in one update would therefore show up as one list.
  void apply_event(protocol::Envelope envelope, fendrel::Window&, fendrel::Context<PumpProbe>& cx) {
    if (!in_update) {
      updates.emplace_back();
      in_update = true;
      // Marks the end of this update once the effects have run.
      cx.app().defer([weak = cx.weak_entity()](fendrel::App& app) {
        // The panel may be gone by the time the deferred call runs; then there is no flag to
        // reset.
        if (auto strong = weak.upgrade())
          app.update_entity(*strong, [](PumpProbe& probe, fendrel::Context<PumpProbe>&) { probe.in_update = false; });
      });
    }
    updates.back().push_back(std::move(envelope));
  }
  fendrel::Div render(fendrel::Window&, fendrel::Context<PumpProbe>&) { return fendrel::div(); }
};

struct PumpFixture : ::testing::Test {
  fendrel::testing::TestAppContext cx;
  std::shared_ptr<FakeEngine> engine = FakeEngine::make();
  std::optional<fendrel::AnyWindowHandle> window;
  std::optional<fendrel::Entity<PumpProbe>> probe;
  // Empty while the pump runs. It is shared with the pump's coroutine, so the outcome can still be
  // read once the panel that owned the task is gone.
  std::shared_ptr<std::optional<std::string>> ended = std::make_shared<std::optional<std::string>>();

  // Opens a window whose root view is the probe and starts the pump from the probe's own
  // construction. It then runs until nothing is left to do, so the connection event is already
  // applied when a test begins.
  void open() {
    cx.update([&](fendrel::App& app) {
      fendrel::WindowOptions options;
      auto opened = app.open_window(std::move(options), [&](fendrel::Window& w, fendrel::App& app) {
        auto entity = app.new_entity<PumpProbe>([&](fendrel::Context<PumpProbe>& c) {
          PumpProbe made;
          std::shared_ptr<EnginePage> page = engine->subscribe();
          auto ended_at = ended;
          made.task = c.spawn_in(w, [page, ended_at](fendrel::WeakEntity<PumpProbe> weak,
                                                     fendrel::AsyncWindowContext async) -> fendrel::Task<base::Result<void>> {
            fendrel::Task<base::Result<void>> run = pump_events<PumpProbe>(page, std::move(weak), std::move(async));
            // The outcome is recorded here because the tests do not await the task: "closed" for a
            // normal end, otherwise the error's message.
            base::Result<void> result = co_await std::move(run);
            *ended_at = result ? std::string("closed") : result.error().message;
            co_return result;
          });
          return made;
        });
        // A second strong handle beside the window's view. A test that wants the panel released
        // has to drop this one too.
        probe = entity;
        return fendrel::AnyView(entity);
      });
      ASSERT_TRUE(opened.has_value());
      window = *opened;
    });
    cx.run_until_parked();
  }

  template <class F>
  decltype(auto) read(F&& f) {
    return cx.update([&](fendrel::App& app) { return f(probe->read(app)); });
  }
  // Piece i is the last digit of i, so the merged text shows both order and number: three pieces
  // give "012". All belong to message "m" and append, which lets them merge.
  void text_pieces(int count) {
    for (int i = 0; i < count; ++i)
      engine->push_event(1, 0, 1, protocol::event::Text{"m", std::to_string(i % 10), true});
  }
};

TEST_F(PumpFixture, ThreeHundredPiecesMakeTwoMergedBatchesEightMillisecondsApart) {
  open();
  // The first update carried the page's connection event.
  ASSERT_EQ(read([](const PumpProbe& p) { return p.updates.size(); }), 1u);
  // 300 pieces are one full batch of 256 and a rest of 44.
  text_pieces(300);
  cx.run_until_parked();
  std::string expected;
  for (int i = 0; i < 256; ++i)
    expected += std::to_string(i % 10);
  read([&](const PumpProbe& p) {
    ASSERT_EQ(p.updates.size(), 2u);
    ASSERT_EQ(p.updates[1].size(), 1u) << "256 pieces of one message merge into one";
    EXPECT_EQ(std::get<protocol::event::Text>(p.updates[1][0].event).text, expected);
  });
  // The rest stays in the engine's queue during the pause; the pump has not taken it out early.
  EXPECT_EQ(engine->queued(1), 44u);
  // One millisecond short of the pause: still two updates. The single millisecond after it
  // completes the eight and lets the third through.
  cx.advance_clock(std::chrono::milliseconds(7));
  cx.run_until_parked();
  EXPECT_EQ(read([](const PumpProbe& p) { return p.updates.size(); }), 2u);
  cx.advance_clock(std::chrono::milliseconds(1));
  cx.run_until_parked();
  read([&](const PumpProbe& p) {
    ASSERT_EQ(p.updates.size(), 3u);
    ASSERT_EQ(p.updates[2].size(), 1u);
    EXPECT_EQ(std::get<protocol::event::Text>(p.updates[2][0].event).text.size(), 44u);
  });
}

TEST_F(PumpFixture, PiecesNeverMovePastOtherEventsAndRestatementsReplace) {
  open();
  engine->push_event(1, 0, 1, protocol::event::Text{"m", "a", true});
  engine->push_event(1, 0, 1, protocol::event::Text{"m", "b", true});
  engine->push_event(1, 0, 1, protocol::event::Status{"working"});
  engine->push_event(1, 0, 1, protocol::event::Text{"m", "c", true});
  engine->push_event(1, 0, 1, protocol::event::Text{"m", "whole", false});
  engine->push_event(1, 0, 1, protocol::event::Text{"n", "other", true});
  cx.run_until_parked();
  read([&](const PumpProbe& p) {
    ASSERT_EQ(p.updates.size(), 2u);
    const auto& batch = p.updates[1];
    // Six events become four. "a" and "b" merge to "ab"; the status stops "c" from joining them;
    // "whole" does not append, so it replaces "c"; "other" belongs to message "n" and stays apart.
    ASSERT_EQ(batch.size(), 4u);
    EXPECT_EQ(std::get<protocol::event::Text>(batch[0].event).text, "ab");
    EXPECT_TRUE(std::holds_alternative<protocol::event::Status>(batch[1].event));
    EXPECT_EQ(std::get<protocol::event::Text>(batch[2].event).text, "whole");
    // The merged piece must stay a replacement. As an appending one it would be added to the "ab"
    // that was applied before it.
    EXPECT_FALSE(std::get<protocol::event::Text>(batch[2].event).append);
    EXPECT_EQ(std::get<protocol::event::Text>(batch[3].event).text, "other");
  });
}

TEST_F(PumpFixture, AClosedPageEndsThePumpQuietlyAfterItsLastEnvelopes) {
  open();
  text_pieces(3);
  // Closed while the three pieces are still queued: they must be applied before the pump ends.
  engine->close_page(1);
  cx.run_until_parked();
  EXPECT_EQ(*ended, "closed");
  // The connection event's update and one for the three merged pieces.
  EXPECT_EQ(read([](const PumpProbe& p) { return p.updates.size(); }), 2u);
}

TEST_F(PumpFixture, AReleasedPanelDropsQueuedEnvelopesUnapplied) {
  open();
  text_pieces(600);
  cx.run_until_parked();
  // 256 of the 600 are applied and the pump is in its pause. Without envelopes left over, the test
  // would have nothing to drop.
  ASSERT_GT(engine->queued(1), 0u);
  // The task ends with the panel; the page goes with it.
  cx.update([&](fendrel::App& app) { static_cast<void>(app.update_window(*window, [](fendrel::AnyView&, fendrel::Window& w, fendrel::App&) { w.remove_window(); })); });
  // Removing the window drops its view's handle, this drops the test's own; the panel is released
  // when both are gone.
  probe.reset();
  cx.run_until_parked();
  // Well past the eight milliseconds, so a pump still alive would have taken its next batch by
  // now.
  cx.advance_clock(std::chrono::milliseconds(50));
  cx.run_until_parked();
  EXPECT_FALSE(engine->is_open(1));
  // An event for a page that is gone must do no harm. There is nothing left to inspect, so getting
  // through the run is the check.
  engine->push_event(1, 0, 1, protocol::event::Text{"m", "late", true});
  cx.run_until_parked();
}

TEST_F(PumpFixture, AGoneWindowEndsThePumpWithTheWindowError) {
  open();
  // Keep the panel alive while its window closes.
  std::optional<fendrel::Entity<PumpProbe>> kept = probe;
  // Takes the task out of the panel, so the test itself keeps the pump running until the end of
  // its scope.
  auto task = cx.update([&](fendrel::App& app) {
    return app.update_entity(*kept, [](PumpProbe& p, fendrel::Context<PumpProbe>&) { return std::move(p.task); });
  });
  cx.update([&](fendrel::App& app) { static_cast<void>(app.update_window(*window, [](fendrel::AnyView&, fendrel::Window& w, fendrel::App&) { w.remove_window(); })); });
  cx.run_until_parked();
  // Gives the pump something to apply while the panel lives but has no window.
  text_pieces(2);
  cx.run_until_parked();
  EXPECT_EQ(*ended, "entity has no current window");
}

}  // namespace
}  // namespace desktop::ai

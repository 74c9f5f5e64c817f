// A new panel over the fake engine: its first thread, its page and pump,
// the saving switch, the ticker and its release.
#include <algorithm>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "desktop/ai/limits/live_limits.h"
#include "panel_fixture.h"

namespace desktop::ai {
namespace {

using testing::PanelHarness;

TEST(AiPanelStart, ANewPanelHoldsOneNewThreadAndOnePageAndSendsNothing) {
  PanelHarness h;
  h.open("/tmp/tavrolith-panel-project");
  h.read([&](const Ai& ai, const fendrel::App& app) {
    ASSERT_EQ(ai.threads.size(), 1u);
    const Thread& first = ai.threads[0];
    EXPECT_EQ(first.title.view(), "New thread");
    EXPECT_EQ(first.id, 0u);
    // Id 0 went to the first thread, so the next one made gets 1.
    EXPECT_EQ(ai.next_id, 1u);
    EXPECT_EQ(ai.selected, 0u);
    EXPECT_EQ(first.provider, engine::protocol::Provider::Codex);
    EXPECT_EQ(first.composer_rows, 6u);
    EXPECT_EQ(first.next_queued, 1u);
    EXPECT_GT(first.created, 0);
    EXPECT_FALSE(first.has_draft(app));
    EXPECT_EQ(first.composer.read(app).placeholder().view(), "Do anything…");
    EXPECT_EQ(ai.search_input.read(app).placeholder().view(), "Search thread titles and messages");
    EXPECT_EQ(ai.capability_input.read(app).placeholder().view(), "Search this list");
    EXPECT_EQ(ai.subscriptions.size(), 8u);
    EXPECT_FALSE(ai.persistence.has_value());
    // Without a conversations file the copies go into the project.
    EXPECT_EQ(ai.attachments_dir, ai.project / "attachments");
    // `PanelHarness::push` queues for page 1 and the tests ask the engine about page 1, so they
    // depend on the panel getting this id.
    EXPECT_EQ(ai.page.id(), 1u);
    EXPECT_EQ(ai.sidebar_width, 240.0f);
    EXPECT_EQ(ai.details_width, 420.0f);
  });
  EXPECT_EQ(h.engine->pages(), 1u);
  // Opening alone must send the engine no command; the page is there but silent.
  EXPECT_TRUE(h.engine->sent_by(1).empty());
}

TEST(AiPanelStart, ADatabasePathTurnsSavingOnAndPutsAttachmentsBesideIt) {
  PanelHarness h;
  // `open_saving` returns only after the application has run until parked, so the load can be
  // checked at once, without waiting here.
  h.open_saving();
  const std::filesystem::path data = h.saving_folder->path();
  h.read([&](const Ai& ai, const fendrel::App&) {
    ASSERT_TRUE(ai.persistence.has_value());
    EXPECT_EQ(ai.persistence->path, data / "conversations.sqlite3");
    EXPECT_EQ(ai.attachments_dir, data / "attachments");
    // The load ran: a project never saved holds its state as it was made.
    EXPECT_FALSE(ai.persistence->loading);
    EXPECT_FALSE(ai.persistence->failed);
    EXPECT_TRUE(ai.persistence->saved.has_value());
    // Holding a saved state does not mean a write took place: the revision stays 0 until the first
    // save.
    EXPECT_EQ(ai.persistence->revision, 0);
  });
}

TEST(AiPanelStart, TheTickerRedrawsOnlyWhileAThreadRunsAndTheSettingsAreClosed) {
  PanelHarness h;
  h.open();
  // Counts the panel's notifications over exactly one second of the test clock. Zeroing first
  // keeps out those of the preceding update.
  auto seconds_notified = [&] {
    h.notified = 0;
    h.cx.advance_clock(std::chrono::seconds(1));
    h.cx.run_until_parked();
    return static_cast<long>(h.notified);
  };
  EXPECT_EQ(seconds_notified(), 0) << "an idle panel is not redrawn every second";
  // The ticker asks for the selected thread's limits; a Codex thread's
  // are read only when forced.
  for (const engine::protocol::Command& command : h.engine->sent_by(1))
    EXPECT_FALSE(std::holds_alternative<engine::protocol::command::ReadLimits>(command));
  h.update([](Ai& ai, fendrel::Window&, fendrel::Context<Ai>&) { ai.threads[0].busy = true; });
  EXPECT_EQ(seconds_notified(), 1);
  // The thread is still busy from the step before, so the zero that follows shows that open
  // settings alone stop the redraw.
  h.update([](Ai& ai, fendrel::Window&, fendrel::Context<Ai>&) { ai.settings_open = true; });
  EXPECT_EQ(seconds_notified(), 0);
}

TEST(AiPanelStart, PlanLimitChangesAndWindowActivationRedrawAndSchedule) {
  PanelHarness h;
  h.open_saving();
  // Also drops any delayed save left from opening, so that `save_waiting` below can only be true
  // because of the change to the limits.
  h.reset_counts();
  // Changes only the application's global readings and never touches the panel, so the one
  // notification must come from the panel watching that global.
  h.cx.update([](fendrel::App& app) { app.default_global<LiveLimits>().readings[LimitsKey{}] = LimitsReading{}; });
  h.cx.run_until_parked();
  EXPECT_EQ(h.notified, 1u);
  EXPECT_TRUE(h.save_waiting()) << "every redraw also schedules a save";
  h.update([](Ai& ai, fendrel::Window&, fendrel::Context<Ai>&) { ai.alt_held = true; });
  // Clears the count after `alt_held` is set, so the last check sees only what the window's change
  // of activation caused.
  h.reset_counts();
  // False makes the window inactive, which must clear the held Alt although no key release
  // arrives.
  fendrel::testing::test_window(h.cx, *h.window).simulate_active_status_change(false);
  h.cx.run_until_parked();
  EXPECT_FALSE(h.read([](const Ai& ai, const fendrel::App&) { return ai.alt_held; }));
  // At least one, not exactly one: the test leaves open how many notifications the change of
  // activation gives.
  EXPECT_GE(h.notified, 1u);
}

TEST(AiPanelStart, TypingInTheSearchPaletteResetsItsHighlightedRow) {
  PanelHarness h;
  h.open();
  // Two rounds, so the reset is seen both for the first text typed and for a further change.
  for (const char* query : {"a", "ab"}) {
    h.update([&](Ai& ai, fendrel::Window& window, fendrel::Context<Ai>& cx) {
      // Moved off the top before each change; otherwise a cursor already at 0 would satisfy the
      // check without any reset.
      ai.search_cursor = 4;
      ai.search_input.update(cx.app(), [&](Ai::TextInput& input, fendrel::Context<Ai::TextInput>& icx) {
        input.replace_text(query, window, icx);
      });
    });
    h.cx.run_until_parked();
    EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.search_cursor; }), 0u) << query;
  }
}

TEST(AiPanelStart, DroppingThePanelClosesItsPage) {
  PanelHarness h;
  h.open();
  ASSERT_TRUE(h.engine->is_open(1));
  // A weak handle does not keep the panel alive, so a failed `upgrade` after the drop proves that
  // no strong handle is left anywhere, be it in the window, a task or a subscription.
  fendrel::WeakEntity<Ai> weak = h.panel->downgrade();
  h.drop();
  EXPECT_FALSE(weak.upgrade().has_value());
  EXPECT_FALSE(h.engine->is_open(1));
  // Long enough for the one-second ticker to come due twice; with the panel released, that must
  // pass without a crash.
  h.cx.advance_clock(std::chrono::seconds(2));
  h.cx.run_until_parked();
}

}  // namespace
}  // namespace desktop::ai

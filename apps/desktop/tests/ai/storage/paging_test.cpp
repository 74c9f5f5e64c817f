// Older history read into a loaded panel from a real file, one page or all
// of it: what is put in front, what the saved snapshot learns, the reads
// that are refused or dropped and their messages; and the search over saved
// messages, of which only the latest query's result is kept.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/panel_fixture.h"
#include "storage_fixture.h"

namespace desktop::ai::storage_testing {
namespace {

namespace protocol = engine::protocol;
using Cx = fendrel::Context<Ai>;
using testing::PanelHarness;

fendrel::Task<void> paging_keep(fendrel::Task<base::Result<void>> task,
                                std::shared_ptr<std::optional<base::Result<void>>> out) {
  base::Result<void> result = co_await std::move(task);
  *out = std::move(result);
}

// A loaded panel over a file whose thread 1 (not current) has 200 saved
// messages, with a running step saved at position 50; thread 2 is current.
struct PagedPanel : ::testing::Test {
  StorageFile file;
  PanelHarness h;
  void SetUp() override {
    storage::SavedThread old = thread(1, 200);
    old.activities = storage::Shared<ActivityEntry>(
        {activity(1, 50, "run", protocol::ActivityState::Running), activity(1, 150, "edit")});
    old.changes = storage::Shared<changes::ChangeEntry>({change(1, 150)});
    file.save(snapshot({old, thread(2, 1)}, 1));
    h.open(file.project, file.path);
  }
  // Starts a read of thread `id`'s older history; its result lands in the
  // returned slot once the application has run.
  std::shared_ptr<std::optional<base::Result<void>>> read(std::uint64_t id, bool whole, bool* started = nullptr) {
    auto out = std::make_shared<std::optional<base::Result<void>>>();
    h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
      std::optional<fendrel::Task<base::Result<void>>> task = ai.read_history(id, whole, cx);
      if (started)
        *started = task.has_value();
      if (task)
        cx.app()
            .foreground_executor()
            .spawn([task = std::move(*task), out]() mutable { return paging_keep(std::move(task), out); })
            .detach();
    });
    return out;
  }
  const Thread& old(const Ai& ai) { return ai.threads[*ai.thread_index(1)]; }
};

TEST_F(PagedPanel, PagesGoInFrontOfTheThreadAndOfWhatIsKnownSaved) {
  auto first = read(1, false);
  EXPECT_TRUE(h.read([&](const Ai& ai, const fendrel::App&) { return old(ai).loading_history; }));
  bool again = true;
  read(1, false, &again);
  EXPECT_FALSE(again) << "one read per thread at a time";
  h.cx.run_until_parked();
  ASSERT_TRUE(first->has_value() && first->value().has_value());
  h.read([&](const Ai& ai, const fendrel::App&) {
    const Thread& t = old(ai);
    EXPECT_FALSE(t.loading_history);
    EXPECT_EQ(t.history_start, 120u);
    ASSERT_EQ(t.messages->size(), 80u);
    EXPECT_EQ(t.messages->front().body.view(), "Message 120");
    ASSERT_EQ(t.activities->size(), 1u) << "the page's items and no older ones";
    EXPECT_EQ(t.changes->size(), 1u);
    const storage::SavedThread& saved = ai.persistence->saved->threads[0];
    EXPECT_EQ(saved.history_start, 120u);
    EXPECT_EQ(saved.messages->size(), 80u);
  });

  auto whole = read(1, true);
  h.cx.run_until_parked();
  ASSERT_TRUE(whole->has_value() && whole->value().has_value());
  h.read([&](const Ai& ai, const fendrel::App&) {
    const Thread& t = old(ai);
    EXPECT_EQ(t.history_start, 0u);
    ASSERT_EQ(t.messages->size(), 200u);
    EXPECT_EQ(t.messages->front().body.view(), "Message 0");
    ASSERT_EQ(t.activities->size(), 2u);
    EXPECT_EQ(t.activities->front().item.state, protocol::ActivityState::Interrupted)
        << "a step saved running comes back interrupted";
    EXPECT_EQ(ai.persistence->saved->threads[0].activities->front().item.state, protocol::ActivityState::Running)
        << "the saved form stays what the file holds";
  });
  bool more = true;
  read(1, false, &more);
  EXPECT_FALSE(more) << "nothing older";
  // The repaired step differs from the file: the next save writes it, and
  // only it (the messages are shared with what is known saved).
  const std::int64_t revision = file.revision();
  h.cx.advance_clock(std::chrono::milliseconds(400));
  h.cx.run_until_parked();
  EXPECT_EQ(file.revision(), revision + 1);
  EXPECT_EQ(file.count("SELECT COUNT(*) FROM conversation_messages WHERE thread=1"), 200);
}

TEST_F(PagedPanel, ReadsThatCannotStartOrNoLongerFitChangeNothing) {
  // No history before the first message.
  bool started = true;
  read(2, false, &started);
  EXPECT_FALSE(started);
  read(7, false, &started);
  EXPECT_FALSE(started) << "no such thread";

  // A storage error stands: it becomes the thread's, and nothing is read.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.persistence->error = "Chat changes are not saved."; });
  read(1, false, &started);
  EXPECT_FALSE(started);
  EXPECT_EQ(h.read([&](const Ai& ai, const fendrel::App&) { return old(ai).history_error; }),
            "Chat changes are not saved.");
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.persistence->error.reset(); });

  // The thread deleted while its page was read.
  auto gone = read(1, false);
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads.erase(ai.threads.begin()); ai.selected = 0; });
  h.cx.run_until_parked();
  ASSERT_TRUE(gone->has_value());
  EXPECT_EQ(gone->value().error().message, "The thread is gone.");
}

TEST_F(PagedPanel, APageWhoseHistoryMovedOrWhoseFileChangedIsNotApplied) {
  // The thread's start moved while the page was read: a later read owns it.
  auto moved = read(1, false);
  h.update([&](Ai& ai, fendrel::Window&, Cx&) { ai.threads[*ai.thread_index(1)].history_start = 150; });
  h.cx.run_until_parked();
  ASSERT_TRUE(moved->has_value());
  EXPECT_EQ(moved->value().error().message, "Earlier messages changed while loading. Try again.");
  h.read([&](const Ai& ai, const fendrel::App&) {
    EXPECT_TRUE(old(ai).messages->empty());
    EXPECT_TRUE(old(ai).loading_history);
  });
  h.update([&](Ai& ai, fendrel::Window&, Cx&) {
    Thread& t = ai.threads[*ai.thread_index(1)];
    t.history_start = 200;
    t.loading_history = false;
  });

  // Another window saved the project before the read ran.
  auto changed = read(1, false);
  storage::Snapshot theirs = snapshot({thread(1, 200), thread(2, 1)}, 1);
  const std::int64_t at = file.revision();
  file.save(theirs, at, std::nullopt);
  h.cx.run_until_parked();
  ASSERT_TRUE(changed->has_value());
  const std::string message = "Saved history changed while loading. Retry to read the latest saved page.";
  EXPECT_EQ(changed->value().error().message, message);
  h.read([&](const Ai& ai, const fendrel::App&) {
    EXPECT_EQ(old(ai).history_error, message);
    EXPECT_FALSE(old(ai).loading_history);
    EXPECT_TRUE(old(ai).messages->empty());
  });

  // A payload that stops decoding while paging.
  file.exec("UPDATE conversation_messages SET payload='{' WHERE thread=1 AND position=150");
  h.update([&](Ai& ai, fendrel::Window&, Cx&) { ai.persistence->revision = file.revision(); });
  auto broken = read(1, false);
  h.cx.run_until_parked();
  ASSERT_TRUE(broken->has_value());
  EXPECT_EQ(broken->value().error().message, "Saved conversations could not be read. They have been left unchanged.");
}

TEST_F(PagedPanel, AReadStartedWhileASaveIsInFlightAcceptsThatSave) {
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.threads[1].title = fendrel::SharedString("Changed");
    ai.save_now(cx);
    EXPECT_TRUE(ai.persistence->saving);
  });
  auto page = read(1, false);
  h.cx.run_until_parked();
  ASSERT_TRUE(page->has_value());
  EXPECT_TRUE(page->value().has_value()) << page->value().error().message;
  EXPECT_EQ(h.read([&](const Ai& ai, const fendrel::App&) { return old(ai).messages->size(); }), 80u);
}

TEST_F(PagedPanel, APanelGoneBeforeItsPageArrivesTakesNothing) {
  auto page = read(1, false);
  h.drop();
  ASSERT_TRUE(page->has_value());
  EXPECT_EQ(page->value().error().message, "entity released");
}

TEST_F(PagedPanel, OnlyTheLatestSearchIsRunAndShown) {
  const auto type = [&](const std::string& text) {
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      ai.search_input.update(cx.app(), [&](Ai::TextInput& input, fendrel::Context<Ai::TextInput>& icx) {
        input.replace_all(text, window, icx);
      });
    });
  };
  // Two keystrokes within one frame: the first query never lands.
  type("message 1");
  type("  MESSAGE 19 ");
  h.read([](const Ai& ai, const fendrel::App&) {
    EXPECT_EQ(ai.history_search.query, "message 19");
    EXPECT_TRUE(ai.history_search.searching);
  });
  h.cx.run_until_parked();
  EXPECT_TRUE(h.read([](const Ai& ai, const fendrel::App&) { return ai.history_search.hits.empty(); }))
      << "nothing before 120 ms";
  h.cx.advance_clock(std::chrono::milliseconds(120));
  h.cx.run_until_parked();
  h.read([](const Ai& ai, const fendrel::App&) {
    EXPECT_FALSE(ai.history_search.searching);
    ASSERT_EQ(ai.history_search.hits.size(), 1u) << "only thread 1 holds \"Message 19\"";
    EXPECT_EQ(ai.history_search.hits.at(1).view(), "Message 19");
  });

  // Blank and issue queries clear the hits and search nothing.
  for (const char* text : {"   ", "#12"}) {
    type(text);
    h.cx.advance_clock(std::chrono::milliseconds(200));
    h.cx.run_until_parked();
    h.read([&](const Ai& ai, const fendrel::App&) {
      EXPECT_TRUE(ai.history_search.hits.empty()) << text;
      EXPECT_FALSE(ai.history_search.searching) << text;
    });
  }

  // A saved message that cannot be read fails the whole search.
  file.message_row(2, 5, "not json", "message 19");
  type("message 19");
  h.cx.advance_clock(std::chrono::milliseconds(120));
  h.cx.run_until_parked();
  h.read([](const Ai& ai, const fendrel::App&) {
    EXPECT_TRUE(ai.history_search.hits.empty());
    EXPECT_EQ(ai.history_search.error, "Saved conversations could not be read. They have been left unchanged.");
  });
}

}  // namespace
}  // namespace desktop::ai::storage_testing

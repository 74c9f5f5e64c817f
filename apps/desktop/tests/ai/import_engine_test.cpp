// Past chats copied in through the real engine program, from Claude Code
// transcripts written into a temporary HOME as Claude Code writes them: the
// empty thread's card counts them, the copy shows its progress, an engine
// killed part way fails the chat it was copying with nothing left behind
// while the rest go on, and a failed one is not copied again, a new engine
// or not.
#include <signal.h>

#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "a11y_probe.h"
#include "desktop/ai/import/import.h"
#include "desktop/shell/look.h"
#include "engine_turn_fixture.h"
#include "fendrel_component/init.h"
#include "history/transcript_files.h"
#include "tavrolith_ui/assets/assets.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
using Cx = fendrel::Context<Ai>;

struct ImportEngine : engine_turn::EngineTurn {
  static constexpr int k_chats = 3;

  void SetUp() override {
    // No Codex here: its listing fails and the finder moves on.
    environment.set("TAVROLITH_CODEX", (folder.path() / "no-codex").string());
    const std::filesystem::path project = folder.path() / "project";
    std::filesystem::create_directories(project);
    std::string key;
    for (const char c : project.string())
      key += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    const std::filesystem::path transcripts = folder.path() / "home/.claude/projects" / key;
    const std::int64_t now = engine::test::seconds_now();
    for (int i = 0; i < k_chats; ++i) {
      // Claude Code names its sessions by UUID.
      const std::string id = "0000c4a7-0000-4000-8000-00000000000" + std::to_string(i);
      engine::test::Line first = engine::test::user_line("u-" + id, nullptr, prompt(i));
      first["cwd"] = project.string();
      const std::filesystem::path file = transcripts / (id + ".jsonl");
      engine::test::write_transcript(file, {first, engine::test::assistant_line("a-" + id, "u-" + id, reply(i))});
      engine::test::set_mtime(file, now - 600 * (i + 1));
    }
    // The card is drawn in the application's look, under the window root.
    h.cx.update([](fendrel::App& app) {
      app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>());
      fendrel_component::init(app);
      shell::apply_look(shell::built_in_look(), app);
    });
    h.layers = true;
    engine_turn::EngineTurn::SetUp();
  }

  static std::string prompt(int i) { return "Question number " + std::to_string(i); }
  static std::string reply(int i) { return "Answer number " + std::to_string(i); }

  std::optional<Ai::PastChats> card() {
    return h.read([](const Ai& ai, const fendrel::App&) { return ai.past_chats(thread_view::now()); });
  }
  // The chosen sessions' states and errors, for failure messages.
  std::string rows() {
    return h.read([](const Ai& ai, const fendrel::App&) {
      std::string out;
      for (const std::string& id : ai.import.order) {
        const ImportEntry& entry = ai.import.rows.at(id);
        out += id + ": " + std::to_string(static_cast<int>(entry.state)) + " " + entry.error.value_or("") + "\n";
      }
      return out;
    });
  }
  std::vector<const Thread*> imported(const Ai& ai) {
    std::vector<const Thread*> found;
    for (const Thread& thread : ai.threads)
      if (thread.imported)
        found.push_back(&thread);
    return found;
  }
};

TEST_F(ImportEngine, TheCardCountsCopiesAndFailsTheRestWhenTheEngineDies) {
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.import.hints = true;
    ai.run_hints(window, cx);
  });
  ASSERT_TRUE(settle_until([&] {
    const std::optional<Ai::PastChats> shown = card();
    return shown && shown->recent.size() == static_cast<std::size_t>(k_chats);
  })) << "the card offers the three recent chats";
  testing::A11yProbe probe(h.cx, *h.window);

  // Held still, the engine cannot answer: the card shows the first copy.
  const std::optional<std::uint32_t> pid = engine_pid();
  ASSERT_TRUE(pid.has_value());
  ASSERT_EQ(::kill(static_cast<pid_t>(*pid), SIGSTOP), 0);
  ASSERT_TRUE(probe.press("Import 3 chats")) << probe.texts();
  // "Copying 1 of 3 past chats…"
  const std::optional<Ai::PastChats> copying = card();
  ASSERT_TRUE(copying.has_value());
  EXPECT_TRUE(copying->progress);
  EXPECT_EQ(copying->done, 0u);
  EXPECT_EQ(copying->total, 3u);
  const auto card_named = [&](const char* id) {
    return probe.node_of(fendrel::ElementId::name(fendrel::SharedString::from_static(id))).has_value();
  };
  EXPECT_TRUE(card_named("ai-past-chats")) << "the progress card";
  ASSERT_EQ(::kill(static_cast<pid_t>(*pid), SIGCONT), 0);

  // Killed once the first copy is in: the chat it was copying fails with the
  // connection's message, no thread is made for it, and the rest go on.
  ASSERT_TRUE(settle_until([&] {
    return h.read([&](const Ai& ai, const fendrel::App&) { return !imported(ai).empty(); });
  })) << rows();
  ASSERT_EQ(::kill(static_cast<pid_t>(*pid), SIGKILL), 0);
  ASSERT_TRUE(settle_until([&] {
    const std::optional<Ai::PastChats> shown = card();
    return shown && !shown->progress && shown->failed > 0;
  })) << "the failures show";
  EXPECT_TRUE(card_named("ai-past-chats-failed"));
  // The card offers no button to copy the failed chats again.
  EXPECT_FALSE(probe.find("Retry")) << "the failed card has no such button";
  h.read([&](const Ai& ai, const fendrel::App&) {
    const std::vector<const Thread*> copies = imported(ai);
    const std::optional<Ai::PastChats> shown = ai.past_chats(thread_view::now());
    EXPECT_EQ(copies.size() + shown->failed, static_cast<std::size_t>(k_chats));
    EXPECT_EQ(ai.threads.size(), 1 + copies.size()) << "a failed copy leaves no thread";
    for (const Thread* copy : copies)
      EXPECT_EQ(copy->messages->size(), 2u) << "no empty thread";
    EXPECT_TRUE(shown->error.has_value());
    return 0;
  });

  // A new engine copies nothing again: the failures stay as they are.
  const std::size_t copied = h.read([&](const Ai& ai, const fendrel::App&) { return imported(ai).size(); });
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.reconnect(cx); });
  ASSERT_TRUE(settle_until([&] {
    return h.read([](const Ai& ai, const fendrel::App&) { return ai.engine_state == protocol::EngineState::Connected; });
  }));
  h.cx.run_until_parked();
  EXPECT_EQ(h.read([&](const Ai& ai, const fendrel::App&) { return imported(ai).size(); }), copied);
  ASSERT_TRUE(card().has_value());
  EXPECT_EQ(card()->failed, static_cast<std::size_t>(k_chats) - copied);
}

// The engine dies while the first chat is being copied: that one fails
// with the connection's message, and the queue goes on. A chat that a
// thread of the panel already holds is imported, not failed, and the next
// open starts a new engine, which copies the one left.
TEST_F(ImportEngine, ALostEngineFailsOnlyTheChatItWasCopying) {
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.import.hints = true;
    ai.run_hints(window, cx);
  });
  ASSERT_TRUE(settle_until([&] {
    const std::optional<Ai::PastChats> shown = card();
    return shown && shown->recent.size() == static_cast<std::size_t>(k_chats);
  })) << "the card offers the three recent chats";
  testing::A11yProbe probe(h.cx, *h.window);
  // Newest first: chat 0 is copied first, chat 2 last.
  const std::string copying = "0000c4a7-0000-4000-8000-000000000000";
  const std::string held = "0000c4a7-0000-4000-8000-000000000002";
  h.update([&](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].session_id = held; });

  // Held still, the engine answers nothing before it is killed.
  const std::optional<std::uint32_t> pid = engine_pid();
  ASSERT_TRUE(pid.has_value());
  ASSERT_EQ(::kill(static_cast<pid_t>(*pid), SIGSTOP), 0);
  ASSERT_TRUE(probe.press("Import 3 chats")) << probe.texts();
  ASSERT_EQ(::kill(static_cast<pid_t>(*pid), SIGKILL), 0);
  ASSERT_TRUE(settle_until([&] {
    const std::optional<Ai::PastChats> shown = card();
    return shown && !shown->progress;
  })) << rows();
  h.read([&](const Ai& ai, const fendrel::App&) {
    EXPECT_TRUE(ai.import.queue.empty());
    EXPECT_FALSE(ai.import.importing.has_value());
    for (const std::string& id : ai.import.order) {
      SCOPED_TRACE(id);
      const ImportEntry& entry = ai.import.rows.at(id);
      EXPECT_EQ(entry.state, id == copying ? ImportRow::Failed : ImportRow::Imported);
      EXPECT_EQ(entry.error.has_value(), id == copying);
    }
    const std::vector<const Thread*> copies = imported(ai);
    EXPECT_EQ(copies.size(), 1u) << "the held chat is not copied again";
    if (!copies.empty()) {
      EXPECT_EQ(copies[0]->imported, std::optional<std::string>("0000c4a7-0000-4000-8000-000000000001"));
    }
    return 0;
  });
}

}  // namespace
}  // namespace desktop::ai

// The transcript's controls on a panel over the fake engine: what a link
// click opens (the test platform records the system opener), what Run
// types, when the rewind confirmation opens and starts a rewind, and that
// handlers of a deleted thread do nothing.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "a11y_probe.h"
#include "files/files_support.h"
#include "panel_fixture.h"
#include "support/temp_folder.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
using testing::PanelHarness;

// Holds one panel over the fake engine, with a real folder on disk behind it. The two vectors
// gather the events the panel emits, so a test can tell "nothing was asked for" from "asked for
// once". m_folder is declared before h and so destroyed after it: the folder outlasts the panel
// opened on it.
class MessageActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files::test::make_tree(m_folder.path(), {"src/a.rs"});
    // A link whose name looks like a project file but whose target lies outside the folder.
    // LinksOpenProjectFilesAndWebAddressesOnly expects "hosts.rs" to be refused, which a check of
    // the name alone would not do.
    std::filesystem::create_symlink("/etc/hosts", m_folder.path() / "hosts.rs");
    // Under the window root, whose notification list would show a notice.
    h.cx.update([](fendrel::App& app) { testing::program_look(app); });
    h.layers = true;
    h.open(m_folder.path());
    // Subscribing needs the panel, so this comes after open(). The subscriptions are stored in
    // h.watching, and the handlers write into this fixture's own vectors.
    h.cx.update([&](fendrel::App& app) {
      h.watching.push_back(app.subscribe<RunInTerminal>(
          *h.panel, [&](fendrel::Entity<Ai>, const RunInTerminal& event, fendrel::App&) { typed.push_back(event); }));
      h.watching.push_back(app.subscribe<changes::OpenFile>(
          *h.panel, [&](fendrel::Entity<Ai>, const changes::OpenFile& event, fendrel::App&) { opened.push_back(event); }));
    });
    // A rewindable thread: Claude Code with a session, two turns.
    h.update([](Ai& ai, fendrel::Window&, Ai::Cx&) {
      // The prompts stand at positions 0 and 2 of the messages, and these positions are what the
      // tests pass to ask_rewind and confirm_rewind. The turn numbers, 1 and 2, are a separate
      // count that toggle_turn uses.
      Thread& thread = ai.threads[0];
      thread.provider = protocol::Provider::Claude;
      thread.session_id = "session-1";
      thread.messages.mut() = {
          Message{Role::User, fendrel::SharedString("one"), std::string("1:prompt:r1"), {}, 100, 0},
          Message{Role::Assistant, fendrel::SharedString("r1"), std::string("1:a"), {}, 101, 102},
          Message{Role::User, fendrel::SharedString("two"), std::string("2:prompt:r2"), {}, 200, 0},
          Message{Role::Assistant, fendrel::SharedString("r2"), std::string("2:a"), {}, 201, 202},
      };
    });
  }
  std::uint64_t thread_id() {
    return h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[0].id; });
  }
  // Passes on click_link's own answer: true when the click opened something, false when it was
  // refused.
  bool click(const std::string& target, bool right = false) {
    return h.update([&](Ai& ai, fendrel::Window& w, Ai::Cx& cx) { return ai.click_link(target, right, w, cx); });
  }
  // The texts of the window as drawn, notices included.
  std::string texts() {
    // Pending work has to finish before the probe reads the window. Otherwise a notice raised by
    // the last click could still be undrawn and the comparison would pass too early.
    h.cx.run_until_parked();
    return testing::A11yProbe(h.cx, *h.window).texts();
  }
  std::vector<std::string> urls() { return h.cx.platform()->opened_urls(); }

  engine::test::TempFolder m_folder;
  PanelHarness h;
  std::vector<RunInTerminal> typed;
  std::vector<changes::OpenFile> opened;
};

// A link opens a project file or goes to the desktop's opener; any other
// target does nothing and says nothing, and neither does the opener.
TEST_F(MessageActionsTest, LinksOpenProjectFilesAndWebAddressesOnly) {
  const std::string before = texts();
  // Each entry fails for its own reason: a scheme other than https, a path in the home folder or
  // above the project, a control character in a web address, a symlink that leads out, a bare
  // anchor, and a file that does not exist.
  const char* const refused[] = {
      "ftp://example.com/file", "file:///etc/passwd", "data:text/html,<script>1</script>", "~/.ssh/id_rsa",
      "javascript:alert(1)",    "../../etc/passwd",   "https://example.com/\x07",          "hosts.rs",
      "#anchor",                "missing.rs",
  };
  for (const char* target : refused) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(click(target));
    EXPECT_EQ(texts(), before) << "nothing is shown";
  }
  EXPECT_TRUE(urls().empty());
  EXPECT_TRUE(opened.empty());

  // The right click comes first, while the list of opened addresses is still empty. The exact
  // one-entry list expected after the left click then also proves that the right click added
  // nothing.
  EXPECT_FALSE(click("https://example.com/docs", true)) << "a right click opens nothing";
  EXPECT_TRUE(click("https://example.com/docs"));
  EXPECT_EQ(urls(), std::vector<std::string>{"https://example.com/docs"});
  EXPECT_EQ(texts(), before) << "the opener's link says nothing either";

  // A link counts lines and columns from 1 and FilePosition counts from 0, so 3:9 arrives as {2,
  // 8}.
  EXPECT_TRUE(click("src/a.rs:3:9"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], (changes::OpenFile{"src/a.rs", changes::FilePosition{2, 8}}));
  // Still the one web address from before: a project file goes out as an OpenFile event and not to
  // the system opener.
  EXPECT_EQ(urls().size(), 1u);
}

TEST_F(MessageActionsTest, RunAsksTheTerminalToRunTheCommand) {
  h.update([](Ai& ai, fendrel::Window&, Ai::Cx& cx) { ai.run_code("ls -la", cx); });
  // One call gives exactly one event. The size is asserted first because the next line indexes the
  // vector.
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_EQ(typed[0], (RunInTerminal{"ls -la", true}));
}

TEST_F(MessageActionsTest, RewindAsksFirstAndMovesBetweenPrompts) {
  const std::uint64_t id = thread_id();
  h.update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) { ai.ask_rewind(id, 0, cx); });
  // Asking again while a confirmation is open moves it: action_turn goes from 0 to 2 and the
  // action stays ConfirmRewind.
  h.update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) { ai.ask_rewind(id, 2, cx); });
  h.read([](const Ai& ai, const fendrel::App&) {
    EXPECT_EQ(ai.threads[0].prompt_action, fork::PromptAction::ConfirmRewind);
    EXPECT_EQ(ai.threads[0].action_turn, 2u);
    return 0;
  });
  EXPECT_EQ(h.thread([](const Thread& t, const fendrel::App&) { return t.messages->size(); }), 4u)
      << "asking started something";
  // Confirming the other prompt does nothing; this one starts the rewind
  // of its turn.
  EXPECT_FALSE(h.update([&](Ai& ai, fendrel::Window& w, Ai::Cx& cx) { return ai.confirm_rewind(id, 0, w, cx); }));
  EXPECT_TRUE(h.update([&](Ai& ai, fendrel::Window& w, Ai::Cx& cx) { return ai.confirm_rewind(id, 2, w, cx); }));
  // The cut is made at the confirmed prompt. Position 2 and what follows go, positions 0 and 1
  // stay, and fork_at becomes "r1", which belongs to the first turn, the last one kept.
  h.read([](const Ai& ai, const fendrel::App&) {
    EXPECT_FALSE(ai.threads[0].prompt_action);
    EXPECT_EQ(ai.threads[0].messages->size(), 2u) << "the second turn is cut";
    EXPECT_EQ(ai.threads[0].fork_at, "r1");
    return 0;
  });
}

TEST_F(MessageActionsTest, RewindDoesNothingWhileTheThreadCannotRewind) {
  const std::uint64_t id = thread_id();
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*set)(Thread&);
    // Whether the confirmation still opens (the checks come at Confirm).
    bool opens;
  };
  // A running turn or another prompt action stops the question itself. The other states let it
  // open and are refused at Confirm, so both stages are covered.
  const Case cases[] = {
      {"running", [](Thread& t) { t.busy = true; }, false},
      {"forking", [](Thread& t) { t.prompt_action = fork::PromptAction::ForkThrough; }, false},
      {"cursor", [](Thread& t) { t.provider = protocol::Provider::Cursor; }, true},
      {"no session", [](Thread& t) { t.session_id.reset(); }, true},
      {"archived", [](Thread& t) { t.archived = true; }, true},
      {"blocked", [](Thread& t) { t.unconfirmed = true; }, true},
      {"queue paused", [](Thread& t) { t.queue_paused = true; }, true},
  };
  for (const Case& c : cases) {
    // All cases share one thread, so every field that a case may set is put back first. Without
    // this, busy from "running" would also refuse the cases after it. A new case that sets another
    // field needs its reset here.
    h.update([&](Ai& ai, fendrel::Window&, Ai::Cx&) {
      Thread& t = ai.threads[0];
      t.busy = false;
      t.prompt_action.reset();
      t.provider = protocol::Provider::Claude;
      t.session_id = "session-1";
      t.archived = t.unconfirmed = t.queue_paused = false;
      c.set(t);
    });
    h.update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) { ai.ask_rewind(id, 2, cx); });
    const bool open = h.read([](const Ai& ai, const fendrel::App&) {
      return ai.threads[0].prompt_action == fork::PromptAction::ConfirmRewind;
    });
    EXPECT_EQ(open, c.opens) << c.name;
    // Checked for all cases, including those where no confirmation opened: calling confirm_rewind
    // directly does not get past the refusal.
    EXPECT_FALSE(h.update([&](Ai& ai, fendrel::Window& w, Ai::Cx& cx) { return ai.confirm_rewind(id, 2, w, cx); }))
        << c.name;
    if (c.opens) {
      const bool still = h.read([](const Ai& ai, const fendrel::App&) {
        return ai.threads[0].prompt_action == fork::PromptAction::ConfirmRewind;
      });
      EXPECT_TRUE(still) << c.name << ": a refused confirm closes nothing";
    }
  }
  // Looks at the engine once after the loop, so it covers the asks and confirms of all the cases
  // together.
  EXPECT_TRUE(h.engine->sent().empty()) << "nothing goes to the engine";
}

TEST_F(MessageActionsTest, HandlersOfAGoneThreadDoNothing) {
  // An id that no thread of this panel has, as a row still on screen would hold after its thread
  // was deleted.
  const std::uint64_t gone = thread_id() + 1000;
  h.update([&](Ai& ai, fendrel::Window& w, Ai::Cx& cx) {
    ai.ask_rewind(gone, 0, cx);
    ai.cancel_rewind(gone, cx);
    EXPECT_FALSE(ai.confirm_rewind(gone, 0, w, cx));
    ai.toggle_message(gone, 0, cx);
    ai.toggle_turn(gone, 1, cx);
  });
  // The remaining thread must be untouched. A handler that fell back to the first or the selected
  // thread when the id is not found would show up here.
  h.read([](const Ai& ai, const fendrel::App&) {
    EXPECT_FALSE(ai.threads[0].prompt_action);
    EXPECT_TRUE(ai.threads[0].open_messages.empty());
    EXPECT_TRUE(ai.threads[0].open_turns.empty());
    return 0;
  });
  // A row whose message a rewind cut: the position is past the messages.
  const std::uint64_t id = thread_id();
  // Here the id is valid and only the position is wrong: 40 against four messages. The handlers
  // have to check it before indexing.
  h.update([&](Ai& ai, fendrel::Window& w, Ai::Cx& cx) {
    ai.ask_rewind(id, 40, cx);
    EXPECT_FALSE(ai.confirm_rewind(id, 40, w, cx));
  });
  EXPECT_TRUE(h.engine->sent().empty()) << "nothing goes to the engine";
}

TEST_F(MessageActionsTest, FoldsToggle) {
  const std::uint64_t id = thread_id();
  h.update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
    // Messages fold by position and turns by turn number. The two values differ, 2 and 1, so a
    // mix-up of the two sets would fail below.
    ai.toggle_message(id, 2, cx);
    ai.toggle_turn(id, 1, cx);
  });
  h.read([](const Ai& ai, const fendrel::App&) {
    EXPECT_EQ(ai.threads[0].open_messages, (std::set<std::uint64_t>{2}));
    EXPECT_EQ(ai.threads[0].open_turns, (std::set<std::uint64_t>{1}));
    return 0;
  });
  // The same calls again take the entries back out, leaving both sets empty as they began.
  h.update([&](Ai& ai, fendrel::Window&, Ai::Cx& cx) {
    ai.toggle_message(id, 2, cx);
    ai.toggle_turn(id, 1, cx);
  });
  h.read([](const Ai& ai, const fendrel::App&) {
    EXPECT_TRUE(ai.threads[0].open_messages.empty());
    EXPECT_TRUE(ai.threads[0].open_turns.empty());
    return 0;
  });
}

}  // namespace
}  // namespace desktop::ai

// Drafts, sending, the queue, steering, the stash, stop and retry over the
// fake engine.
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/storage/records.h"
#include "fendrel/testing/keystrokes.h"
#include "fendrel_component/init.h"
#include "panel_fixture.h"
#include "queue_fixture.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
namespace event = engine::protocol::event;
using testing::PanelHarness;
using Cx = fendrel::Context<Ai>;

TEST(QueueDraft, EmptyLabelAndPrompt) {
  queue::Draft blank = testing::draft_of("  \n\t");
  EXPECT_TRUE(blank.empty());
  EXPECT_EQ(blank.label(), "");
  blank.attachments.push_back(testing::attachment_of("a.txt"));
  EXPECT_FALSE(blank.empty());

  EXPECT_EQ(testing::draft_of("one\n\ntwo    three ").label(), "one two three");
  queue::Draft fix = testing::draft_of(" ");
  fix.action = actions::MessageAction::Fix;
  EXPECT_FALSE(fix.empty());
  EXPECT_EQ(fix.label(), "Fix");
  queue::Draft pictures = testing::draft_of("");
  pictures.attachments = {testing::attachment_of("shot.png", protocol::AttachmentKind::Image), testing::attachment_of("b.txt")};
  EXPECT_EQ(pictures.label(), pictures.attachments[0].label());

  queue::Draft explain = testing::draft_of("  the parser ");
  explain.action = actions::MessageAction::Explain;
  const std::string explain_prompt =
      "Explain the code or behavior I describe in this project, using relevant file references and a concrete "
      "example. If I give no scope, explain the project's structure and main execution flow. Do not edit files.";
  EXPECT_EQ(explain.prompt(), explain_prompt + "\n\nFocus:\nthe parser");
  explain.text = "   ";
  EXPECT_EQ(explain.prompt(), explain_prompt);
  EXPECT_EQ(testing::draft_of("  plain \n").prompt(), "plain");
}

// The one white-space rule of the panel, Unicode's, for every draft.
TEST(QueueDraft, UnicodeWhiteSpaceIsWhiteSpaceInEveryDraftTest) {
  struct Case {
    const char* text;
    bool empty;
    const char* label;
    const char* prompt;
  };
  const Case cases[] = {
      {"\u00a0\u00a0", true, "", ""},                               // no-break spaces
      {"\u3000", true, "", ""},                                     // an ideographic space
      {"\u2003\n\u00a0\u2028 ", true, "", ""},                      // an em space, a line separator
      {"\u00a0one\u3000\u3000two\u00a0", false, "one two", "one\u3000\u3000two"},
      {"caf\xe9\u00a0x", false, "caf\xe9 x", "caf\xe9\u00a0x"},       // a byte that is no UTF-8 is text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const queue::Draft draft = testing::draft_of(c.text);
    EXPECT_EQ(draft.empty(), c.empty);
    EXPECT_EQ(draft.label(), c.label);
    EXPECT_EQ(draft.prompt(), c.prompt);
  }
}

TEST(QueueDraft, SettingsLineNamesThePermissionAsTheAgentDoes) {
  struct Case {
    protocol::Permission permission;
    protocol::Provider provider;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {protocol::Permission::Standard, protocol::Provider::Codex, "Workspace"},
      {protocol::Permission::Standard, protocol::Provider::Claude, "Ask for approval"},
      {protocol::Permission::Auto, protocol::Provider::Codex, "Auto-review"},
      {protocol::Permission::Auto, protocol::Provider::Cursor, "Auto"},
      {protocol::Permission::ReadOnly, protocol::Provider::Claude, "Read only"},
      {protocol::Permission::AcceptEdits, protocol::Provider::Codex, "Accept edits"},
      {protocol::Permission::DontAsk, protocol::Provider::Claude, "Don't ask"},
      {protocol::Permission::FullAccess, protocol::Provider::Codex, "Full access"},
  };
  for (const Case& c : cases) {
    queue::Draft draft;
    draft.options.permission = c.permission;
    EXPECT_EQ(draft.settings_label(c.provider), std::string("Agent \u00b7 Session default \u00b7 ") + c.shown);
  }
  queue::Draft full;
  full.options.mode = protocol::Mode::Plan;
  full.options.permission = protocol::Permission::ReadOnly;
  full.attachments = {testing::attachment_of("a"), testing::attachment_of("b")};
  EXPECT_EQ(full.settings_label(protocol::Provider::Claude), "Plan \u00b7 Session default \u00b7 Read only \u00b7 2 attached");
  full.options.model = "opus";
  full.options.effort = "high";
  full.attachments.clear();
  EXPECT_EQ(full.settings_label(protocol::Provider::Claude), "Plan \u00b7 opus \u00b7 Read only \u00b7 high");
}

TEST(QueueDraft, JsonKeysInOrderAndTheOptionalAction) {
  queue::Draft draft = testing::draft_of("hi");
  const std::string written = base::json::encode(draft).value();
  EXPECT_LT(written.find("\"text\""), written.find("\"attachments\""));
  EXPECT_LT(written.find("\"attachments\""), written.find("\"action\":null"));
  EXPECT_LT(written.find("\"action\""), written.find("\"options\""));
  EXPECT_EQ(base::json::decode<queue::Draft>(written).value(), draft);

  std::string without_action = written;
  without_action.erase(without_action.find("\"action\":null,"), std::string("\"action\":null,").size());
  EXPECT_EQ(base::json::decode<queue::Draft>(without_action).value(), draft);
  EXPECT_FALSE(base::json::decode<queue::Draft>(R"({"text":"a","attachments":[],"action":null})").has_value());
  const std::string options = written.substr(written.find("\"options\":") + 10);
  EXPECT_TRUE(base::json::decode<queue::Draft>(R"({"later":1,"text":"hi","attachments":[],"options":)" + options)
                  .has_value())
      << "keys not listed are skipped";
  EXPECT_FALSE(
      base::json::decode<queue::Draft>(R"({"text":"hi","text":"again","attachments":[],"options":)" + options)
          .has_value())
      << "a key given twice is refused";
  EXPECT_FALSE(base::json::decode<queue::Draft>(R"({"text":7,"attachments":[],"options":)" + options).has_value())
      << "a value of the wrong type is refused";

  queue::QueuedMessage queued{std::numeric_limits<std::uint64_t>::max(), draft};
  queued.draft.action = actions::MessageAction::Review;
  EXPECT_EQ(base::json::decode<queue::QueuedMessage>(base::json::encode(queued).value()).value(), queued);
}

struct QueuePanel : ::testing::Test {
  PanelHarness h;
  void SetUp() override { h.open(); }

  void compose(std::string_view text) {
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      ai.threads[ai.selected].composer.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
        composer.set_value(text, window, icx);
      });
    });
  }
  std::string composer_text() {
    return h.read([](const Ai& ai, const fendrel::App& app) {
      return ai.threads[ai.selected].composer.read(app).text().to_string();
    });
  }
  void send(std::string_view text) {
    compose(text);
    h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.send(window, cx); });
    h.cx.run_until_parked();
  }
  std::vector<protocol::command::Send> sends() {
    std::vector<protocol::command::Send> found;
    for (const protocol::Command& command : h.engine->sent_by(1))
      if (const auto* send = std::get_if<protocol::command::Send>(&command))
        found.push_back(*send);
    return found;
  }
  template <class F>
  auto at(F&& f) {
    return h.read([&](const Ai& ai, const fendrel::App&) { return f(ai.threads[0]); });
  }
  void end_turn(protocol::TurnStatus status = protocol::TurnStatus::Completed) {
    const std::uint64_t turn = at([](const Thread& t) { return t.turn; });
    h.push(0, turn, event::Done{status, std::nullopt});
  }
  std::vector<std::string> queued_texts() {
    return at([](const Thread& t) {
      std::vector<std::string> texts;
      for (const queue::QueuedMessage& m : t.queue)
        texts.push_back(m.draft.text);
      return texts;
    });
  }
};

TEST_F(QueuePanel, SendStartsATurnThenQueuesBehindItAndDrainsInOrder) {
  send("first message of a rather long thread title that goes past the cut");
  ASSERT_EQ(sends().size(), 1u);
  const protocol::command::Send first = sends()[0];
  EXPECT_EQ(first.turn, 1u);
  EXPECT_EQ(first.text, "first message of a rather long thread title that goes past the cut");
  at([](const Thread& t) {
    EXPECT_TRUE(t.busy);
    EXPECT_EQ(t.status, "Sending");
    EXPECT_EQ(t.title.view(), "first message of a rather long thread title that");
    EXPECT_EQ(t.messages->back().provider_id, std::optional<std::string>("1:prompt"));
  });
  EXPECT_EQ(composer_text(), "");

  send("second");
  send("third");
  EXPECT_EQ(sends().size(), 1u);
  EXPECT_EQ(queued_texts(), (std::vector<std::string>{"second", "third"}));
  EXPECT_EQ(at([](const Thread& t) { return t.queue[1].id; }), 2u);

  end_turn();
  ASSERT_EQ(sends().size(), 2u);
  EXPECT_EQ(sends()[1].text, "second");
  EXPECT_EQ(sends()[1].turn, 2u);
  end_turn();
  ASSERT_EQ(sends().size(), 3u);
  EXPECT_EQ(sends()[2].text, "third");
  EXPECT_TRUE(queued_texts().empty());
  EXPECT_EQ(at([](const Thread& t) { return t.title.view(); }),
            "first message of a rather long thread title that") << "later sends keep the title";
}

TEST_F(QueuePanel, ADraftOfNoBreakAndIdeographicSpacesIsNotSent) {
  send("\u00a0\u3000\u00a0");
  EXPECT_TRUE(sends().empty());
  EXPECT_TRUE(queued_texts().empty());
  EXPECT_FALSE(at([](const Thread& t) { return t.busy; }));
}

TEST_F(QueuePanel, AFullQueueRefusesAndThePausedIdleQueueTakesTheNewMessageAtItsEnd) {
  send("running");
  for (int i = 0; i < 20; ++i)
    send("queued " + std::to_string(i));
  send("one too many");
  EXPECT_EQ(queued_texts().size(), 20u);
  EXPECT_EQ(at([](const Thread& t) { return t.error; }),
            std::optional<std::string>("The queue holds up to 20 messages. Edit or remove a queued message first."));
  EXPECT_EQ(composer_text(), "one too many") << "the composer keeps a refused message";

  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.stop(cx); });
  end_turn(protocol::TurnStatus::Interrupted);
  EXPECT_TRUE(at([](const Thread& t) { return t.queue_paused && !t.busy; }));
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].queue.resize(1); });
  send("after the paused one");
  EXPECT_EQ(sends().size(), 1u) << "nothing passes a paused queue";
  EXPECT_EQ(queued_texts(), (std::vector<std::string>{"queued 0", "after the paused one"}));
}

TEST_F(QueuePanel, RetryAfterAFailedSendSendsTheFailedDraftOnce) {
  send("works");
  end_turn();
  h.engine->fail_sends("The local engine connection is closed.");
  send("fails");
  at([](const Thread& t) {
    EXPECT_EQ(t.last_outcome, protocol::TurnStatus::Failed);
    EXPECT_TRUE(t.queue_paused);
    EXPECT_EQ(t.error, std::optional<std::string>("The local engine connection is closed."));
    ASSERT_TRUE(t.last_submission);
    EXPECT_EQ(t.last_submission->text, "fails");
  });
  EXPECT_EQ(composer_text(), "fails");
  h.engine->fail_sends(std::nullopt);
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].options.model = "newer"; });
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.retry(window, cx); });
  ASSERT_EQ(sends().size(), 2u);
  EXPECT_EQ(sends()[1].text, "fails");
  EXPECT_EQ(sends()[1].options.model, std::optional<std::string>("newer")) << "retry uses the options shown now";
  EXPECT_EQ(composer_text(), "") << "the retried message leaves the composer";

  end_turn(protocol::TurnStatus::Completed);
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.retry(window, cx); });
  EXPECT_EQ(sends().size(), 2u) << "a completed turn is not retried";
}

TEST_F(QueuePanel, AFailedQueuedSendIsRetriedOnceAndLeavesTheQueue) {
  send("running");
  send("queued");
  h.engine->fail_sends("The local engine connection is closed.");
  end_turn();
  EXPECT_EQ(queued_texts(), std::vector<std::string>{"queued"});
  h.engine->fail_sends(std::nullopt);
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.retry(window, cx); });
  ASSERT_EQ(sends().size(), 2u);
  EXPECT_EQ(sends()[1].text, "queued");
  EXPECT_TRUE(queued_texts().empty()) << "the retried message is not sent again from the queue";
}

TEST_F(QueuePanel, SteeringSendsIntoTheTurnAndADisconnectionFreesTheThread) {
  send("running");
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].session_id = "s1"; });
  send("steer me");
  send("other");
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.steer_queued(1, cx); });
  EXPECT_EQ(at([](const Thread& t) { return t.steering; }), std::optional<std::uint64_t>(1));
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.steer_queued(2, cx); });
  EXPECT_EQ(at([](const Thread& t) { return t.steering; }), std::optional<std::uint64_t>(1)) << "one steer at a time";

  const std::uint64_t turn = at([](const Thread& t) { return t.turn; });
  h.push(0, turn, event::SteerResult{7, std::nullopt});
  EXPECT_EQ(at([](const Thread& t) { return t.steering; }), std::optional<std::uint64_t>(1)) << "a stale answer";
  h.push(0, turn, event::SteerResult{1, std::nullopt});
  at([](const Thread& t) {
    EXPECT_FALSE(t.steering);
    EXPECT_EQ(t.messages->back().body.view(), "steer me");
    EXPECT_FALSE(t.messages->back().provider_id);
    EXPECT_EQ(t.turn, 1u);
  });
  EXPECT_EQ(queued_texts(), std::vector<std::string>{"other"});

  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.steer_queued(2, cx); });
  h.engine->broadcast(event::Connection{protocol::EngineState::Disconnected, "The engine stopped.", std::nullopt});
  h.cx.run_until_parked();
  at([](const Thread& t) {
    EXPECT_FALSE(t.steering);
    EXPECT_TRUE(t.queue_paused);
    EXPECT_EQ(t.error, std::optional<std::string>("The engine stopped."));
  });
  EXPECT_EQ(queued_texts(), std::vector<std::string>{"other"});

  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].options.model = "other-model"; });
  send("different");
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].error.reset(); });
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.steer_queued(3, cx); });
  EXPECT_EQ(at([](const Thread& t) { return t.error; }),
            std::optional<std::string>("This message uses different settings. Send it after the current turn."));
}

TEST_F(QueuePanel, StashRefusesTheTwentyFirstAndRestoresJoined) {
  for (int i = 0; i < 20; ++i) {
    compose("draft " + std::to_string(i));
    h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.stash_shortcut(window, cx); });
  }
  compose("twenty-first");
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.stash_shortcut(window, cx); });
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.stash.size(); }), 20u);
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.stash.front().text; }), "draft 19");
  EXPECT_EQ(at([](const Thread& t) { return t.error; }),
            std::optional<std::string>("The stash holds up to 20 drafts. Restore or remove one first."));
  EXPECT_EQ(composer_text(), "twenty-first");

  compose("a  \n");
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.restore_stashed(0, window, cx); });
  EXPECT_EQ(composer_text(), "a\n\ndraft 19");
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.stash.size(); }), 19u);

  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    ai.threads[0].attachments.assign(8, testing::attachment_of("x"));
    ai.stash[0].attachments.assign(1, testing::attachment_of("y"));
  });
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.restore_stashed(0, window, cx); });
  EXPECT_EQ(at([](const Thread& t) { return t.error; }), std::optional<std::string>("Attach at most 8 items per message."));
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.stash.size(); }), 19u);
}

TEST_F(QueuePanel, EditsAndDragsReorderWithoutLosingAMessage) {
  send("running");
  send("one");
  send("two");
  send("three");
  const std::uint64_t thread = at([](const Thread& t) { return t.id; });
  h.update([&](Ai& ai, fendrel::Window&, Cx& cx) { ai.move_queued(queue::QueueDrag{{}, thread, 3}, 1, cx); });
  EXPECT_EQ(queued_texts(), (std::vector<std::string>{"three", "one", "two"}));
  h.update([&](Ai& ai, fendrel::Window&, Cx& cx) { ai.move_queued(queue::QueueDrag{{}, thread, 3}, 2, cx); });
  EXPECT_EQ(queued_texts(), (std::vector<std::string>{"one", "two", "three"}));
  h.update([&](Ai& ai, fendrel::Window&, Cx& cx) { ai.move_queued(queue::QueueDrag{{}, thread + 9, 3}, 1, cx); });
  EXPECT_EQ(queued_texts(), (std::vector<std::string>{"one", "two", "three"})) << "a drag from another thread";

  compose("half typed");
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.edit_queued(2, window, cx); });
  EXPECT_EQ(composer_text(), "two");
  EXPECT_TRUE(at([](const Thread& t) { return t.queue_paused; }));
  compose("two, edited");
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.send(window, cx); });
  EXPECT_EQ(queued_texts(), (std::vector<std::string>{"one", "two, edited", "three"}));
  EXPECT_EQ(composer_text(), "half typed");
  EXPECT_FALSE(at([](const Thread& t) { return t.queue_paused; }));

  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.send_queued_now(3, window, cx); });
  EXPECT_TRUE(at([](const Thread& t) { return t.stopping && t.send_next_now; }));
  end_turn(protocol::TurnStatus::Interrupted);
  ASSERT_EQ(sends().size(), 2u);
  EXPECT_EQ(sends()[1].text, "three") << "send-now goes out when the stopped turn ends";
}

TEST_F(QueuePanel, DismissingTheErrorOfAnIdleThreadForgetsTheRetry) {
  send("x");
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].error = "busy error"; });
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.dismiss_error(cx); });
  EXPECT_TRUE(at([](const Thread& t) { return !t.error && t.last_submission.has_value(); }));
  end_turn(protocol::TurnStatus::Failed);
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.dismiss_error(cx); });
  EXPECT_FALSE(at([](const Thread& t) { return t.last_submission.has_value(); }));
}

TEST_F(QueuePanel, TheNamedThreadFieldsAreTheRecordsOwn) {
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    Thread& t = ai.threads[0];
    t.pending.clear();
    t.send_next_now = true;
    t.unconfirmed = true;
    t.staging = 2;
    ai.menu_thread = t.id;
    t.steering = 4;
    t.creating_worktree = true;
    t.prompt_action = fork::PromptAction::ForkBefore;
  });
  at([](const Thread& t) {
    EXPECT_TRUE(t.pending.empty());
    EXPECT_TRUE(t.send_next_now);
    EXPECT_TRUE(t.unconfirmed);
    EXPECT_EQ(t.staging, 2u);
    EXPECT_EQ(t.steering, std::optional<std::uint64_t>(4));
    EXPECT_TRUE(t.creating_worktree);
    EXPECT_EQ(t.prompt_action, fork::PromptAction::ForkBefore);
  });
  send("blocked");
  EXPECT_TRUE(sends().empty()) << "an open thread menu and every guard hold the send";
}

TEST_F(QueuePanel, ContinueOffersOnlyCutOffThreadsAndSendsEachOnce) {
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    for (int i = 0; i < 4; ++i)
      ai.add_thread(fendrel::SharedString("t"), window, cx);
    for (Thread& t : ai.threads) {
      t.last_submission = testing::draft_of("was running");
      t.last_outcome = protocol::TurnStatus::Interrupted;
      t.session_id = "s" + std::to_string(t.id);
    }
    ai.threads[1].archived = true;
    ai.threads[2].session_id.reset();
    ai.threads[3].last_outcome = protocol::TurnStatus::Completed;
  });
  const std::vector<std::uint64_t> ids = h.read([](const Ai& ai, const fendrel::App&) {
    std::vector<std::uint64_t> all;
    for (const Thread& t : ai.threads)
      all.push_back(t.id);
    return all;
  });
  h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) { ai.offer_continue(ids, window, cx); });
  const auto offer = h.read([](const Ai& ai, const fendrel::App&) { return ai.continue_choices; });
  ASSERT_EQ(offer.size(), 2u) << "archived, session-less and completed threads are not offered";
  EXPECT_EQ(offer[0].first, ids[0]);
  EXPECT_EQ(offer[1].first, ids[4]);

  // The second offered thread is deleted before Continue; Continue is
  // clicked twice in one frame.
  h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.threads.pop_back();
    ai.continue_chosen(cx);
    ai.continue_chosen(cx);
  });
  const auto sent = sends();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].text.size(), 157u);
  EXPECT_EQ(sent[0].chat.thread, ids[0]);
  EXPECT_EQ(sent[0].resume, std::optional<std::string>("s" + std::to_string(ids[0])));

  // A thread whose history cannot be read gets nothing.
  h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
    Thread& t = ai.threads[1];
    t.messages.mut().clear();
    t.history_start = 5;
    t.last_outcome = protocol::TurnStatus::Interrupted;
    t.session_id = "x";
    ai.pending_continues = {t.id, 999};
    ai.drain_continues(cx);
  });
  EXPECT_EQ(sends().size(), 1u);
  EXPECT_TRUE(h.read([](const Ai& ai, const fendrel::App&) { return ai.pending_continues.empty(); }));
}

TEST_F(QueuePanel, HugeDraftsAndIdsAtTheEndOfTheRange) {
  std::string huge(5'000'000, 'x');
  for (std::size_t i = 0; i < huge.size(); i += 50)
    huge[i] = '\n';
  EXPECT_EQ(testing::draft_of(huge).label().size(), huge.size() - 1) << "a line break becomes one space";
  send("running");
  compose(huge);
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.send(window, cx); });
  EXPECT_EQ(at([](const Thread& t) { return t.queue.back().draft.text.size(); }), huge.size());

  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].next_queued = std::numeric_limits<std::uint64_t>::max(); });
  send("last id");
  send("no id left");
  EXPECT_EQ(queued_texts(), (std::vector<std::string>{huge, "last id"}));
  EXPECT_EQ(at([](const Thread& t) { return t.queue.back().id; }), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(composer_text(), "no id left") << "a message without an id of its own stays in the composer";

  // Answers for an unknown request or turn change nothing.
  const std::uint64_t turn = at([](const Thread& t) { return t.turn; });
  h.push(0, turn, event::SteerResult{std::numeric_limits<std::uint64_t>::max(), std::nullopt});
  h.push(0, turn + 5, event::Done{protocol::TurnStatus::Completed, std::nullopt});
  EXPECT_TRUE(at([](const Thread& t) { return t.busy && t.queue.size() == 2; }));
  EXPECT_EQ(sends().size(), 1u);
}

TEST_F(QueuePanel, TheSendCommandCarriesTheTurnTheFolderTheSessionAndTheFork) {
  struct Case {
    const char* name;
    void (*set)(Thread&);
    std::uint64_t turn;
    const char* cwd;
    std::optional<std::string> resume;
    std::optional<std::string> fork;
  };
  const Case cases[] = {
      {"a new thread", [](Thread&) {}, 1, "/tmp/tavrolith-panel-project", std::nullopt, std::nullopt},
      {"turn 7 of a thread with a session",
       [](Thread& t) {
         t.turn = 6;
         t.session_id = "s-6";
       },
       7, "/tmp/tavrolith-panel-project", "s-6", std::nullopt},
      {"a thread in a worktree",
       [](Thread& t) {
         engine::worktrees::Worktree tree;
         tree.path = "/tmp/wt";
         tree.cwd = "/tmp/wt/app";
         t.worktree = tree;
       },
       1, "/tmp/wt/app", std::nullopt, std::nullopt},
      {"a fork the first send makes", [](Thread& t) { t.fork_at = "other-session:"; }, 1,
       "/tmp/tavrolith-panel-project", std::nullopt, "other-session:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.engine->clear_sent();
    h.update([&](Ai& ai, fendrel::Window&, Cx&) {
      Thread& t = ai.threads[0];
      t.busy = false;
      t.turn = 0;
      t.session_id.reset();
      t.fork_at.reset();
      t.worktree.reset();
      t.options.account = "/tmp/old-account";
      c.set(t);
    });
    send("go");
    ASSERT_EQ(sends().size(), 1u);
    const protocol::command::Send sent = sends()[0];
    EXPECT_EQ(sent.turn, c.turn);
    EXPECT_EQ(sent.provider, protocol::Provider::Codex);
    EXPECT_EQ(sent.cwd, std::filesystem::path(c.cwd));
    EXPECT_EQ(sent.resume, c.resume);
    EXPECT_EQ(sent.fork, c.fork);
    EXPECT_FALSE(sent.options.account.has_value()) << "the account chosen for the turn replaces the draft's";
    EXPECT_EQ(sent.text, "go") << "no hand-over seed without a hand-off";
    EXPECT_EQ(at([](const Thread& t) { return t.messages->back().provider_id; }),
              std::optional<std::string>(std::to_string(c.turn) + ":prompt"));
    end_turn();
  }
}

TEST_F(QueuePanel, AnAttachmentAloneSendsAndTitlesKeepToFortyEightCharacters) {
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].attachments = {testing::attachment_of("notes.txt")}; });
  send("   ");
  ASSERT_EQ(sends().size(), 1u);
  EXPECT_EQ(sends()[0].text, "");
  ASSERT_EQ(sends()[0].attachments.size(), 1u);
  EXPECT_EQ(at([](const Thread& t) { return std::string(t.title.view()); }), sends()[0].attachments[0].label());
  EXPECT_TRUE(at([](const Thread& t) { return t.attachments.empty(); })) << "the composer was cleared";

  struct Case {
    const char* name;
    void (*set)(Thread&);
    std::string text;
    std::string title;
  };
  std::string wide;
  for (int i = 0; i < 50; ++i)
    wide += "\xc3\xa9";  // é, two bytes each
  const Case cases[] = {
      {"cut at 48 characters, not bytes", [](Thread&) {}, wide, wide.substr(0, 96)},
      {"a named thread keeps its title", [](Thread& t) { t.named = true; }, "renamed?", "Kept"},
      {"a thread with messages keeps its title",
       [](Thread& t) {
         Message m;
         m.role = Role::User;
         t.messages.mut().push_back(m);
       },
       "more", "Kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    end_turn();
    h.update([&](Ai& ai, fendrel::Window&, Cx&) {
      Thread& t = ai.threads[0];
      t.messages.mut().clear();
      t.named = false;
      t.title = fendrel::SharedString("Kept");
      c.set(t);
    });
    send(c.text);
    EXPECT_EQ(at([](const Thread& t) { return std::string(t.title.view()); }), c.title);
  }
}

TEST_F(QueuePanel, AForkWaitsForItsSourceToFinish) {
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.add_thread(fendrel::SharedString("Source"), window, cx);
    ai.threads[0].busy = true;
    ai.threads[0].turn = 3;
    ai.threads[0].session_id = "source-session";
    ai.selected = 1;
    ai.threads[1].fork_at = "source-session:";
  });
  send("continue the fork");
  EXPECT_TRUE(sends().empty());
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[1].error; }),
            std::optional<std::string>(
                "The conversation this was forked from is still running. Send again once it finishes."));
  EXPECT_EQ(composer_text(), "continue the fork") << "the composer keeps the refused message";
  const std::uint64_t source = h.read([](const Ai& ai, const fendrel::App&) { return ai.threads[0].id; });
  h.push(source, 3, event::Done{protocol::TurnStatus::Completed, std::nullopt});
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.send(window, cx); });
  ASSERT_EQ(sends().size(), 1u);
  EXPECT_EQ(sends()[0].fork, std::optional<std::string>("source-session:"));
}

TEST_F(QueuePanel, QueueIdsCountUpAndAreNeverReused) {
  send("running");
  send("one");
  send("two");
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].queue.pop_back(); });
  send("three");
  end_turn();
  send("four");
  EXPECT_EQ(at([](const Thread& t) {
              std::vector<std::uint64_t> ids;
              for (const queue::QueuedMessage& m : t.queue)
                ids.push_back(m.id);
              return ids;
            }),
            (std::vector<std::uint64_t>{3, 4})) << "ids 1 and 2 went, with their messages";
}

TEST_F(QueuePanel, StopPausesTheQueueAndSendsOneStop) {
  struct Case {
    const char* name;
    bool busy;
    bool stopping;
    std::optional<std::string> fails;
    std::size_t stops;
    bool stopping_after;
  };
  const Case cases[] = {
      {"a running turn", true, false, std::nullopt, 1, true},
      {"a stop already asked for", true, true, std::nullopt, 0, true},
      {"an idle thread", false, false, std::nullopt, 0, false},
      {"a page that cannot send", true, false, "This project has been closed.", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.engine->clear_sent();
    h.engine->fail_sends(c.fails);
    h.update([&](Ai& ai, fendrel::Window&, Cx&) {
      Thread& t = ai.threads[0];
      t.busy = c.busy;
      t.stopping = c.stopping;
      t.queue_paused = false;
      t.error.reset();
      t.queue_edit = queue::QueueEdit{9, {}, false};
    });
    h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.stop(cx); });
    std::size_t stops = 0;
    for (const protocol::Command& command : h.engine->sent_by(1))
      stops += std::holds_alternative<protocol::command::Stop>(command);
    EXPECT_EQ(stops, c.stops);
    at([&](const Thread& t) {
      EXPECT_TRUE(t.queue_paused);
      EXPECT_TRUE(t.queue_edit->was_paused) << "ending the edit keeps the queue paused";
      EXPECT_EQ(t.stopping, c.stopping_after);
      EXPECT_EQ(t.error, c.fails);
      if (c.stops == 1) {
        EXPECT_EQ(t.status, "Stopping");
      }
    });
  }
  h.engine->fail_sends(std::nullopt);

  // Stopping one step names the thread's turn; a deleted thread gets nothing.
  h.engine->clear_sent();
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.threads[0].turn = 4;
    ai.stop_agent(ai.threads[0].id, "tool-7", cx);
    ai.stop_agent(12345, "tool-7", cx);
  });
  const std::vector<protocol::Command> sent = h.engine->sent_by(1);
  ASSERT_EQ(sent.size(), 1u);
  const auto* stop = std::get_if<protocol::command::StopAgent>(&sent[0]);
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->turn, 4u);
  EXPECT_EQ(stop->activity, "tool-7");
}

TEST_F(QueuePanel, StoppingWithTwoQueuedSendsNothingMore) {
  send("running");
  send("one");
  send("two");
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.stop(cx); });
  EXPECT_EQ(at([](const Thread& t) { return t.status; }), "Stopping");
  end_turn(protocol::TurnStatus::Interrupted);
  EXPECT_EQ(sends().size(), 1u);
  EXPECT_EQ(queued_texts(), (std::vector<std::string>{"one", "two"}));
  at([](const Thread& t) {
    EXPECT_TRUE(t.queue_paused);
    EXPECT_EQ(t.last_outcome, protocol::TurnStatus::Interrupted);
  });
}

TEST_F(QueuePanel, SteeringAnswersAndTheSteeringKey) {
  send("running");
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].session_id = "s"; });
  const std::uint64_t turn = at([](const Thread& t) { return t.turn; });

  // Nothing to steer: the key goes on.
  EXPECT_FALSE(h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { return ai.steer_shortcut(window, cx); }));
  // The composer's content is queued and steered at once.
  compose("steer from the composer");
  EXPECT_TRUE(h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { return ai.steer_shortcut(window, cx); }));
  EXPECT_EQ(composer_text(), "");
  EXPECT_EQ(at([](const Thread& t) { return t.steering; }), std::optional<std::uint64_t>(1));
  std::size_t steers = 0;
  for (const protocol::Command& command : h.engine->sent_by(1))
    if (const auto* steer = std::get_if<protocol::command::Steer>(&command)) {
      ++steers;
      EXPECT_EQ(steer->turn, turn);
      EXPECT_EQ(steer->request, 1u);
      EXPECT_EQ(steer->text, "steer from the composer");
    }
  EXPECT_EQ(steers, 1u);

  // The message left the queue before the engine said yes: steering ends,
  // nothing is added.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].queue.clear(); });
  const std::size_t before = at([](const Thread& t) { return t.messages->size(); });
  h.push(0, turn, event::SteerResult{1, std::nullopt});
  EXPECT_FALSE(at([](const Thread& t) { return t.steering.has_value(); }));
  EXPECT_EQ(at([](const Thread& t) { return t.messages->size(); }), before);

  // A refusal keeps the message and pauses the queue.
  send("refused one");
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) { ai.steer_queued(2, cx); });
  h.push(0, turn, event::SteerResult{2, std::string("The agent cannot take a message now.")});
  at([](const Thread& t) {
    EXPECT_FALSE(t.steering);
    EXPECT_TRUE(t.queue_paused);
    EXPECT_EQ(t.error, std::optional<std::string>("The agent cannot take a message now."));
  });
  EXPECT_EQ(queued_texts(), std::vector<std::string>{"refused one"});

  // A full queue refuses to steer the composer's content and keeps it.
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    Thread& t = ai.threads[0];
    t.error.reset();
    while (t.queue.size() < 20)
      t.queue.push_back({t.next_queued++, testing::draft_of("filler")});
  });
  compose("no room");
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.steer_draft(window, cx); });
  EXPECT_EQ(composer_text(), "no room");
  EXPECT_EQ(at([](const Thread& t) { return t.error; }),
            std::optional<std::string>("The queue holds up to 20 messages. Edit or remove a queued message first."));
}

TEST_F(QueuePanel, TheStashKeyRestoresOneDraftOrOpensThePanel) {
  const auto stash_key = [&] { h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.stash_shortcut(window, cx); }); };
  const auto open = [&] { return h.read([](const Ai& ai, const fendrel::App&) { return ai.stash_open; }); };
  stash_key();
  EXPECT_FALSE(open()) << "an empty stash does not open";
  compose("only one");
  stash_key();
  EXPECT_EQ(composer_text(), "");
  stash_key();
  EXPECT_EQ(composer_text(), "only one") << "one draft comes back at once";
  stash_key();
  compose("second");
  stash_key();
  stash_key();
  EXPECT_TRUE(open()) << "two drafts open the panel";
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.stash.front().text; }), "second")
      << "the newest first";
  stash_key();
  EXPECT_FALSE(open());

  // Eight attachments fill a message: a stashed draft with more is refused.
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    ai.threads[0].attachments.assign(4, testing::attachment_of("mine"));
    ai.stash[0].attachments.assign(4, testing::attachment_of("stashed"));
    ai.stash[0].action = actions::MessageAction::Fix;
  });
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.restore_stashed(0, window, cx); });
  at([](const Thread& t) {
    EXPECT_EQ(t.attachments.size(), 8u) << "exactly eight is allowed";
    EXPECT_EQ(t.action, actions::MessageAction::Fix);
  });
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.stash[0].attachments.assign(8, testing::attachment_of("more")); });
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.restore_stashed(0, window, cx); });
  EXPECT_EQ(at([](const Thread& t) { return t.attachments.size(); }), 8u);
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.stash.size(); }), 1u) << "the stash keeps it";
}

TEST_F(QueuePanel, AQueueEditSavedEmptyRemovesAndCancelledLeavesTheMessage) {
  send("running");
  send("one");
  send("two");
  compose("mine");
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.edit_queued(1, window, cx); });
  compose("changed, then cancelled");
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.finish_queue_edit(false, window, cx); });
  EXPECT_EQ(queued_texts(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(composer_text(), "mine");

  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.edit_queued(2, window, cx); });
  compose("  ");
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.finish_queue_edit(true, window, cx); });
  EXPECT_EQ(queued_texts(), std::vector<std::string>{"one"}) << "saved empty, it leaves the queue";

  // The turn ends while the edit is open: nothing leaves; ending the edit
  // brings the running queue back and sends the edited head.
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.edit_queued(1, window, cx); });
  end_turn();
  EXPECT_EQ(sends().size(), 1u);
  compose("one, edited");
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.finish_queue_edit(true, window, cx); });
  ASSERT_EQ(sends().size(), 2u);
  EXPECT_EQ(sends()[1].text, "one, edited");
  EXPECT_EQ(composer_text(), "mine");
}

TEST_F(QueuePanel, ASecondContinueClickKeepsTheThreadsStillWaiting) {
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.pending_continues = {ai.threads[0].id};
    ai.continue_chosen(cx);
  });
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.pending_continues.size(); }), 1u)
      << "choices already taken leave the pending list alone";
}

TEST_F(QueuePanel, ContinueSendsTheFixedPromptWithTheCurrentOptionsAndLeavesTheQueue) {
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    Thread& t = ai.threads[0];
    t.last_submission = testing::draft_of("was running");
    t.last_outcome = protocol::TurnStatus::Interrupted;
    t.session_id = "s";
    t.options.model = "now-chosen";
    t.queue = {{1, testing::draft_of("waiting")}};
    t.queue_paused = true;
    EXPECT_TRUE(ai.continue_thread(0, cx));
    EXPECT_FALSE(ai.continue_thread(0, cx)) << "a running thread cannot continue";
    static_cast<void>(window);
  });
  ASSERT_EQ(sends().size(), 1u);
  EXPECT_EQ(sends()[0].text,
            "Your previous turn was interrupted. Before anything else, check whether your most recent action "
            "completed. Don't repeat it if it did. Then continue the task.");
  EXPECT_EQ(sends()[0].options.model, std::optional<std::string>("now-chosen"));
  EXPECT_EQ(queued_texts(), std::vector<std::string>{"waiting"});
}

TEST_F(QueuePanel, TheQueueIsSavedWithTheThreadExactlyAsShown) {
  storage::SavedThread saved;
  saved.id = 4;
  queue::Draft review = testing::draft_of("");
  review.action = actions::MessageAction::Review;
  review.attachments = {testing::attachment_of("a.txt")};
  review.options.model = "m";
  saved.queue = {{7, review}, {9, testing::draft_of("line one\nline two")}};
  saved.next_queued = 10;
  saved.queue_paused = true;
  saved.queue_edit = queue::QueueEdit{9, testing::draft_of("before"), false};
  saved.last_submission = testing::draft_of("last");
  saved.last_outcome = protocol::TurnStatus::Failed;
  const base::Result<std::string> written = base::json::encode(saved);
  ASSERT_TRUE(written.has_value());
  const base::Result<storage::SavedThread> read = base::json::decode<storage::SavedThread>(*written);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->queue, saved.queue);
  EXPECT_EQ(read->next_queued, 10u);
  EXPECT_TRUE(read->queue_paused);
  EXPECT_EQ(read->queue_edit, saved.queue_edit);
  EXPECT_EQ(read->last_submission, saved.last_submission);
  EXPECT_EQ(read->last_outcome, saved.last_outcome);
}

TEST_F(QueuePanel, AHundredThousandLinesQueueAndSendWhole) {
  std::string lines;
  for (int i = 0; i < 100'000; ++i)
    lines += "l\n";
  send("running");
  compose(lines);
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.send(window, cx); });
  end_turn();
  ASSERT_EQ(sends().size(), 2u);
  EXPECT_EQ(sends()[1].text.size(), lines.size() - 1) << "trimmed at its end only";
  EXPECT_EQ(at([](const Thread& t) { return t.title.view(); }), "running");
}

TEST_F(QueuePanel, CtrlEnterIsKeptFromTheWindowOnlyWhenItSteered) {
  // Keys draw frames, and the queue's buttons want the component theme.
  h.cx.update([](fendrel::App& app) { fendrel_component::init(app); });
  std::optional<bool> propagated;
  const fendrel::Subscription after = h.cx.update([&](fendrel::App& app) {
    return app.intercept_keystrokes([&](const fendrel::KeystrokeEvent&, fendrel::Window&, fendrel::App& app) {
      propagated = app.propagate_event();
      return true;
    });
  });
  send("running");
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.threads[0].session_id = "s";
    ai.focus_thread(window, cx);
  });
  compose("steer this");
  const auto press = [&] {
    propagated.reset();
    fendrel::testing::simulate_keystrokes(fendrel::testing::test_window(h.cx, *h.window), "ctrl-enter");
    h.cx.run_until_parked();
  };
  press();
  EXPECT_EQ(propagated, std::optional<bool>(false)) << "it steered";
  EXPECT_EQ(at([](const Thread& t) { return t.steering; }), std::optional<std::uint64_t>(1));
  compose("waits for the answer");
  press();
  EXPECT_EQ(propagated, std::optional<bool>(true)) << "a steer in flight: the key goes on";
  // On to the composer the panel draws, whose Enter sends: the thread is
  // running, so the message waits in the queue.
  EXPECT_EQ(composer_text(), "");
  const std::vector<std::string> queued = queued_texts();
  ASSERT_EQ(queued.size(), 2u) << "the steer's message stays queued until it is answered";
  EXPECT_TRUE(queued[1].ends_with("waits for the answer")) << queued[1];
}

}  // namespace
}  // namespace desktop::ai

// Drafts, sending, the queue, steering, the stash, stop and retry over the
// fake engine.
#include <limits>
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

queue::Draft queue_test_draft(std::string text) {
  queue::Draft draft;
  draft.text = std::move(text);
  return draft;
}

protocol::Attachment queue_test_file(std::string name, protocol::AttachmentKind kind = protocol::AttachmentKind::File) {
  protocol::Attachment attachment;
  attachment.name = name;
  attachment.path = "/tmp/" + name;
  attachment.kind = kind;
  return attachment;
}

TEST(QueueDraft, EmptyLabelAndPrompt) {
  queue::Draft blank = queue_test_draft("  \n\t");
  EXPECT_TRUE(blank.empty());
  EXPECT_EQ(blank.label(), "");
  blank.attachments.push_back(queue_test_file("a.txt"));
  EXPECT_FALSE(blank.empty());

  EXPECT_EQ(queue_test_draft("one\n\ntwo    three ").label(), "one two three");
  queue::Draft fix = queue_test_draft(" ");
  fix.action = actions::MessageAction::Fix;
  EXPECT_FALSE(fix.empty());
  EXPECT_EQ(fix.label(), "Fix");
  queue::Draft pictures = queue_test_draft("");
  pictures.attachments = {queue_test_file("shot.png", protocol::AttachmentKind::Image), queue_test_file("b.txt")};
  EXPECT_EQ(pictures.label(), pictures.attachments[0].label());

  queue::Draft explain = queue_test_draft("  the parser ");
  explain.action = actions::MessageAction::Explain;
  const std::string explain_prompt =
      "Explain the code or behavior I describe in this project, using relevant file references and a concrete "
      "example. If I give no scope, explain the project's structure and main execution flow. Do not edit files.";
  EXPECT_EQ(explain.prompt(), explain_prompt + "\n\nFocus:\nthe parser");
  explain.text = "   ";
  EXPECT_EQ(explain.prompt(), explain_prompt);
  EXPECT_EQ(queue_test_draft("  plain \n").prompt(), "plain");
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
  full.attachments = {queue_test_file("a"), queue_test_file("b")};
  EXPECT_EQ(full.settings_label(protocol::Provider::Claude), "Plan \u00b7 Session default \u00b7 Read only \u00b7 2 attached");
  full.options.model = "opus";
  full.options.effort = "high";
  full.attachments.clear();
  EXPECT_EQ(full.settings_label(protocol::Provider::Claude), "Plan \u00b7 opus \u00b7 Read only \u00b7 high");
}

TEST(QueueDraft, JsonKeysInOrderAndTheOptionalAction) {
  queue::Draft draft = queue_test_draft("hi");
  const std::string written = base::json::encode(draft).value();
  EXPECT_LT(written.find("\"text\""), written.find("\"attachments\""));
  EXPECT_LT(written.find("\"attachments\""), written.find("\"action\":null"));
  EXPECT_LT(written.find("\"action\""), written.find("\"options\""));
  EXPECT_EQ(base::json::decode<queue::Draft>(written).value(), draft);

  std::string without_action = written;
  without_action.erase(without_action.find("\"action\":null,"), std::string("\"action\":null,").size());
  EXPECT_EQ(base::json::decode<queue::Draft>(without_action).value(), draft);
  EXPECT_FALSE(base::json::decode<queue::Draft>(R"({"text":"a","attachments":[],"action":null})").has_value());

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
    ai.threads[0].attachments.assign(8, queue_test_file("x"));
    ai.stash[0].attachments.assign(1, queue_test_file("y"));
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
      t.last_submission = queue_test_draft("was running");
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
  EXPECT_EQ(queue_test_draft(huge).label().size(), huge.size() - 1) << "a line break becomes one space";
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

}  // namespace
}  // namespace desktop::ai

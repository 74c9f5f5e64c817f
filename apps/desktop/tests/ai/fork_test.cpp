// Forks, rewinds, prompt edits and hand-offs: the prompt identities and cut
// points as tables, then the operations on a panel over the fake engine.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "base/text.h"
#include "desktop/ai/fork/plan.h"
#include "desktop/ai/handoff/dialog.h"
#include "desktop/ai/handoff/record.h"
#include "desktop/ai/preferences.h"
#include "a11y_probe.h"
#include "desktop/shell/look.h"
#include "fendrel_component/init.h"
#include "fendrel_component/root/window_state.h"
#include "tavrolith_ui/assets/assets.h"
#include "panel_fixture.h"
#include "queue_fixture.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
namespace event = engine::protocol::event;
using testing::PanelHarness;
using Cx = fendrel::Context<Ai>;
using Named = std::optional<std::pair<std::uint64_t, std::string>>;

// Builds a user message with any id, or none at all. The cases use it for what prompt() cannot
// make: unnamed prompts such as "2:prompt", malformed ids, imported messages without an id and
// blank texts.
Message user(std::optional<std::string> id, std::string text = "ask") {
  Message made;
  made.role = Role::User;
  made.body = fendrel::SharedString(std::move(text));
  made.provider_id = std::move(id);
  return made;
}

// The id has the form turn, ":prompt:", reference: prompt(2, "r2") gives "2:prompt:r2" with the
// text "prompt 2". An empty text is replaced by that default, so a blank prompt has to be built
// with user().
Message prompt(std::uint64_t turn, std::string reference, std::string text = "") {
  if (text.empty())
    text = "prompt " + std::to_string(turn);
  return user(std::to_string(turn) + ":prompt:" + reference, std::move(text));
}

// The id carries the turn but no reference: reply(2) gives "2:reply". A fork point therefore has
// to come from the prompt of the turn, never from its reply.
Message reply(std::uint64_t turn, std::string text = "done", Role role = Role::Assistant) {
  Message made;
  made.role = role;
  made.body = fendrel::SharedString(std::move(text));
  made.provider_id = std::to_string(turn) + ":reply";
  made.ended = 1;
  return made;
}

// Three readings of one id are compared. is_prompt wants the user role and the prompt marker, even
// when the number is unreadable; prompt_turn also wants a number and a colon after the marker;
// message_turn wants just a number before the first colon, whatever the role.
TEST(ForkIdentity, PromptTurnsAndMessageTurns) {
  struct Case {
    const char* id;
    Role role;
    bool is_prompt;
    // Everything after the second colon is the reference, so "abc:def" stays whole. "7:prompt:" is
    // named with an empty reference, while "7:prompt" is not named yet.
    Named named;
    // Must fit 64 unsigned bits: 18446744073709551615 is read, while one more gives no turn
    // instead of wrapping to 0. A leading plus is accepted, a minus is not, and "12" without a
    // colon has no turn.
    std::optional<std::uint64_t> turn;
  };
  const Case cases[] = {
      {"7:prompt", Role::User, true, std::nullopt, 7},
      {"7:prompt:", Role::User, true, Named{{7, ""}}, 7},
      {"7:prompt:abc:def", Role::User, true, Named{{7, "abc:def"}}, 7},
      {"+7:prompt:r", Role::User, true, Named{{7, "r"}}, 7},
      {"-7:prompt:r", Role::User, true, std::nullopt, std::nullopt},
      {":prompt:r", Role::User, true, std::nullopt, std::nullopt},
      {"x:prompt:r", Role::User, true, std::nullopt, std::nullopt},
      {"+:prompt:r", Role::User, true, std::nullopt, std::nullopt},
      {"18446744073709551616:prompt:r", Role::User, true, std::nullopt, std::nullopt},
      {"18446744073709551615:prompt:r", Role::User, true,
       Named{{std::numeric_limits<std::uint64_t>::max(), "r"}}, std::numeric_limits<std::uint64_t>::max()},
      {"7:prompts", Role::User, true, std::nullopt, 7},
      {"7:prom", Role::User, false, std::nullopt, 7},
      {"7:prompt:r", Role::Assistant, false, std::nullopt, 7},
      {"12:anything", Role::Assistant, false, std::nullopt, 12},
      {"12", Role::User, false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Message message = user(std::string(c.id));
    // user() sets the user role, so the role of the case has to be put in afterwards.
    message.role = c.role;
    EXPECT_EQ(fork::is_prompt(message), c.is_prompt) << c.id;
    EXPECT_EQ(fork::prompt_turn(message), c.named) << c.id;
    EXPECT_EQ(fork::message_turn(message), c.turn) << c.id;
  }
  EXPECT_FALSE(fork::is_prompt(user(std::nullopt)));
  EXPECT_FALSE(fork::message_turn(user(std::nullopt)));
}

// Trailing white space goes from both texts and one blank line joins them. When one side is blank
// the other stands alone, so no stray blank line appears at either end.
TEST(ForkIdentity, ComposerTextsJoinWithOneBlankLine) {
  EXPECT_EQ(fork::joined_draft("kept  \n", "back"), "kept\n\nback");
  EXPECT_EQ(fork::joined_draft(" \n\t", "back \n"), "back");
  EXPECT_EQ(fork::joined_draft("kept", "  "), "kept");
  EXPECT_EQ(fork::joined_draft("", ""), "");
  EXPECT_EQ(fork::joined_draft("  indented", "x"), "  indented\n\nx") << "leading space is the user's";
}

TEST(ForkIdentity, DialogTextsForSizeAndLeftOut) {
  // The arguments are written as a size divided by four. 3,999 / 4 is 999, just under the first
  // thousand; 10,000 / 4 is 2,500, and the half rounds up to 3,000.
  EXPECT_EQ(handoff::size_text(3'999 / 4), "under 1,000 tokens");
  EXPECT_EQ(handoff::size_text(4'000 / 4), "about 1,000 tokens");
  EXPECT_EQ(handoff::size_text(10'000 / 4), "about 3,000 tokens");
  EXPECT_EQ(handoff::left_out_text(0), "");
  // Both texts begin with a space because they are added behind another sentence; with nothing
  // left out the result is empty, so that sentence gets no trailing space.
  EXPECT_EQ(handoff::left_out_text(1), " The oldest message after your first is left out to fit.");
  EXPECT_EQ(handoff::left_out_text(4), " 4 of the oldest messages after your first are left out to fit.");
}

// A panel whose first thread the cases fill.
struct ForkPanel : ::testing::Test {
  PanelHarness h;
  void SetUp() override { h.open(); }

  // Writes straight into thread 0 and goes round the panel's own operations, so a case can build
  // any state, including ones that normal use would not reach.
  template <class F>
  void set(F&& f) {
    h.update([&](Ai& ai, fendrel::Window&, Cx&) { f(ai.threads[0]); });
  }
  // Checks inside f have to be EXPECT ones when f also returns a value: ASSERT returns without a
  // value, which such a lambda cannot compile.
  template <class F>
  auto with(F&& f) {
    return h.read([&](const Ai& ai, const fendrel::App& app) { return f(ai.threads[0], app); });
  }
  // Replaces the composer's text; compose("") clears what an earlier step left there.
  void compose(std::string_view text) {
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      ai.threads[0].composer.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
        composer.set_value(text, window, icx);
      });
    });
  }
  std::string composed(std::size_t index = 0) {
    return h.read([&](const Ai& ai, const fendrel::App& app) {
      return ai.threads[index].composer.read(app).text().to_string();
    });
  }
  // fork_from, cut_turns and edit_prompt take this id, while start_rewind and ask_handoff take the
  // index in the list. The two are not interchangeable.
  std::uint64_t id(std::size_t index = 0) {
    return h.read([&](const Ai& ai, const fendrel::App&) { return ai.threads[index].id; });
  }
  // Two named turns of a thread of `provider` with a session.
  void two_turns(protocol::Provider provider) {
    set([&](Thread& t) {
      // Only these four fields are set. A second call restores the messages and the session, but
      // busy, error, prompt_action and the like keep their values, so tests that loop over cases
      // reset those themselves.
      t.provider = provider;
      t.session_id = "s1";
      t.turn = 2;
      t.messages.mut() = {prompt(1, "r1"), reply(1), prompt(2, "r2"), reply(2)};
    });
  }
  std::vector<protocol::Command> sent() { return h.engine->sent_by(1); }
  // A copy of the last command sent, of kind C.
  template <class C>
  C last() {
    const std::vector<protocol::Command> commands = sent();
    // ADD_FAILURE and an empty command are used because ASSERT cannot stand in a function that
    // returns a value. The test goes on, and its later checks then fail on the empty fields.
    if (commands.empty() || !std::holds_alternative<C>(commands.back())) {
      ADD_FAILURE() << "no such command last";
      return C{};
    }
    return std::get<C>(commands.back());
  }
};

// fork_plan changes nothing: it turns a kind and a turn into the point to fork at, or into no plan
// when the point cannot be named. Claude names a point by the last prompt that stays, OpenCode by
// the first prompt that goes. Before turn 2 that is "r1" for Claude and "r2" for OpenCode, though
// both keep turn 1.
TEST_F(ForkPanel, PlansAndKeepPoints) {
  using fork::Before;
  using fork::FromStart;
  using fork::Keep;
  using fork::Through;
  using Kind = fork::PromptAction;
  struct Case {
    const char* name;
    protocol::Provider provider;
    std::vector<Message> messages;
    // Position in the whole thread of the first loaded message. With 10, the four messages stand
    // at 10 to 13, and hand-off positions are compared with those numbers, not with indexes into
    // the loaded list.
    std::uint64_t history_start;
    // Positions of hand-offs. Prompts before such a position belong to another agent's session and
    // cannot serve as a fork point for the present one.
    std::vector<std::uint64_t> handoffs;
    Kind kind;
    std::uint64_t turn;
    // Empty where the fork has to be refused.
    std::optional<fork::ForkPlan> plan;
  };
  const auto claude = protocol::Provider::Claude;
  const auto opencode = protocol::Provider::Opencode;
  const std::vector<Message> two = {prompt(1, "r1"), reply(1), prompt(2, "r2"), reply(2)};
  // With a hand-off at 2 and the prompt itself at 2, nothing of the present session comes before
  // it, so the plan starts afresh. When an unnamed message stands at 2 and the prompt at 3,
  // something would be kept that has no reference, so there is no plan. The same holds for a
  // hand-off at 4 with messages loaded from 10: what lies between is not known. "s1:" is an open
  // point, as no next prompt exists to name it.
  const std::vector<Case> cases = {
      {"through the first", claude, two, 0, {}, Kind::ForkThrough, 1, Through{1, "r1"}},
      {"through the last", claude, two, 0, {}, Kind::ForkThrough, 2, Through{2, "r2"}},
      {"OpenCode through names the next prompt", opencode, two, 0, {}, Kind::ForkThrough, 1, Through{1, "r2"}},
      {"OpenCode through the last is an open point", opencode, two, 0, {}, Kind::ForkThrough, 2, Through{2, "s1:"}},
      {"before the first prompt", claude, two, 0, {}, Kind::ForkBefore, 1, Before{FromStart{}, two[0]}},
      {"before the last prompt", claude, two, 0, {}, Kind::ForkBefore, 2, Before{Keep{1, "r1"}, two[2]}},
      {"OpenCode before keeps the going prompt's reference", opencode, two, 0, {}, Kind::ForkBefore, 2,
       Before{Keep{1, "r2"}, two[2]}},
      {"a turn without a prompt", claude, two, 0, {}, Kind::ForkThrough, 3, std::nullopt},
      {"a rewind kind plans nothing", claude, two, 0, {}, Kind::Rewinding, 1, std::nullopt},
      {"a prompt still unnamed", claude, {prompt(1, "r1"), reply(1), user("2:prompt"), reply(2)}, 0, {},
       Kind::ForkBefore, 2, std::nullopt},
      {"an unnamed prompt before stops the walk", claude, {user("1:prompt"), reply(1), prompt(2, "r2")}, 0, {},
       Kind::ForkBefore, 2, std::nullopt},
      {"imported messages without prompts before", claude, {user(std::nullopt), reply(1), prompt(2, "r2")}, 0, {},
       Kind::ForkBefore, 2, std::nullopt},
      {"the first prompt after a hand-off", claude, {prompt(1, "r1"), reply(1), prompt(3, "n3"), reply(3)}, 0, {2},
       Kind::ForkBefore, 3, Before{FromStart{}, prompt(3, "n3")}},
      {"the hand-off floor hides older prompts", claude,
       {prompt(1, "r1"), reply(1), user(std::nullopt), prompt(3, "n3")}, 0, {2}, Kind::ForkBefore, 3, std::nullopt},
      {"positions count the unloaded messages", claude, two, 10, {}, Kind::ForkBefore, 2,
       Before{Keep{1, "r1"}, two[2]}},
      {"a floor before the loaded messages", claude, two, 10, {4}, Kind::ForkBefore, 1, std::nullopt},
  };
  // The cases share one thread, so each sets every field the plan is made from; hand-offs are
  // cleared first because they are added one by one.
  for (const Case& c : cases) {
    set([&](Thread& t) {
      t.provider = c.provider;
      t.session_id = "s1";
      t.messages.mut() = c.messages;
      t.history_start = c.history_start;
      t.handoffs.clear();
      for (std::uint64_t at : c.handoffs)
        t.handoffs.push_back(handoff::Handoff{protocol::Provider::Codex, 2, at, {}, {}, {}});
    });
    EXPECT_EQ(with([&](const Thread& t, const fendrel::App&) { return t.fork_plan(c.kind, c.turn); }), c.plan)
        << c.name;
  }
  // An OpenCode thread without a session forks at its own fork point;
  // without either nothing can be forked.
  set([&](Thread& t) {
    t.provider = opencode;
    t.messages.mut() = two;
    t.history_start = 0;
    t.handoffs.clear();
    t.session_id.reset();
    t.fork_at = "s0:m9";
  });
  // Turn 2 is the last one, so there is no next prompt to name the point, and with no session
  // there is no "s1:" either. The thread's own unused fork point "s0:m9" is passed on as it is.
  EXPECT_EQ(with([](const Thread& t, const fendrel::App&) { return t.fork_plan(Kind::ForkThrough, 2); }),
            (fork::ForkPlan{Through{2, "s0:m9"}}));
  set([](Thread& t) { t.fork_at.reset(); });
  EXPECT_FALSE(with([](const Thread& t, const fendrel::App&) { return t.fork_plan(Kind::ForkThrough, 2); }));
  EXPECT_EQ(with([](const Thread& t, const fendrel::App&) { return Thread::last_prompt_turn(*t.messages); }), 2u);
  set([](Thread& t) { t.messages.mut().push_back(user("3:prompt")); });
  // The search does not fall back to turn 2. Otherwise an older prompt would pass for the newest
  // while the real newest one waits for its reference.
  EXPECT_FALSE(with([](const Thread& t, const fendrel::App&) { return Thread::last_prompt_turn(*t.messages); }))
      << "the newest prompt has no reference yet";
}

TEST_F(ForkPanel, NamingPromptsAndPinningOpenForkPoints) {
  set([](Thread& t) {
    t.turn = 2;
    t.messages.mut() = {prompt(1, "r1"), reply(1), user("2:prompt"), reply(2)};
  });
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    // The reference is added to the id of the newest prompt: "2:prompt" becomes "2:prompt:ses:m2".
    // The text before the first colon stays, so the message keeps its turn.
    fork::name_prompt(ai.threads[0], "ses:m2");
    EXPECT_EQ((*ai.threads[0].messages)[2].provider_id, "2:prompt:ses:m2");
    fork::name_prompt(ai.threads[0], "ses:m3");
    EXPECT_EQ((*ai.threads[0].messages)[2].provider_id, "2:prompt:ses:m3") << "a later report replaces it";
    // An open point is a session and a colon with nothing behind it. pin_forks fills it from a
    // reference of that same session: "ses:m4" closes it, while "other:m1" and a text without a
    // colon leave it open.
    ai.threads[0].fork_at = "ses:";
    fork::pin_forks(ai.threads, "no-colon");
    EXPECT_EQ(ai.threads[0].fork_at, "ses:");
    fork::pin_forks(ai.threads, "other:m1");
    EXPECT_EQ(ai.threads[0].fork_at, "ses:");
    fork::pin_forks(ai.threads, "ses:m4");
    EXPECT_EQ(ai.threads[0].fork_at, "ses:m4");
  });
}

// cut_turns has to trim every list that is tied to a turn or to a message position, not the
// messages alone. Anything left behind would later show up beside a new turn or message that takes
// the same place.
TEST_F(ForkPanel, CutTurnsRemovesThePromptAndWhatFollowsAndAppendsItToTheDraft) {
  set([](Thread& t) {
    t.provider = protocol::Provider::Claude;
    t.turn = 2;
    Message asked = prompt(2, "r2", "second ask");
    asked.attachments = {testing::attachment_of("a.txt")};
    t.messages.mut() = {prompt(1, "r1"), reply(1), asked, reply(2)};
    // Each entry gives its turn and then its position. Every list below holds one entry for turn
    // 1, which stays, and one for turn 2, which goes.
    t.activities.mut() = {ActivityEntry{1, 1, {}}, ActivityEntry{2, 3, {}}};
    t.changes.mut() = {changes::ChangeEntry{1, 2, {}}, changes::ChangeEntry{2, 4, {}}};
    t.turn_tokens[1] = {};
    t.turn_tokens[2] = {};
    t.turn_models = {{1, "m1"}, {2, "m2"}};
    // These are message positions. The cut begins at position 2, so 2 and 3 go and 0 stays;
    // open_turns is cut by turn number instead.
    t.open_messages = {0, 2, 3};
    t.open_turns = {1, 2};
    t.error = "old";
    t.last_outcome = protocol::TurnStatus::Completed;
  });
  compose("draft  \n");
  h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) { ai.cut_turns(ai.threads[0].id, 2, window, cx); });
  with([](const Thread& t, const fendrel::App&) {
    EXPECT_EQ(t.messages->size(), 2u);
    EXPECT_EQ(t.activities->size(), 1u);
    EXPECT_EQ(t.changes->size(), 1u);
    EXPECT_EQ(t.turn_tokens.size(), 1u);
    EXPECT_EQ(t.turn_models.size(), 1u);
    EXPECT_EQ(t.open_messages, (std::set<std::uint64_t>{0}));
    EXPECT_EQ(t.open_turns, (std::set<std::uint64_t>{1}));
    // The error and the last outcome may speak of the turn that was removed, so both are cleared.
    EXPECT_FALSE(t.error);
    EXPECT_FALSE(t.last_outcome);
    EXPECT_EQ(t.turn, 2u) << "the counter is the caller's";
    // The attachment of the removed prompt returns to the draft together with its text.
    EXPECT_EQ(t.attachments.size(), 1u);
    return 0;
  });
  EXPECT_EQ(composed(), "draft\n\nsecond ask");

  // The first turn: nothing is left, the first prompt alone in the draft.
  compose("");
  h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) { ai.cut_turns(ai.threads[0].id, 1, window, cx); });
  EXPECT_TRUE(with([](const Thread& t, const fendrel::App&) { return t.messages->empty(); }));
  EXPECT_EQ(composed(), "prompt 1");

  // Seven staged attachments take one of three more.
  set([](Thread& t) {
    // The draft holds at most eight attachments. Those already staged stay in front, the prompt's
    // own are added in order, and the surplus is dropped from the end: "x" fits, "y" and "z" do
    // not.
    Message asked = prompt(3, "r3");
    asked.attachments = {testing::attachment_of("x"), testing::attachment_of("y"), testing::attachment_of("z")};
    t.messages.mut() = {asked};
    t.attachments.assign(7, testing::attachment_of("staged"));
  });
  h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) { ai.cut_turns(ai.threads[0].id, 3, window, cx); });
  with([](const Thread& t, const fendrel::App&) {
    EXPECT_EQ(t.attachments.size(), 8u);
    EXPECT_EQ(t.attachments.back().name, "x");
    return 0;
  });
}

// A Claude rewind removes the turn, gives up the session and keeps a fork point, all in the panel.
// The next send then asks for a fork at that point instead of resuming the session, which still
// contains the removed turn.
TEST_F(ForkPanel, ClaudeRewindCutsInTheDesktopAndTheNextSendForksAtTheKeptPoint) {
  set([](Thread& t) {
    t.provider = protocol::Provider::Claude;
    t.session_id = "s1";
    t.turn = 3;
    t.messages.mut() = {prompt(1, "r1"), reply(1), prompt(2, "r2"), reply(2), prompt(3, "r3", "third"), reply(3)};
  });
  compose("half written");
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.start_rewind(0, 3, window, cx); });
  with([](const Thread& t, const fendrel::App&) {
    EXPECT_EQ(t.messages->size(), 4u);
    // The counter moves on from 3 to 4 although a turn was removed, so the number of the removed
    // turn is not given out again; the send below then takes 5.
    EXPECT_EQ(t.turn, 4u);
    EXPECT_FALSE(t.session_id);
    // The session given up is remembered in `replaced`, not simply forgotten.
    EXPECT_EQ(t.replaced, std::vector<std::string>{"s1"});
    EXPECT_EQ(t.fork_at, "r2");
    return 0;
  });
  EXPECT_EQ(composed(), "half written\n\nthird");
  EXPECT_TRUE(sent().empty()) << "the desktop rewinds without the engine";

  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.send(window, cx); });
  // The list is held in a variable because `send` below refers to an element in it; a temporary
  // would be gone by then.
  const std::vector<protocol::Command> commands = sent();
  ASSERT_EQ(commands.size(), 1u);
  const auto& send = std::get<protocol::command::Send>(commands[0]);
  // A send carries either a fork point or a session to resume. With both, it would be unclear
  // whether the removed turn is still part of the conversation.
  EXPECT_EQ(send.fork, "r2");
  EXPECT_FALSE(send.resume);
  EXPECT_EQ(send.turn, 5u);

  // OpenCode keeps the reference of the prompt that goes; the first prompt
  // after a hand-off starts a fresh session.
  set([](Thread& t) {
    // The send above left the thread busy, and a busy thread takes no rewind.
    t.busy = false;
    t.provider = protocol::Provider::Opencode;
    t.session_id = "s2";
    t.fork_at.reset();
    t.turn = 3;
    t.messages.mut() = {prompt(1, "r1"), reply(1), prompt(2, "r2"), reply(2), prompt(3, "r3"), reply(3)};
  });
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.start_rewind(0, 3, window, cx); });
  // The removed prompt is turn 3, so OpenCode's point is "r3"; Claude would have kept "r2", the
  // last prompt that stays.
  EXPECT_EQ(with([](const Thread& t, const fendrel::App&) { return t.fork_at; }), "r3");
  set([](Thread& t) {
    t.provider = protocol::Provider::Claude;
    t.session_id = "s3";
    t.messages.mut() = {prompt(1, "r1"), reply(1), prompt(2, "n2"), reply(2)};
    // The hand-off stands at position 2, exactly where the prompt of turn 2 is. Nothing of the
    // present session remains before it, so the rewind also has to clear the "r3" left from the
    // step above.
    t.handoffs = {handoff::Handoff{protocol::Provider::Codex, 1, 2, {}, {}, {}}};
  });
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.start_rewind(0, 2, window, cx); });
  with([](const Thread& t, const fendrel::App&) {
    EXPECT_FALSE(t.fork_at);
    EXPECT_EQ(t.replaced.back(), "s3");
    EXPECT_EQ(t.messages->size(), 2u);
    return 0;
  });
  // A prompt gone is refused in words.
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.start_rewind(0, 9, window, cx); });
  // Turn 9 does not exist. Unlike a refused fork, which says nothing, a refused rewind leaves a
  // reason in the thread.
  EXPECT_EQ(with([](const Thread& t, const fendrel::App&) { return t.error; }),
            "This message can no longer be rewound to.");
}

// Codex rewinds its own session, so the panel cuts nothing until the engine answers. prompt_action
// marks the wait: it blocks other work on the thread, and an answer counts only while it is set.
TEST_F(ForkPanel, CodexRewindWaitsForTheEngineAndGivesUpWhenItGoes) {
  two_turns(protocol::Provider::Codex);
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.start_rewind(0, 2, window, cx); });
  ASSERT_EQ(sent().size(), 1u);
  const auto rewind = last<protocol::command::Rewind>();
  // The command names the prompt that goes, "r2", together with the session; no fork point is
  // involved.
  EXPECT_EQ(rewind.before, "r2");
  EXPECT_EQ(rewind.session, "s1");
  EXPECT_EQ(with([](const Thread& t, const fendrel::App&) { return t.prompt_action; }),
            fork::PromptAction::Rewinding);
  EXPECT_EQ(with([](const Thread& t, const fendrel::App&) { return t.messages->size(); }), 4u) << "nothing cut yet";

  // While it runs, nothing else starts on the thread.
  h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.fork_from(ai.threads[0].id, fork::PromptAction::ForkThrough, 1, window, cx);
    ai.edit_prompt(ai.threads[0].id, 2, window, cx);
  });
  EXPECT_EQ(sent().size(), 1u);
  EXPECT_FALSE(with([](const Thread& t, const fendrel::App&) { return t.prompt_edit.has_value(); }));

  const std::uint64_t thread = id();
  // A Rewound event with a text reports a failure: the text becomes the thread's error, the mark
  // is cleared and the messages stay. Without a text it reports success.
  h.push(thread, 2, event::Rewound{"the session is gone"});
  with([](const Thread& t, const fendrel::App&) {
    EXPECT_EQ(t.error, "the session is gone");
    EXPECT_FALSE(t.prompt_action);
    EXPECT_EQ(t.messages->size(), 4u);
    return 0;
  });
  // This event would mean success, but the failure above already ended the wait. Accepting it
  // would cut a turn that the user was just told is still there.
  h.push(thread, 2, event::Rewound{});
  EXPECT_EQ(with([](const Thread& t, const fendrel::App&) { return t.messages->size(); }), 4u)
      << "a second answer is dropped";

  // The failure leaves the thread free, so the same rewind can be tried again, and this time the
  // answer cuts turn 2.
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.start_rewind(0, 2, window, cx); });
  h.push(thread, 2, event::Rewound{});
  EXPECT_EQ(with([](const Thread& t, const fendrel::App&) { return t.messages->size(); }), 2u);
  EXPECT_EQ(composed(), "prompt 2");
  EXPECT_EQ(with([](const Thread& t, const fendrel::App&) { return t.turn; }), 2u) << "not raised on this path";

  // The connection ends before the answer: the thread is as it was.
  compose("");
  two_turns(protocol::Provider::Codex);
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.start_rewind(0, 2, window, cx); });
  // With the connection gone no answer can come any more. The wait has to end here, or the thread
  // would stay blocked; the text of the event becomes its error.
  h.engine->broadcast(event::Connection{protocol::EngineState::Disconnected, "The engine stopped.", std::nullopt});
  h.cx.run_until_parked();
  with([](const Thread& t, const fendrel::App&) {
    EXPECT_FALSE(t.prompt_action);
    EXPECT_EQ(t.error, "The engine stopped.");
    EXPECT_EQ(t.messages->size(), 4u);
    return 0;
  });
  // The prompt comes back to the composer only with the cut, so an empty composer shows that
  // nothing was half done.
  EXPECT_EQ(composed(), "");
}

// Editing lends the composer to the old prompt. The text, attachments and chosen action that were
// there are put aside in prompt_edit and come back on cancel as well as after the send.
TEST_F(ForkPanel, EditTheNewestPromptThenCancelOrSend) {
  two_turns(protocol::Provider::Claude);
  compose("before the edit");
  set([](Thread& t) {
    // Different file names in the draft and in the prompt show below which of the two sets the
    // composer holds at each step.
    t.attachments = {testing::attachment_of("kept.txt")};
    t.action = actions::MessageAction::Review;
    Message& asked = t.messages.mut()[2];
    asked.attachments = {testing::attachment_of("sent.txt")};
  });
  h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) { ai.edit_prompt(ai.threads[0].id, 1, window, cx); });
  EXPECT_FALSE(with([](const Thread& t, const fendrel::App&) { return t.prompt_edit.has_value(); }))
      << "only the newest prompt";
  h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) { ai.edit_prompt(ai.threads[0].id, 2, window, cx); });
  EXPECT_EQ(composed(), "prompt 2");
  with([](const Thread& t, const fendrel::App&) {
    EXPECT_EQ(t.prompt_edit->turn, 2u);
    EXPECT_EQ(t.attachments.at(0).name, "sent.txt");
    // The action chosen for the draft must not apply to the edited prompt, so it is put aside with
    // the rest.
    EXPECT_FALSE(t.action);
    return 0;
  });
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.cancel_prompt_edit(window, cx); });
  EXPECT_EQ(composed(), "before the edit");
  with([](const Thread& t, const fendrel::App&) {
    EXPECT_FALSE(t.prompt_edit);
    EXPECT_EQ(t.attachments.at(0).name, "kept.txt");
    EXPECT_EQ(t.action, actions::MessageAction::Review);
    // Opening and cancelling an edit leaves the conversation alone; the old turn is not removed
    // before the send.
    EXPECT_EQ(t.messages->size(), 4u);
    return 0;
  });

  // Edit, change, send: the old turn goes, the changed text is the new
  // turn, the composer holds what it had before the edit.
  h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) { ai.edit_prompt(ai.threads[0].id, 2, window, cx); });
  compose("prompt 2, better");
  // Sending an edit is a rewind followed by a send: four messages are cut to two, and the new
  // prompt makes three. That is why the command forks at "r1", the prompt of the turn that stays.
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.send(window, cx); });
  with([](const Thread& t, const fendrel::App&) {
    EXPECT_FALSE(t.prompt_edit);
    EXPECT_EQ(t.messages->size(), 3u);
    EXPECT_EQ(t.messages->back().body.view(), "prompt 2, better");
    EXPECT_TRUE(t.busy);
    return 0;
  });
  EXPECT_EQ(composed(), "before the edit");
  const auto send = last<protocol::command::Send>();
  EXPECT_EQ(send.fork, "r1");
  EXPECT_EQ(send.text, "prompt 2, better");

  // An edit whose prompt is no longer the newest stays open with a reason.
  set([](Thread& t) {
    t.busy = false;
    t.messages.mut() = {prompt(1, "r1"), reply(1), prompt(2, "r2"), reply(2)};
    // The edit names turn 1 while turn 2 is the newest, a state set by hand because edit_prompt
    // refuses to open it.
    t.prompt_edit = fork::PromptEdit{1, {}};
  });
  compose("changed");
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.send(window, cx); });
  with([](const Thread& t, const fendrel::App&) {
    EXPECT_EQ(t.error, "This message can no longer be edited.");
    // The edit stays open so that the changed text and the draft put aside for it are not lost
    // with the refusal.
    EXPECT_TRUE(t.prompt_edit);
    return 0;
  });
}

TEST_F(ForkPanel, ASavedEditOfAPromptThatIsGoneIsClosedOnLoad) {
  two_turns(protocol::Provider::Claude);
  // Saves the panel with an open edit on the given turn, loads the thread from that snapshot and
  // returns the edit that survived.
  const auto restored = [&](std::uint64_t turn) {
    set([&](Thread& t) { t.prompt_edit = fork::PromptEdit{turn, testing::draft_of("before")}; });
    return h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      const storage::Snapshot saved = ai.snapshot(cx.app());
      return ai.restore_thread(saved.threads.at(0), window, cx).prompt_edit;
    });
  };
  // The newest prompt is turn 2, so this edit survives, and the draft put aside comes back with
  // it.
  EXPECT_EQ(restored(2), (fork::PromptEdit{2, testing::draft_of("before")}));
  EXPECT_FALSE(restored(1)) << "not the newest prompt";
  EXPECT_FALSE(restored(99)) << "a turn that never was";
}

// A Claude fork is made in the panel alone: the child copies the turns up to the plan's point and
// keeps that point for its first send. Three forks of one parent show what is copied through a
// turn, before a later one and before the first.
TEST_F(ForkPanel, ClaudeForksPlaceTheChildUnderItsParentWithItsForkPoint) {
  two_turns(protocol::Provider::Claude);
  set([](Thread& t) {
    t.title = fendrel::SharedString("Parser");
    // Full access was granted to the parent's conversation and must not spread by forking: the
    // child goes back to Standard, while the model is taken over.
    t.options.permission = protocol::Permission::FullAccess;
    t.options.model = "opus";
    t.activities.mut() = {ActivityEntry{1, 1, {}}, ActivityEntry{2, 3, {}}};
    t.turn_models = {{1, "m1"}, {2, "m2"}};
    Message& asked = t.messages.mut()[2];
    asked.attachments = {testing::attachment_of("a.txt")};
  });
  const std::uint64_t parent = id();
  h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.fork_from(parent, fork::PromptAction::ForkThrough, 2, window, cx);
  });
  h.cx.run_until_parked();
  ASSERT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.threads.size(); }), 2u);
  h.read([&](const Ai& ai, const fendrel::App&) {
    const Thread& child = ai.threads[1];
    EXPECT_EQ(ai.selected, 1u);
    EXPECT_EQ(child.title.view(), "Fork of Parser");
    EXPECT_TRUE(child.named);
    EXPECT_EQ(child.parent, parent);
    EXPECT_EQ(child.messages->size(), 4u);
    EXPECT_EQ(child.turn, 2u);
    EXPECT_EQ(child.fork_at, "r2");
    // The session still belongs to the parent. If the child resumed it, both threads would write
    // into the same conversation.
    EXPECT_FALSE(child.session_id);
    EXPECT_EQ(child.options.permission, protocol::Permission::Standard);
    EXPECT_EQ(child.options.model, "opus");
    EXPECT_EQ(child.activities->size(), 2u);
    EXPECT_FALSE(ai.threads[0].prompt_action);
    // shown_parent takes and returns indexes in the list, while child.parent holds the parent's
    // id.
    EXPECT_EQ(ai.shown_parent(1), 0u) << "listed under its parent";
    return 0;
  });
  EXPECT_EQ(composed(1), "");
  EXPECT_TRUE(sent().empty());

  // Before the second prompt: the first turn, the prompt in the composer.
  h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.fork_from(parent, fork::PromptAction::ForkBefore, 2, window, cx);
  });
  h.cx.run_until_parked();
  h.read([&](const Ai& ai, const fendrel::App&) {
    // Each fork is added at the end, so the second child of the same parent has index 2. at()
    // throws if it was not made, where [] would read past the end.
    const Thread& child = ai.threads.at(2);
    EXPECT_EQ(child.messages->size(), 2u);
    EXPECT_EQ(child.turn, 1u);
    EXPECT_EQ(child.fork_at, "r1");
    // Steps and models are copied for the kept turns only: turn 1 has one of each, and those of
    // turn 2 stay with the parent.
    EXPECT_EQ(child.activities->size(), 1u);
    EXPECT_EQ(child.turn_models.size(), 1u);
    // The prompt was not copied as a message, so its attachment moves to the composer with its
    // text and can be sent again.
    EXPECT_EQ(child.attachments.size(), 1u);
    return 0;
  });
  EXPECT_EQ(composed(2), "prompt 2");

  // Before the first prompt: nothing kept, no fork point, no session.
  h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.fork_from(parent, fork::PromptAction::ForkBefore, 1, window, cx);
  });
  h.cx.run_until_parked();
  h.read([&](const Ai& ai, const fendrel::App&) {
    // An empty child has neither a session nor a fork point, and its counter starts at 0, so its
    // first send begins a new conversation.
    const Thread& child = ai.threads.at(3);
    EXPECT_TRUE(child.messages->empty());
    EXPECT_EQ(child.turn, 0u);
    EXPECT_FALSE(child.fork_at);
    EXPECT_FALSE(child.session_id);
    return 0;
  });
  EXPECT_EQ(composed(3), "prompt 1");
}

// A Codex fork needs the engine's answer, because the child starts out with the session that Codex
// made. Until then no thread is added, and prompt_action on the parent marks the wait.
TEST_F(ForkPanel, CodexForksWaitForTheEngine) {
  two_turns(protocol::Provider::Codex);
  const std::uint64_t parent = id();
  const auto fork_through = [&] {
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      ai.fork_from(parent, fork::PromptAction::ForkThrough, 1, window, cx);
    });
    h.cx.run_until_parked();
  };
  fork_through();
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(last<protocol::command::Fork>().through, "r1");
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.threads.size(); }), 1u);
  EXPECT_EQ(with([](const Thread& t, const fendrel::App&) { return t.prompt_action; }),
            fork::PromptAction::ForkThrough);

  // Forked carries a session and an error, each optional. With neither there is nothing to open,
  // so the panel supplies an error text of its own.
  h.push(parent, 0, event::Forked{std::nullopt, std::nullopt});
  EXPECT_EQ(with([](const Thread& t, const fendrel::App&) { return t.error; }), "Codex made no fork.");
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.threads.size(); }), 1u);
  // This names a session but comes too late: the empty answer before it already ended the wait, so
  // no child may appear now.
  h.push(parent, 0, event::Forked{"late", std::nullopt});
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.threads.size(); }), 1u)
      << "an answer after the fork ended is dropped";

  fork_through();
  h.push(parent, 0, event::Forked{std::nullopt, "rollout missing"});
  EXPECT_EQ(with([](const Thread& t, const fendrel::App&) { return t.error; }), "rollout missing");

  fork_through();
  // The child holds the new session at once and no fork point. With a point left in place, its
  // first send would fork a second time.
  h.push(parent, 0, event::Forked{"s-new", std::nullopt});
  h.read([](const Ai& ai, const fendrel::App&) {
    EXPECT_EQ(ai.threads.size(), 2u);
    EXPECT_EQ(ai.threads.back().session_id, "s-new");
    EXPECT_FALSE(ai.threads.back().fork_at);
    EXPECT_EQ(ai.threads.back().messages->size(), 2u);
    return 0;
  });

  // Before the previous prompt's reference; the connection ends first.
  h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.fork_from(parent, fork::PromptAction::ForkBefore, 2, window, cx);
  });
  h.cx.run_until_parked();
  // The Fork command names the last turn to keep. Before turn 2 therefore means through turn 1,
  // and "r1" is sent, the same reference as for the forks above.
  EXPECT_EQ(last<protocol::command::Fork>().through, "r1");
  // The event has no text this time, so the error shown is the panel's own wording; in the rewind
  // test the text of the event is used.
  h.engine->broadcast(event::Connection{protocol::EngineState::Disconnected, std::nullopt, std::nullopt});
  h.cx.run_until_parked();
  with([](const Thread& t, const fendrel::App&) {
    EXPECT_FALSE(t.prompt_action);
    EXPECT_EQ(t.error, "The fork did not finish. Try again.");
    return 0;
  });
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.threads.size(); }), 2u);

  // Before the first prompt needs no engine at all.
  h.engine->clear_sent();
  h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.fork_from(parent, fork::PromptAction::ForkBefore, 1, window, cx);
  });
  h.cx.run_until_parked();
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.threads.size(); }), 3u);
}

// Unlike a rewind, a fork that cannot be made leaves no error. Each case spoils one condition of a
// thread that could otherwise be forked through turn 2, and checks that neither a child nor an
// error appears.
TEST_F(ForkPanel, ForksAreRefusedSilentlyWhileTheThreadCannotFork) {
  const std::uint64_t parent = id();
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(Thread&);
  };
  const Case cases[] = {
      {"running", [](Thread& t) { t.busy = true; }},
      {"rewinding", [](Thread& t) { t.prompt_action = fork::PromptAction::Rewinding; }},
      {"another agent", [](Thread& t) { t.provider = protocol::Provider::Cursor; }},
      {"no session", [](Thread& t) { t.session_id.reset(); }},
      {"archived", [](Thread& t) { t.archived = true; }},
      {"unconfirmed", [](Thread& t) { t.unconfirmed = true; }},
      {"no such turn", [](Thread& t) { t.messages.mut().resize(2); }},
  };
  for (const Case& c : cases) {
    // This restores the provider, session and messages that some cases destroy. The flags it does
    // not touch are reset next, and the change of the case has to come last or the reset would
    // undo it.
    two_turns(protocol::Provider::Claude);
    set([&](Thread& t) {
      t.busy = t.archived = t.unconfirmed = false;
      t.prompt_action.reset();
      t.error.reset();
      c.change(t);
    });
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
      ai.fork_from(parent, fork::PromptAction::ForkThrough, 2, window, cx);
    });
    h.cx.run_until_parked();
    EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.threads.size(); }), 1u) << c.name;
    EXPECT_FALSE(with([](const Thread& t, const fendrel::App&) { return t.error; })) << c.name;
  }
}

// A thread for the hand-over record: messages, steps and changes.
struct RecordPanel : ForkPanel {
  // `position` ends the messages and `turn` ends the steps and file changes, so a record can stop
  // at an earlier point of the thread.
  handoff::Transcript record(std::uint64_t position, std::uint64_t turn) {
    return with([&](const Thread& t, const fendrel::App&) { return handoff::record(t, position, turn); });
  }
  // `position` counts the messages that stand before the step: a step at 1 is listed between
  // message 0 and message 1. The exit code is optional, as not every kind of step has one.
  static ActivityEntry step(std::uint64_t turn, std::uint64_t position, std::string title,
                            protocol::ActivityKind kind = protocol::ActivityKind::Command,
                            protocol::ActivityState state = protocol::ActivityState::Completed,
                            std::optional<std::int64_t> exit = std::nullopt) {
    ActivityEntry entry{turn, position, {}};
    entry.item.kind = kind;
    entry.item.title = std::move(title);
    entry.item.state = state;
    entry.item.exit_code = exit;
    return entry;
  }
  static changes::ChangeEntry change(std::uint64_t turn, std::uint64_t position, std::size_t files) {
    changes::ChangeEntry entry{turn, position, {}};
    // The files are named src/f0.rs, src/f1.rs and so on; with 0 the entry exists but lists
    // nothing.
    for (std::size_t index = 0; index < files; ++index) {
      engine::changes::FileChange file;
      file.path = "src/f" + std::to_string(index) + ".rs";
      entry.changes.files.push_back(file);
    }
    return entry;
  }
};

// Steps and changes at position 1 come between the prompt and the reply. The outer white space of
// the prompt goes, the line break and tab inside a title become one space, and an exit code is
// named only when it is not 0: the first "make test" shows exit 2, the last shows nothing.
TEST_F(RecordPanel, TheExampleTranscript) {
  set([](Thread& t) {
    t.provider = protocol::Provider::Claude;
    t.messages.mut() = {user("1:prompt:r", "  Fix the failing test in parser \n"), reply(1, "The test now passes.")};
    t.activities.mut() = {
        step(1, 1, "make test", protocol::ActivityKind::Command, protocol::ActivityState::Failed, 2),
        step(1, 1, "src/parser.rs", protocol::ActivityKind::File),
        step(1, 1, "Read\n\tMakefile", protocol::ActivityKind::Tool),
        step(1, 1, "make test", protocol::ActivityKind::Command, protocol::ActivityState::Completed, 0),
    };
    t.changes.mut() = {change(1, 1, 1)};
    t.changes.mut()[0].changes.files[0].path = "src/parser.rs";
  });
  EXPECT_EQ(record(2, 1).text,
            "[User]\nFix the failing test in parser\n\n[Tool steps]\n- Command: make test (exit 2)\n- File: "
            "src/parser.rs\n- Tool: Read Makefile\n- Command: make test\n\n[Files changed]\n- src/parser.rs\n\n"
            "[Claude Code]\nThe test now passes.");
  EXPECT_EQ(record(2, 1).left_out, 0u);
}

// One table for the limits inside a block: 30 steps, 200 characters of a title, 20 files and 8,000
// characters of a message. Most limits are tried at the last size that fits, one above it, or
// both.
TEST_F(RecordPanel, StepsFilesAndMessageEdges) {
  struct Case {
    const char* name;
    std::vector<Message> messages;
    std::vector<ActivityEntry> steps;
    std::vector<changes::ChangeEntry> changed;
    std::uint64_t turn;
    std::string expected;
  };
  std::vector<ActivityEntry> thirty_one;
  for (int index = 0; index < 31; ++index)
    thirty_one.push_back(step(1, 1, "s" + std::to_string(index)));
  // Leaves out s0, so both lists end in s1 to s30 and share last_thirty. With 31 steps the oldest
  // is the one replaced by the note.
  std::vector<ActivityEntry> thirty(thirty_one.begin() + 1, thirty_one.end());
  std::string last_thirty;
  for (int index = 1; index < 31; ++index)
    last_thirty += "\n- Command: s" + std::to_string(index);
  const std::string eight_thousand(8'000, 'a');
  // 6,000 + 1 + 2,000 characters make 8,001, one too many. The cut keeps the first 6,000 and the
  // last 2,000, so exactly the "x" in the middle goes.
  std::string long_text = std::string(6'000, 'h') + "x" + std::string(2'000, 't');
  std::string twenty_files;
  for (int index = 0; index < 20; ++index)
    twenty_files += "\n- src/f" + std::to_string(index) + ".rs";
  Message attached = user("1:prompt:r", " ");
  attached.attachments = {testing::attachment_of("name")};
  const std::string title(500, 'q');
  // The outcome case fixes which word wins: an exit code other than 0 is named even for a
  // completed step, "failed" appears when the code says nothing, and a running step has no suffix.
  // Blank messages and reasoning give no block, but a blank prompt with an attachment does.
  const std::vector<Case> cases = {
      {"31 steps", {prompt(1, "r", "go")}, thirty_one, {}, 1,
       "[User]\ngo\n\n[Tool steps]\n- (1 earlier steps not listed)" + last_thirty},
      {"30 steps", {prompt(1, "r", "go")}, thirty, {}, 1, "[User]\ngo\n\n[Tool steps]" + last_thirty},
      {"outcomes",
       {prompt(1, "r", "go")},
       {step(1, 1, "a", protocol::ActivityKind::Test, protocol::ActivityState::Failed, 0),
        step(1, 1, "b", protocol::ActivityKind::Mcp, protocol::ActivityState::Completed, 2),
        step(1, 1, "c", protocol::ActivityKind::Skill, protocol::ActivityState::Interrupted),
        step(1, 1, "d", protocol::ActivityKind::Subagent, protocol::ActivityState::Running)},
       {},
       1,
       "[User]\ngo\n\n[Tool steps]\n- Test command: a (failed)\n- MCP: b (exit 2)\n- Skill: c (interrupted)\n- "
       "Subagent: d"},
      {"a long title", {prompt(1, "r", "go")}, {step(1, 1, title)}, {}, 1,
       "[User]\ngo\n\n[Tool steps]\n- Command: " + std::string(200, 'q')},
      {"21 files and an empty change", {prompt(1, "r", "go")}, {}, {change(1, 1, 21), change(1, 1, 0)}, 1,
       "[User]\ngo\n\n[Files changed]" + twenty_files + "\n- (and 1 more)"},
      {"8,000 characters stay whole", {prompt(1, "r", eight_thousand)}, {}, {}, 1, "[User]\n" + eight_thousand},
      {"8,001 characters are cut", {prompt(1, "r", long_text)}, {}, {}, 1,
       "[User]\n" + std::string(6'000, 'h') + "\n[1 characters left out]\n" + std::string(2'000, 't')},
      {"blank messages and reasoning", {user("1:prompt:r", " \n "), reply(1, "hmm", Role::Reasoning), reply(1, "  ")},
       {}, {}, 1, ""},
      {"only an attachment", {attached}, {}, {}, 1, "[User]\n\n(attached: name)"},
      {"later turns are absent", {prompt(1, "r", "go")}, {step(2, 0, "later")}, {change(2, 0, 1)}, 1,
       "[User]\ngo"},
  };
  for (const Case& c : cases) {
    set([&](Thread& t) {
      t.messages.mut() = c.messages;
      t.activities.mut() = c.steps;
      t.changes.mut() = c.changed;
    });
    EXPECT_EQ(record(c.messages.size(), c.turn).text, c.expected) << c.name;
  }
}

TEST_F(RecordPanel, CutsKeepWholeCharactersAndTheResultIsValidText) {
  // "é" is two bytes and "€" three: the cuts fall between characters.
  std::string text;
  // 4,500 pairs are 9,000 characters in 22,500 bytes. Counted in characters, 3,000 pairs stay in
  // front and 1,000 behind, and 1,000 characters go; a count in bytes would give other numbers.
  for (int index = 0; index < 4'500; ++index)
    text += "\xC3\xA9\xE2\x82\xAC";
  set([&](Thread& t) { t.messages.mut() = {prompt(1, "r", text)}; });
  const std::string made = record(1, 1).text;
  std::string head;
  for (int index = 0; index < 3'000; ++index)
    head += "\xC3\xA9\xE2\x82\xAC";
  std::string tail;
  for (int index = 0; index < 1'000; ++index)
    tail += "\xC3\xA9\xE2\x82\xAC";
  EXPECT_EQ(made, "[User]\n" + head + "\n[1000 characters left out]\n" + tail);

  // Bad bytes become one replacement character each, before counting.
  set([](Thread& t) { t.messages.mut() = {prompt(1, "r", "a\xFF\xC3" + std::string(8'000, 'b'))}; });
  const std::string replaced = record(1, 1).text;
  // lossy replaces bad bytes, so a text that comes through unchanged had none.
  EXPECT_EQ(base::unicode::lossy(replaced), replaced) << "valid UTF-8";
  // "a", two replacement characters and 8,000 times "b" make 8,003 characters, 3 over the limit.
  // The number is right only if the bytes are replaced before the count.
  EXPECT_NE(replaced.find("[3 characters left out]"), std::string::npos);
  EXPECT_TRUE(replaced.starts_with("[User]\na\xEF\xBF\xBD\xEF\xBF\xBD"));
}

// When the blocks exceed 80,000 bytes, the first block stays and the oldest ones behind it go
// until the rest fits. The sizes are chosen to meet that limit exactly, because an error of one
// byte in the count would change the result.
TEST_F(RecordPanel, TheBudgetKeepsTheHeadAndTheNewestBlocks) {
  // Message blocks of 8,000 bytes each with their separator: "[User]\n"
  // and 7,991 characters.
  const auto body = [](std::size_t block) { return std::string(block - 9, 'x'); };
  const auto fill = [&](std::size_t last) {
    set([&](Thread& t) {
      std::vector<Message> messages;
      for (std::uint64_t turn = 1; turn < 10; ++turn)
        messages.push_back(prompt(turn, "r", body(8'000)));
      messages.push_back(prompt(10, "r", body(last)));
      t.messages.mut() = std::move(messages);
      t.activities.mut().clear();
      t.changes.mut().clear();
    });
  };
  fill(8'000);
  const handoff::Transcript exact = record(10, 10);
  EXPECT_EQ(exact.left_out, 0u);
  // Ten blocks of 8,000 are counted as 80,000, but no separator follows the last one, so the text
  // is 2 bytes shorter than the count.
  EXPECT_EQ(exact.text.size(), 80'000u - 2) << "sizes of exactly 80,000 all stay";
  fill(8'001);
  const handoff::Transcript over = record(10, 10);
  // One byte more in the last block makes 80,001, and a whole block goes for it: the second one,
  // as the first is kept and the newest count most.
  EXPECT_EQ(over.left_out, 1u);
  EXPECT_TRUE(over.text.starts_with("[User]\n" + body(8'000) + "\n\n[1 earlier message left out to fit]\n\n[User]"));
  EXPECT_TRUE(over.text.ends_with(body(8'001)));

  // A tail that fills the room after the head exactly stays whole: the
  // note is not counted against it.
  set([&](Thread& t) {
    std::vector<Message> messages;
    // Eleven blocks are 88,000 bytes. The head takes 8,000 and leaves 72,000, which is exactly
    // nine blocks, so one message goes.
    for (std::uint64_t turn = 1; turn < 12; ++turn)
      messages.push_back(prompt(turn, "r", body(8'000)));
    t.messages.mut() = std::move(messages);
  });
  const handoff::Transcript edge = record(11, 11);
  EXPECT_EQ(edge.left_out, 1u) << "the nine newest fill the 72,000 after the head";
  EXPECT_TRUE(edge.text.starts_with("[User]\n" + body(8'000) + "\n\n[1 earlier message left out to fit]\n\n[User]\n"));
  // The head, the note with its separator and nine blocks, less the separator that the last block
  // does not have. The sum is above 80,000 because the note comes on top.
  EXPECT_EQ(edge.text.size(), 8'000u + std::string_view("[1 earlier message left out to fit]").size() + 2 + 72'000 - 2);

  // Only file blocks go: the note says so and no message is counted.
  set([&](Thread& t) {
    // The first message takes 14 bytes with its label and separator, and the nine long ones
    // 72,000. Each of the 40 file blocks takes 267, so the total is 82,694. The file blocks stand
    // right after the first message, which makes them the oldest to go, and dropping some of them
    // is enough.
    std::vector<Message> messages = {prompt(1, "r", "first")};
    for (std::uint64_t turn = 2; turn < 11; ++turn)
      messages.push_back(prompt(turn, "r", body(8'000)));
    t.messages.mut() = std::move(messages);
    t.changes.mut().clear();
    for (int index = 0; index < 40; ++index)
      t.changes.mut().push_back(change(1, 1, 20));
  });
  const handoff::Transcript files = record(10, 10);
  EXPECT_EQ(files.left_out, 0u);
  EXPECT_NE(files.text.find("[User]\nfirst\n\n[Earlier tool steps left out to fit]\n\n[Files changed]"),
            std::string::npos);
  EXPECT_TRUE(files.text.ends_with(body(8'000)));
}

TEST_F(RecordPanel, LabelsFollowTheHandOffsAndTheSeedIsDueUntilAReply) {
  set([](Thread& t) {
    t.provider = protocol::Provider::Cursor;
    t.messages.mut() = {prompt(1, "r", "one"), reply(1, "codex said"), prompt(3, "r", "two"), reply(3, "claude said")};
    // A record names the agent before it and the position where it stopped. Messages before 2 are
    // therefore Codex's, those from 2 up to 4 are Claude's, and what follows belongs to the
    // thread's present provider, Cursor.
    t.handoffs = {handoff::Handoff{protocol::Provider::Codex, 1, 2, {}, {}, {}},
                  handoff::Handoff{protocol::Provider::Claude, 4, 4, {}, {}, {}}};
    // Out of order and beyond the messages, as a damaged save may hold.
  });
  EXPECT_EQ(record(4, 4).text, "[User]\none\n\n[Codex]\ncodex said\n\n[User]\ntwo\n\n[Claude Code]\nclaude said");
  EXPECT_EQ(record(99, 4).text, record(4, 4).text) << "a position past the messages ends at the last";
  with([](const Thread& t, const fendrel::App&) {
    const std::optional<handoff::Handoff> due = t.seed_due();
    EXPECT_TRUE(due);
    const std::string seed = t.seeded(*due, "next");
    // The opening names Codex, who began the conversation, although the latest hand-off came from
    // Claude.
    EXPECT_TRUE(seed.starts_with("This conversation was started with Codex and you are now taking it over."));
    EXPECT_TRUE(seed.ends_with("\n\n<conversation>\n" + handoff::record(t, 4, 4).text +
                               "\n</conversation>\n\nThe user's new message:\n\nnext"));
    return 0;
  });
  set([](Thread& t) { t.messages.mut().push_back(user("5:prompt:r", "unanswered")); });
  // A prompt without an answer does not show that the new agent received the conversation, so the
  // text is still due and goes along with the next send.
  EXPECT_TRUE(with([](const Thread& t, const fendrel::App&) { return t.seed_due().has_value(); }))
      << "only prompts since the hand-off";
  set([](Thread& t) { t.activities.mut() = {step(4, 4, "old turn")}; });
  // The last hand-off was made at turn 4, and a step has to belong to a later turn to count. Step
  // 4 is the old agent's work; step 5 below is the new agent's.
  EXPECT_TRUE(with([](const Thread& t, const fendrel::App&) { return t.seed_due().has_value(); }));
  set([](Thread& t) { t.activities.mut() = {step(5, 4, "working")}; });
  EXPECT_FALSE(with([](const Thread& t, const fendrel::App&) { return t.seed_due().has_value(); }))
      << "a step of a later turn";
  set([](Thread& t) {
    t.activities.mut().clear();
    t.messages.mut().push_back(reply(5, "cursor said"));
  });
  EXPECT_FALSE(with([](const Thread& t, const fendrel::App&) { return t.seed_due().has_value(); })) << "a reply";
  set([](Thread& t) { t.handoffs.clear(); });
  // Without a hand-off there is no conversation to pass on, whatever the messages are.
  EXPECT_FALSE(with([](const Thread& t, const fendrel::App&) { return t.seed_due().has_value(); }));
}

TEST_F(RecordPanel, BadInputGivesABoundedRecord) {
  set([](Thread& t) {
    // One message of 50 MiB with a bad byte near its start, so that both the replacement and the
    // cut have to deal with it.
    std::string huge(50u << 20, 'z');
    huge[100] = '\xFF';
    t.messages.mut() = {prompt(1, "r", "start"), prompt(2, "r", std::move(huge))};
    // The titles are nothing but line breaks, and together they take about 1 GB while the test
    // runs. Such steps still count: 100,000 less the 30 listed gives the 99,970 in the note.
    for (int index = 0; index < 100'000; ++index)
      t.activities.mut().push_back(step(1, 1, std::string(10'000 + index % 7, '\n')));
  });
  const handoff::Transcript made = record(2, 2);
  EXPECT_LE(made.text.size(), handoff::k_budget);
  EXPECT_NE(made.text.find("- (99970 earlier steps not listed)"), std::string::npos);
  EXPECT_NE(made.text.find(" characters left out]"), std::string::npos);
}

// A thread of 100,000 messages, titles of 10,000 characters full of control
// characters that only white space parts, and a saved list of hand-offs out of order with one past the
// messages: each gives a bounded record and a working fork, never a crash.
TEST_F(RecordPanel, HugeThreadsLongTitlesAndDamagedHandOffsStayBounded) {
  set([](Thread& t) {
    t.provider = protocol::Provider::Claude;
    t.session_id = "s1";
    auto& messages = t.messages.mut();
    for (std::uint64_t turn = 1; turn <= 50'000; ++turn) {
      messages.push_back(prompt(turn, "r" + std::to_string(turn)));
      messages.push_back(reply(turn));
    }
    t.turn = 50'000;
  });
  const handoff::Transcript huge = record(100'000, 50'000);
  // The budget holds the blocks; the note of what went comes on top.
  const std::size_t note = std::string_view("[99999 earlier messages left out to fit]\n\n").size();
  EXPECT_LE(huge.text.size(), handoff::k_budget + note);
  EXPECT_TRUE(huge.text.starts_with("[User]\nprompt 1\n\n[")) << "the head stays";
  EXPECT_TRUE(huge.text.ends_with("[User]\nprompt 50000\n\n[Claude Code]\ndone")) << "the newest stay";
  // A late turn takes 41 bytes, 21 for the prompt and 20 for the reply. The budget thus holds
  // about 1,950 turns or 3,900 messages, and some 96,000 are left out.
  EXPECT_GT(huge.left_out, 90'000u);
  const std::optional<fork::ForkPlan> plan =
      with([](const Thread& t, const fendrel::App&) { return t.fork_plan(fork::PromptAction::ForkBefore, 50'000); });
  ASSERT_TRUE(plan && std::holds_alternative<fork::Before>(*plan));
  // The nearest prompt before turn 50,000 is that of turn 49,999, and Claude's point is the
  // reference of that prompt.
  EXPECT_EQ(std::get<fork::Before>(*plan).keep, fork::KeepPoint(fork::Keep{49'999, "r49999"}));

  std::string noisy;
  while (noisy.size() < 10'000)
    noisy += "a\x01\x1b[31m\t\r\n\x7f b ";
  set([&](Thread& t) {
    t.title = fendrel::SharedString(noisy);
    t.messages.mut() = {prompt(1, "r1", "one"), reply(1, "codex said"), prompt(2, "r2", "two"), reply(2, "cursor said")};
    t.activities.mut() = {step(2, 3, noisy)};
    t.turn = 2;
    // The second record has the lower turn but a position far past the four messages. Readers of
    // the list have to cope with that order and may not use 999 as an index.
    t.handoffs = {handoff::Handoff{protocol::Provider::Cursor, 2, 3, {}, {}, {}},
                  handoff::Handoff{protocol::Provider::Codex, 1, 999, {}, {}, {}}};
  });
  const handoff::Transcript damaged = record(999, 2);
  // The first reply is labelled by the first record whose position lies above it, and that is
  // Cursor's at 3, not the earlier turn of the Codex record.
  EXPECT_NE(damaged.text.find("[User]\none\n\n[Cursor]\ncodex said\n\n[User]\ntwo\n\n[Tool steps]\n- Command: a"),
            std::string::npos)
      << damaged.text;
  const std::size_t steps = damaged.text.find("- Command: ");
  // 11 is the length of "- Command: "; what is left up to the line break is the title alone.
  const std::string line = damaged.text.substr(steps + 11, damaged.text.find('\n', steps) - steps - 11);
  EXPECT_LE(line.size(), 200u) << "the title on one line, cut to 200 characters";
  // Only white space parts the words: the other control characters stay.
  EXPECT_TRUE(line.starts_with("a\x01\x1b[31m \x7f b a\x01\x1b[31m \x7f b")) << line;
  with([](const Thread& t, const fendrel::App&) {
    // The last record puts the floor at 999, so no prompt belongs to the present session and there
    // is nothing to keep.
    EXPECT_FALSE(t.keep_before(2)) << "every prompt stands before the damaged floor";
    EXPECT_FALSE(t.seed_due()) << "a step of a later turn than the last record's";
    // The seed is the bounded record plus a fixed wording and the new message, so the extra 1,000
    // bytes cover all that is added.
    EXPECT_LT(t.seeded(t.handoffs.back(), "next").size(), handoff::k_budget + 1'000);
    return 0;
  });
  const std::uint64_t parent = id();
  h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.fork_from(parent, fork::PromptAction::ForkThrough, 2, window, cx);
  });
  h.cx.run_until_parked();
  h.read([&](const Ai& ai, const fendrel::App&) {
    EXPECT_EQ(ai.threads.size(), 2u);
    const Thread& child = ai.threads.back();
    // A title is shortened in the record but not in the thread: the child takes over the whole
    // text.
    EXPECT_EQ(child.title.view(), "Fork of " + noisy);
    EXPECT_EQ(child.messages->size(), 4u);
    // Four messages were copied. The record at 3 lies within them; the one at 999 would point past
    // the child's end and is left behind.
    EXPECT_EQ(child.handoffs.size(), 1u) << "only the hand-off within the copied messages";
    return 0;
  });
}

// Hand-offs on a panel with its dialog layers.
struct HandoffPanel : ForkPanel {
  // Replaces the SetUp of ForkPanel instead of calling it, because the panel is opened here in
  // another way: the look and the layers have to be in place before it opens, or there is nothing
  // for the dialog to appear in.
  void SetUp() override {
    h.cx.update([](fendrel::App& app) { testing::program_look(app); });
    h.layers = true;
    h.open_saving();
    h.cx.update([&](fendrel::App& app) {
      preferences::Preferences held;
      // The preferences file is placed in the folder of the test, so a changed setting can be read
      // back there. confirm_handoff keeps its default, which asks.
      held.path = h.saving_folder->path() / preferences::k_file_name;
      app.set_global(std::move(held));
    });
  }
  void ask(protocol::Provider to) {
    // The question, if there is one, is open when this returns, but nothing has been pressed, so
    // the provider may still be the old one.
    h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) { ai.ask_handoff(0, to, std::nullopt, window, cx); });
    h.cx.run_until_parked();
  }
  bool dialog_open() {
    return fendrel::testing::in_window(h.cx, *h.window, [](fendrel::Window& window, fendrel::App& app) {
      return !fendrel_component::root::WindowState::read(window, app).active_dialogs().empty();
    });
  }
};

// A hand-off stores in its record what the old agent needs to go on: session, fork point and
// options. As long as nothing was said since, going back to that agent takes the record away and
// restores them, so no seed is needed.
TEST_F(HandoffPanel, HandingBackAtOnceUndoesTheHandOff) {
  two_turns(protocol::Provider::Codex);
  set([](Thread& t) {
    t.fork_at = "f1";
    t.options.model = "gpt";
  });
  h.cx.update([](fendrel::App& app) { app.global_mut<preferences::Preferences>().confirm_handoff = false; });
  ask(protocol::Provider::Claude);
  with([](const Thread& t, const fendrel::App&) {
    EXPECT_EQ(t.provider, protocol::Provider::Claude);
    EXPECT_EQ(t.handoffs.size(), 1u);
    EXPECT_EQ(t.handoffs[0].session, "s1");
    EXPECT_EQ(t.handoffs[0].fork_at, "f1");
    // The position is the number of messages at the time of the hand-off: 0 to 3 are the old
    // agent's, and 4 is the first of the new one.
    EXPECT_EQ(t.handoffs[0].position, 4u);
    EXPECT_FALSE(t.session_id);
    EXPECT_FALSE(t.fork_at);
    // The counter goes from 2 to 3, which parts the turns of the new agent from those before the
    // hand-off.
    EXPECT_EQ(t.turn, 3u);
    EXPECT_EQ(t.handoff_label(protocol::Provider::Codex), "Back to Codex");
    EXPECT_EQ(t.handoff_label(protocol::Provider::Cursor), "Hand off to Cursor\u2026");
    return 0;
  });
  // On to Cursor keeps the one record from Codex; back to Codex undoes it.
  ask(protocol::Provider::Cursor);
  // Claude said nothing before the thread went on to Cursor, so no record is made for it. A second
  // record would hide the one from Codex that the way back depends on.
  EXPECT_EQ(with([](const Thread& t, const fendrel::App&) { return t.handoffs.size(); }), 1u);
  set([](Thread& t) { t.error = "An earlier failure."; });
  ask(protocol::Provider::Codex);
  with([](const Thread& t, const fendrel::App&) {
    EXPECT_TRUE(t.handoffs.empty());
    EXPECT_EQ(t.session_id, "s1");
    EXPECT_EQ(t.fork_at, "f1");
    EXPECT_EQ(t.options.model, "gpt");
    EXPECT_FALSE(t.error) << "a hand-back is no failure: the thread shows no error";
    return 0;
  });
  compose("again");
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.send(window, cx); });
  const auto send = last<protocol::command::Send>();
  // The restored session is resumed, and since Codex still has the whole conversation in it, the
  // prompt goes out as typed.
  EXPECT_EQ(send.resume, "s1");
  EXPECT_EQ(send.text, "again") << "no seed after an undone hand-off";
}

// A model chosen in the recent list goes with the hand-off; the replies
// before it keep the agent that wrote them, the later ones show the new one.
TEST_F(HandoffPanel, TheRecentListsModelGoesAlongAndEarlierRepliesKeepTheirAgent) {
  two_turns(protocol::Provider::Codex);
  h.cx.update([](fendrel::App& app) { app.global_mut<preferences::Preferences>().confirm_handoff = false; });
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.choose_recent(protocol::Provider::Claude, "claude-opus", window, cx);
  });
  h.cx.run_until_parked();
  with([](const Thread& t, const fendrel::App&) {
    EXPECT_EQ(t.provider, protocol::Provider::Claude);
    EXPECT_EQ(t.options.model, "claude-opus") << "the chosen model, not the agent's remembered one";
    // The record stands at position 4, so 1 and 3 are Codex's and 5 is Claude's. Position 5 has no
    // message yet; the answer depends on the records alone.
    EXPECT_EQ(t.reply_provider(1), protocol::Provider::Codex);
    EXPECT_EQ(t.reply_provider(3), protocol::Provider::Codex);
    EXPECT_EQ(t.reply_provider(5), protocol::Provider::Claude) << "a reply after the hand-off";
    return 0;
  });
  // Passed on to a third agent before anything was said: the one record
  // still names Codex for the replies above it.
  ask(protocol::Provider::Cursor);
  with([](const Thread& t, const fendrel::App&) {
    EXPECT_EQ(t.reply_provider(3), protocol::Provider::Codex);
    // 4 is the position of the record itself and already belongs to the new agent; 3 is the last
    // one that does not.
    EXPECT_EQ(t.reply_provider(4), protocol::Provider::Cursor);
    return 0;
  });
}

// The conversation text is put together at the send, not at the hand-off. The command therefore
// has neither a session to resume nor a fork point, since both belonged to Codex.
TEST_F(HandoffPanel, TheNextSendStartsAFreshSessionWithTheSeed) {
  two_turns(protocol::Provider::Codex);
  h.cx.update([](fendrel::App& app) { app.global_mut<preferences::Preferences>().confirm_handoff = false; });
  ask(protocol::Provider::Claude);
  compose("carry on");
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.send(window, cx); });
  const auto send = last<protocol::command::Send>();
  EXPECT_EQ(send.provider, protocol::Provider::Claude);
  EXPECT_FALSE(send.resume);
  EXPECT_FALSE(send.fork);
  EXPECT_TRUE(send.text.starts_with("This conversation was started with Codex"));
  EXPECT_TRUE(send.text.ends_with("The user's new message:\n\ncarry on"));
  EXPECT_NE(send.text.find("[User]\nprompt 1"), std::string::npos);
  EXPECT_EQ(with([](const Thread& t, const fendrel::App&) { return std::string(t.messages->back().body.view()); }),
            "carry on")
      << "the thread shows the prompt alone";
}

TEST_F(HandoffPanel, DontAskAgainOnlyWithHandOff) {
  two_turns(protocol::Provider::Codex);
  // Tells whether a control with this label was found and pressed, and then lets the work it
  // started finish, so that the checks after it see the result.
  const auto press = [&](std::string_view label) {
    const bool pressed = testing::A11yProbe(h.cx, *h.window).press(label);
    h.cx.run_until_parked();
    return pressed;
  };
  // Reads the file afresh on every call; if it does not exist the text is empty.
  const auto file_says = [&]() -> std::string {
    std::ifstream in(h.saving_folder->path() / preferences::k_file_name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  ask(protocol::Provider::Claude);
  ASSERT_TRUE(dialog_open());
  const std::string shown = testing::A11yProbe(h.cx, *h.window).texts();
  EXPECT_NE(shown.find("Hand off to Claude Code?"), std::string::npos) << "[" << shown << "]";
  // The three texts of the question, and no other.
  EXPECT_NE(shown.find("Claude Code starts a new session. Your next message takes the conversation with it as text: "
                       "your messages, Codex's replies, and the steps it ran, under 1,000 tokens."),
            std::string::npos);
  EXPECT_NE(shown.find("Codex's reasoning, tool output, and prompt cache do not carry over, so the first reply costs "
                       "more and can take longer."),
            std::string::npos);
  EXPECT_NE(shown.find("Messages above the handoff can no longer be forked, rewound, or edited."), std::string::npos);
  EXPECT_EQ(shown.find("is sent to Claude Code"), std::string::npos) << "[" << shown << "]";

  // Ticked, then Cancel: nothing changes.
  ASSERT_TRUE(press("Don't ask again"));
  ASSERT_TRUE(press("Cancel"));
  EXPECT_FALSE(dialog_open());
  // The tick counts only together with the hand-off itself. Kept on Cancel, it would let the next
  // hand-off go through without the question for a user who had just declined one.
  EXPECT_TRUE(h.cx.update([](fendrel::App& app) { return app.global<preferences::Preferences>().confirm_handoff; }));
  EXPECT_EQ(with([](const Thread& t, const fendrel::App&) { return t.provider; }), protocol::Provider::Codex);

  // The box opens unticked again; ticked with Hand off it turns the
  // question off in the file too.
  ask(protocol::Provider::Claude);
  ASSERT_TRUE(dialog_open());
  ASSERT_TRUE(press("Don't ask again"));
  ASSERT_TRUE(press("Hand off"));
  EXPECT_FALSE(dialog_open());
  EXPECT_EQ(with([](const Thread& t, const fendrel::App&) { return t.provider; }), protocol::Provider::Claude);
  // The setting is changed in the running program as well as in the file: the first stops the next
  // question, the second keeps it off after a restart.
  EXPECT_FALSE(h.cx.update([](fendrel::App& app) { return app.global<preferences::Preferences>().confirm_handoff; }));
  EXPECT_NE(file_says().find("\"confirm_handoff\": false"), std::string::npos) << file_says();

  // Without the question the next hand-off happens at once.
  compose("a word for Claude");
  // Gives Claude a prompt of its own before the next hand-off. The send leaves the thread busy,
  // and a busy thread is refused, so the flag is cleared right after it.
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) { ai.send(window, cx); });
  set([](Thread& t) { t.busy = false; });
  ask(protocol::Provider::Cursor);
  EXPECT_FALSE(dialog_open());
  EXPECT_EQ(with([](const Thread& t, const fendrel::App&) { return t.provider; }), protocol::Provider::Cursor);
}

// A hand-off the thread cannot take is refused silently: no error, no
// record, no question.
TEST_F(HandoffPanel, EachRefusedCheckChangesNothing) {
  struct Case {
    const char* name;
    void (*change)(Thread&);
  };
  const Case cases[] = {
      {"running", [](Thread& t) { t.busy = true; }},
      {"queue edit", [](Thread& t) { t.queue_edit = queue::QueueEdit{}; }},
      {"queued", [](Thread& t) { t.queue = {queue::QueuedMessage{1, testing::draft_of("q")}}; }},
      {"prompt edit", [](Thread& t) { t.prompt_edit = fork::PromptEdit{2, {}}; }},
      {"archived", [](Thread& t) { t.archived = true; }},
      {"unconfirmed", [](Thread& t) { t.unconfirmed = true; }},
      {"steering", [](Thread& t) { t.steering = 1; }},
      {"forking", [](Thread& t) { t.prompt_action = fork::PromptAction::ForkThrough; }},
  };
  for (const Case& c : cases) {
    // The thread is built anew for each case, and the reset below clears every field that an
    // earlier case may have set. The change of the case comes last, so that it is the one reason
    // for the refusal.
    two_turns(protocol::Provider::Codex);
    set([&](Thread& t) {
      t.busy = t.archived = t.unconfirmed = false;
      t.queue.clear();
      t.queue_edit.reset();
      t.prompt_edit.reset();
      t.steering.reset();
      t.prompt_action.reset();
      t.error.reset();
      c.change(t);
    });
    ask(protocol::Provider::Claude);
    with([&](const Thread& t, const fendrel::App&) {
      // The old provider and an empty list of records together show that nothing was half done: a
      // record without the change of agent would label the replies wrongly.
      EXPECT_EQ(t.provider, protocol::Provider::Codex) << c.name;
      EXPECT_FALSE(t.error.has_value()) << c.name << ": " << t.error.value_or("");
      EXPECT_TRUE(t.handoffs.empty()) << c.name;
      return 0;
    });
    // The checks come before the question, so the user is never asked about a hand-off that would
    // then be refused.
    EXPECT_FALSE(dialog_open()) << c.name;
  }
  // The agent it already has: nothing at all.
  set([](Thread& t) {
    t.busy = false;
    t.error.reset();
  });
  ask(protocol::Provider::Codex);
  EXPECT_FALSE(with([](const Thread& t, const fendrel::App&) { return t.error; }));
}

}  // namespace
}  // namespace desktop::ai

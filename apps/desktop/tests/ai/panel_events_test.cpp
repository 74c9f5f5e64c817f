// Events of the whole panel through the fake engine and the real pump: the
// connection and the unconfirmed marking, numbered checks where only the
// latest answer counts, command lists, forks and rewinds, outside sessions,
// sign-in links, account sign-ins and checks, and plan-limit readings.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/limits/live_limits.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/init.h"
#include "fendrel_component/notification/list.h"
#include "fendrel_component/root/window_state.h"
#include "a11y_probe.h"
#include "fendrel/scene/scene.h"
#include "fendrel/testing/window_fixture.h"
#include "panel_fixture.h"
#include "tavrolith_ui/assets/assets.h"

namespace desktop::ai::panel_events_tests {

namespace protocol = engine::protocol;
namespace event = engine::protocol::event;
using testing::PanelHarness;
using Cx = fendrel::Context<Ai>;

// Fixture for tests that talk to the panel as the engine does. A test sets the panel's state with
// change(), sends an event with push() and looks at the result with get(). It works because
// change() leaves the counters and the sent commands empty, so what a test finds afterwards comes
// from its event and not from its setup.
struct PanelEvents : ::testing::Test {
  PanelHarness h;

  // Opening the panel can notify too, so the counts are zeroed after open(). Without that, a test
  // that expects h.notified to be 0 would also count the opening.
  void SetUp() override {
    h.open();
    h.reset_counts();
  }
  // A panel-wide event (no turn) addressed to a thread of the panel's page.
  void push(protocol::Event e, std::uint64_t thread = 0) { h.push(thread, 0, std::move(e)); }
  // Runs `f` on the panel, lets the tasks it woke finish, and only then clears the counts and the
  // sent commands. Clearing before the tasks ran would let a late notification be counted for the
  // next event. It follows that commands sent by `f` itself cannot be checked after this call.
  template <class F>
  void change(F&& f) {
    h.update([&](Ai& ai, fendrel::Window&, Cx&) { f(ai); });
    h.cx.run_until_parked();
    h.reset_counts();
    h.engine->clear_sent();
  }
  // The return type of `f` is passed through without an extra copy. The callables in these tests
  // use a plain lambda return, which copies, so a value such as the map of model names stays as it
  // was when later events change the panel.
  template <class F>
  decltype(auto) get(F&& f) {
    return h.read([&](const Ai& ai, const fendrel::App&) -> decltype(auto) { return f(ai); });
  }
  std::vector<std::string> opened_urls() { return h.cx.platform()->opened_urls(); }
  // Whether the panel asked the engine to check the providers.
  bool checked_providers() {
    // Looks at the commands sent since the list was last cleared. push() does not clear it, but
    // change() does, so a test calls change() first to tie a found check to the events that
    // follow.
    for (const protocol::Command& command : h.engine->sent_by(1))
      if (std::holds_alternative<protocol::command::CheckProviders>(command))
        return true;
    return false;
  }
};

protocol::ModelOption panel_events_model(std::string id, std::string label) {
  protocol::ModelOption model;
  model.id = std::move(id);
  model.label = std::move(label);
  return model;
}

// One model sits on the agent itself and a different one on its extra account, so a test can tell
// whether names were gathered from both places.
protocol::ProviderStatus panel_events_status(protocol::Provider provider) {
  protocol::ProviderStatus status;
  status.provider = provider;
  status.models.push_back(panel_events_model("gpt-5", "GPT-5"));
  protocol::AccountCatalog account;
  account.dir = "/accounts/work";
  account.models.push_back(panel_events_model("gpt-5-mini", "GPT-5 mini"));
  status.accounts.push_back(account);
  return status;
}

// --- Numbered checks ---------------------------------------------------------

TEST_F(PanelEvents, OnlyTheLatestProviderCheckCounts) {
  // The panel waits for answer 3, and everything an answer could touch holds a value beforehand:
  // the checking flag, an error, a model name and the list's measured size. Answer 2 must leave
  // all of it alone, and answer 3 must clear or replace it.
  change([](Ai& ai) {
    ai.provider_checks = 3;
    ai.providers_checking = true;
    ai.check_error = "old failure";
    // The id is one that the answer also carries, so the test sees an existing name being
    // overwritten and not merely a new one added.
    ai.model_names["gpt-5"] = "stale name";
    *ai.options_size = fendrel::Size<fendrel::Pixels>{};
  });
  // An older answer changes nothing, not even the checking flag.
  push(event::ProvidersChecked{2, {panel_events_status(protocol::Provider::Codex)}});
  push(event::ProviderCheckFailed{2, "older failure"});
  EXPECT_TRUE(get([](const Ai& ai) { return ai.providers_checking; }));
  EXPECT_TRUE(get([](const Ai& ai) { return ai.providers.empty(); }));
  EXPECT_EQ(get([](const Ai& ai) { return *ai.check_error; }), "old failure");
  EXPECT_EQ(h.notified, 0u);
  // The model list's highlight is placed again only for the newer answer.
  EXPECT_TRUE(get([](const Ai& ai) { return ai.options_size->has_value(); }));

  // The number equals provider_checks, so this answer counts. It ends the check, drops the earlier
  // failure's text, stores the one provider and clears the measured size.
  push(event::ProvidersChecked{3, {panel_events_status(protocol::Provider::Codex)}});
  EXPECT_FALSE(get([](const Ai& ai) { return ai.providers_checking; }));
  EXPECT_FALSE(get([](const Ai& ai) { return ai.check_error.has_value(); }));
  EXPECT_EQ(get([](const Ai& ai) { return ai.providers.size(); }), 1u);
  // Models of the agent and of its extra accounts, newer names winning.
  const auto names = get([](const Ai& ai) { return ai.model_names; });
  EXPECT_EQ(names.at("gpt-5"), "GPT-5");
  EXPECT_EQ(names.at("gpt-5-mini"), "GPT-5 mini");
  EXPECT_FALSE(get([](const Ai& ai) { return ai.options_size->has_value(); }));
  EXPECT_GE(h.notified, 1u);

  // The accepted answer did not use up its number: provider_checks is still 3, so a failure
  // numbered 3 counts as the latest again. Only the checking flag has to be set once more to show
  // that a failure ends the check as well.
  change([](Ai& ai) { ai.providers_checking = true; });
  push(event::ProviderCheckFailed{3, "agent check failed"});
  EXPECT_FALSE(get([](const Ai& ai) { return ai.providers_checking; }));
  EXPECT_EQ(get([](const Ai& ai) { return *ai.check_error; }), "agent check failed");
}

TEST_F(PanelEvents, OnlyTheLatestCapabilityAndSessionListingsCount) {
  // Capabilities and outside sessions are numbered separately, 5 and 7 here. Each late answer is
  // one behind its own counter, 4 and 6, so a mix-up of the two counters would show.
  change([](Ai& ai) {
    ai.capabilities.check = 5;
    ai.capabilities.checking = true;
    ai.outside.check = 7;
    // The listing event below names no provider. The panel pairs each session with the provider it
    // was listing for, which is why the stored entry is expected under Claude although the
    // harness's thread belongs to Codex.
    ai.outside.listing = protocol::Provider::Claude;
    ai.outside.error = "listing failed";
  });
  protocol::CapabilityCatalog catalog;
  catalog.notes.push_back("one note");
  push(event::CapabilitiesChecked{4, catalog});
  push(event::SessionsListed{6, {protocol::SavedSession{"s-old", "Old", 1}}, std::nullopt});
  EXPECT_TRUE(get([](const Ai& ai) { return ai.capabilities.checking; }));
  EXPECT_TRUE(get([](const Ai& ai) { return ai.outside.sessions.empty(); }));
  // A late answer must not even cause a redraw, so the count has to be exactly zero and not just
  // the state unchanged.
  EXPECT_EQ(h.notified, 0u);

  push(event::CapabilitiesChecked{5, catalog});
  push(event::SessionsListed{7, {protocol::SavedSession{"s1", "Fix the parser", 10}}, std::nullopt});
  EXPECT_FALSE(get([](const Ai& ai) { return ai.capabilities.checking; }));
  EXPECT_EQ(get([](const Ai& ai) { return ai.capabilities.catalog; }), catalog);
  const auto sessions = get([](const Ai& ai) { return ai.outside.sessions; });
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].first, protocol::Provider::Claude);
  EXPECT_EQ(sessions[0].second.id, "s1");
  EXPECT_FALSE(get([](const Ai& ai) { return ai.outside.error.has_value(); }));
}

// --- Connection --------------------------------------------------------------

TEST_F(PanelEvents, ConnectionStateAndErrorFollowTheEngine) {
  // Each of these is a wait for something the engine would have to answer: a sign-in with its
  // link, a provider check and a sessions listing. Once the engine is gone no answer can come, so
  // the loss itself must end them or the panel would wait for good.
  change([](Ai& ai) {
    ai.pending_action = PendingAction{protocol::Provider::Claude, protocol::ProviderAction::SignIn};
    ai.sign_in_url = "https://sign.in/one";
    ai.providers_checking = true;
    ai.outside.waiting = true;
  });
  // The connection belongs to no thread, so the engine broadcasts it instead of going through
  // push(). The tasks have to run before the panel's state is read, since the pump applies the
  // event there.
  h.engine->broadcast(event::Connection{protocol::EngineState::Disconnected, "engine exited", std::nullopt});
  h.cx.run_until_parked();
  EXPECT_EQ(get([](const Ai& ai) { return ai.engine_state; }), protocol::EngineState::Disconnected);
  EXPECT_EQ(get([](const Ai& ai) { return ai.engine_error; }), std::optional<std::string>("engine exited"));
  EXPECT_FALSE(get([](const Ai& ai) { return ai.pending_action.has_value() || ai.sign_in_url.has_value(); }));
  EXPECT_FALSE(get([](const Ai& ai) { return ai.providers_checking; }));
  // The sessions listing waited for: it ends with the reason.
  EXPECT_EQ(get([](const Ai& ai) { return ai.outside.error; }), std::optional<std::string>("engine exited"));
  EXPECT_GE(h.notified, 1u);

  h.reset_counts();
  h.engine->broadcast(event::Connection{protocol::EngineState::Connecting, std::nullopt, std::nullopt});
  h.cx.run_until_parked();
  // Connecting keeps the last loss's text for the notice.
  EXPECT_EQ(get([](const Ai& ai) { return ai.engine_error; }), std::optional<std::string>("engine exited"));
  EXPECT_GE(h.notified, 1u);

  // The last of three steps for the error text: the loss sets it, connecting leaves it in place,
  // and only the finished connection removes it.
  h.engine->broadcast(event::Connection{protocol::EngineState::Connected, std::nullopt, 4242});
  h.cx.run_until_parked();
  EXPECT_EQ(get([](const Ai& ai) { return ai.engine_state; }), protocol::EngineState::Connected);
  EXPECT_FALSE(get([](const Ai& ai) { return ai.engine_error.has_value(); }));
}

// Which running threads a lost connection marks: only those whose agent
// session is not known yet and that wrote nothing since their last
// hand-over (or never had one).
TEST_F(PanelEvents, ALostConnectionMarksTurnsWithoutAnAgentSession) {
  // One thread per row. `session` and `fork_at` each stand for a known agent session, and either
  // one alone is enough to keep a running thread unmarked. `handoff` picks what was written around
  // a hand-over, and `marked` is the expected result.
  struct Case {
    const char* name;
    bool busy;
    bool session;
    bool fork_at;
    // 0 none; 1 only the user wrote since; 2 the agent replied since;
    // 3 a step of a later turn.
    int handoff;
    bool marked;
  };
  const std::vector<Case> cases = {
      {"running, no session, no hand-over", true, false, false, 0, true},
      {"idle", false, false, false, 0, false},
      {"session known", true, true, false, 0, false},
      {"fork point known", true, false, true, 0, false},
      {"only the user wrote after the hand-over", true, false, false, 1, false},
      {"the agent replied after the hand-over", true, false, false, 2, true},
      {"a step of a later turn", true, false, false, 3, true},
  };
  // The threads are built with update() and not change(), because making a thread needs the window
  // and the context. They replace the harness's own thread, so row i of the table is thread i of
  // the panel.
  h.update([&](Ai& ai, fendrel::Window& window, Cx& cx) {
    ai.threads.clear();
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      Thread made = Ai::thread(i, fendrel::SharedString(c.name), {}, window, cx);
      made.busy = c.busy;
      made.turn = 2;
      // Three earlier messages are not loaded, so the loaded ones count from 3: "before" is at
      // position 3, "go on" at 4 and "on it" at 5. The hand-over's position 4 therefore means
      // index 4 - 3 = 1 in the loaded list. Using 4 as an index would run past the two or three
      // messages there are and miss the agent's reply.
      made.history_start = 3;
      if (c.session)
        made.session_id = "agent-session";
      if (c.fork_at)
        made.fork_at = "message-7";
      if (c.handoff != 0) {
        handoff::Handoff over;
        over.turn = 1;
        // After the three unloaded messages and the first loaded one.
        over.position = 4;
        made.handoffs.push_back(over);
        made.messages.mut().push_back(Message{Role::Assistant, fendrel::SharedString("before"), {}, {}, 0, 0});
        made.messages.mut().push_back(Message{Role::User, fendrel::SharedString("go on"), {}, {}, 0, 0});
        if (c.handoff == 2)
          made.messages.mut().push_back(Message{Role::Assistant, fendrel::SharedString("on it"), {}, {}, 0, 0});
        // This step belongs to turn 1, the turn of the hand-over itself, and it is there in each
        // hand-over row. The row where only the user wrote stays unmarked in spite of it, so such
        // a step does not count as the agent having gone on.
        made.activities.mut().push_back(ActivityEntry{1, 4, {}});
        // Turn 2 comes after the hand-over's turn 1, so this step alone shows that the agent
        // worked after the hand-over, even with no reply among the messages.
        if (c.handoff == 3)
          made.activities.mut().push_back(ActivityEntry{2, 5, {}});
      }
      ai.threads.push_back(std::move(made));
    }
    // The list was replaced, so the selection must point into the new one, and next_id must lie
    // past the ids 0 to 6 just given out. Otherwise a thread made later would share an id with one
    // of these.
    ai.selected = 0;
    ai.next_id = cases.size();
  });
  // No reason is given with this loss. The marking must not depend on one, and the last check
  // below sees that no error text is made up for it.
  h.engine->broadcast(event::Connection{protocol::EngineState::Disconnected, std::nullopt, std::nullopt});
  h.cx.run_until_parked();
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(h.thread([](const Thread& t, const fendrel::App&) { return t.unconfirmed; }, i), cases[i].marked)
        << cases[i].name;
  EXPECT_EQ(get([](const Ai& ai) { return ai.engine_error.has_value(); }), false);
}

TEST_F(PanelEvents, AMarkedTurnEndsWithTheUnconfirmedDeliveryText) {
  // The running turn has no agent session yet, so the loss marks it. When its end arrives after
  // that, the mark decides the text: the thread shows the fixed sentence about delivery and not
  // the engine's own "The engine stopped."
  const std::uint64_t turn = h.start_turn();
  h.engine->broadcast(event::Connection{protocol::EngineState::Disconnected, "gone", std::nullopt});
  h.cx.run_until_parked();
  EXPECT_TRUE(h.thread([](const Thread& t, const fendrel::App&) { return t.unconfirmed; }));
  h.push(0, turn, event::Done{protocol::TurnStatus::Failed, "The engine stopped."});
  const std::string error = h.thread([](const Thread& t, const fendrel::App&) { return t.error.value_or(""); });
  // The length pins the whole text while the next line compares only its start. Anyone who rewords
  // the message has to change this number as well.
  EXPECT_EQ(error.size(), 115u);
  EXPECT_TRUE(error.starts_with("The connection ended before a native session ID was saved.")) << error;
}

// --- Commands and turn ids ---------------------------------------------------

TEST_F(PanelEvents, CommandListsKeepKnownDescriptionsPerAgentAndFolder) {
  const auto capability = [](std::string name, std::string description) {
    protocol::Capability made;
    made.kind = protocol::CapabilityKind::Command;
    made.name = std::move(name);
    made.description = std::move(description);
    return made;
  };
  // The two lists are merged name by name. "review" comes back with an empty description and keeps
  // its old one, "plan" had none and gains "Plan first", and "new" has none in either list and
  // stays empty. An empty description never erases a known one.
  push(event::Commands{{capability("review", "Review the diff"), capability("plan", "")}});
  push(event::Commands{{capability("review", ""), capability("plan", "Plan first"), capability("new", "")}});
  const auto commands = get([](const Ai& ai) { return ai.commands; });
  ASSERT_EQ(commands.size(), 1u);
  // The key is the agent together with the folder of the thread the list was sent to. Both lists
  // went to the same thread, so they share one entry.
  const auto& [key, entries] = *commands.begin();
  EXPECT_EQ(key.first, protocol::Provider::Codex);
  EXPECT_EQ(key.second, std::filesystem::path("/tmp/tavrolith-panel-project"));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].description, "Review the diff");
  EXPECT_EQ(entries[1].description, "Plan first");
  EXPECT_EQ(entries[2].description, "");

  // A list for a thread the panel does not have is dropped.
  h.reset_counts();
  push(event::Commands{{capability("stray", "")}}, 99);
  EXPECT_EQ(get([](const Ai& ai) { return ai.commands.begin()->second.size(); }), 3u);
  EXPECT_EQ(h.notified, 0u);
}

TEST_F(PanelEvents, ATurnIdPinsForksAndGoesOnToItsThread) {
  // The message is added before the turn starts and has to be the thread's last one when the id
  // arrives, since the check reads it back from the end of the list.
  change([](Ai& ai) {
    ai.threads[0].fork_at = "ses:";
    Message asked;
    asked.provider_id = "1:prompt";
    ai.threads[0].messages.mut().push_back(asked);
  });
  const std::uint64_t turn = h.start_turn();
  h.reset_counts();
  // One event changes two values. The thread's fork point goes from "ses:" to "ses:m1", and the
  // message's own id gets the turn id joined on with a colon: "1:prompt" and "ses:m1" give
  // "1:prompt:ses:m1".
  h.push(0, turn, event::TurnId{"ses:m1"});
  EXPECT_EQ(h.thread([](const Thread& t, const fendrel::App&) { return t.fork_at; }), "ses:m1");
  EXPECT_EQ(h.thread([](const Thread& t, const fendrel::App&) { return t.messages->back().provider_id; }),
            "1:prompt:ses:m1");
}

// --- Forks and rewinds -------------------------------------------------------

TEST_F(PanelEvents, ForkAndRewindAnswersNeedTheirAction) {
  // `waiting` is the action the thread has under way when `answer` arrives. An answer of the other
  // kind must leave both the error and the action as they were, which the table writes as no error
  // and still_waiting true. The row that waits for nothing has no action to keep, so it expects
  // false.
  struct Case {
    const char* name;
    std::optional<fork::PromptAction> waiting;
    engine::protocol::Event answer;
    std::optional<std::string> error;
    bool still_waiting;
  };
  using Kind = fork::PromptAction;
  const std::vector<Case> cases = {
      {"no session, no error", Kind::ForkThrough, event::Forked{std::nullopt, std::nullopt}, "Codex made no fork.",
       false},
      {"no session, the engine's error", Kind::ForkBefore, event::Forked{std::nullopt, "fork refused"},
       "fork refused", false},
      // The plan of a turn that is gone cannot be used.
      {"a session for a turn that is gone", Kind::ForkThrough, event::Forked{"new-session", std::nullopt},
       "This turn can no longer be forked.", false},
      {"not waiting for a fork", std::nullopt, event::Forked{std::nullopt, std::nullopt}, std::nullopt, false},
      {"a fork answer while rewinding", Kind::Rewinding, event::Forked{std::nullopt, std::nullopt}, std::nullopt,
       true},
      {"a rewind answer while forking", Kind::ForkThrough, event::Rewound{"late"}, std::nullopt, true},
      {"a rewind that failed", Kind::Rewinding, event::Rewound{"cannot rewind"}, "cannot rewind", false},
  };
  for (const Case& c : cases) {
    // Each row starts from a cleared error and its own action, so no row sees what the one before
    // left behind. Turn 3 does not exist in this thread, which is what makes the row with a new
    // session fail.
    change([&](Ai& ai) {
      Thread& thread = ai.threads[0];
      thread.error.reset();
      thread.prompt_action = c.waiting;
      thread.action_turn = 3;
    });
    push(c.answer);
    EXPECT_EQ(h.thread([](const Thread& t, const fendrel::App&) { return t.error; }), c.error) << c.name;
    EXPECT_EQ(h.thread([](const Thread& t, const fendrel::App&) { return t.prompt_action.has_value(); }),
              c.still_waiting)
        << c.name;
    // No row may add a thread, not even the one whose answer carries a session id, because its
    // turn can no longer be found.
    EXPECT_EQ(get([](const Ai& ai) { return ai.threads.size(); }), 1u) << c.name;
  }
}

// --- Provider actions and sign-ins -------------------------------------------

TEST_F(PanelEvents, TwoSignInLinksOpenTheBrowserOnce) {
  // Without an action under way a link is not opened at all.
  push(event::SignInUrl{"https://sign.in/stray"});
  EXPECT_TRUE(opened_urls().empty());

  change([](Ai& ai) { ai.pending_action = PendingAction{protocol::Provider::Codex, protocol::ProviderAction::SignIn}; });
  push(event::SignInUrl{"https://sign.in/first"});
  // The first link wins for as long as the action runs. The second is neither opened nor stored,
  // so one sign-in cannot open a row of browser tabs.
  push(event::SignInUrl{"https://sign.in/second"});
  EXPECT_EQ(opened_urls(), std::vector<std::string>{"https://sign.in/first"});
  EXPECT_EQ(get([](const Ai& ai) { return ai.sign_in_url; }), std::optional<std::string>("https://sign.in/first"));
}

TEST_F(PanelEvents, ASignInPageThatIsNoWebAddressIsKeptButNotOpened) {
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ssh://host"}) {
    // The stored link is cleared in each round. As the first link of an action is the one kept,
    // the second address would otherwise be ignored and the check would compare against the one
    // before.
    change([](Ai& ai) {
      ai.pending_action = PendingAction{protocol::Provider::Antigravity, protocol::ProviderAction::SignIn};
      ai.sign_in_url.reset();
    });
    push(event::SignInUrl{url});
    EXPECT_EQ(get([](const Ai& ai) { return ai.sign_in_url; }), std::optional<std::string>(url));
  }
  EXPECT_TRUE(opened_urls().empty());
}

TEST_F(PanelEvents, AProviderActionEndsOnlyWithItsOwnAnswer) {
  // The flag for a running check is already set, so finding it set at the end proves little by
  // itself. The test also looks for the command, which change() cleared, to see that a new check
  // was really asked for.
  change([](Ai& ai) {
    ai.pending_action = PendingAction{protocol::Provider::Codex, protocol::ProviderAction::SignIn};
    ai.sign_in_url = "https://sign.in/first";
    ai.providers_checking = true;
  });
  // An install answer does not match the sign-in under way, so the action goes on and no check is
  // started. Its text is not taken as the sign-in's result either.
  push(event::ProviderActionDone{protocol::ProviderAction::Install, "other action"});
  EXPECT_TRUE(get([](const Ai& ai) { return ai.pending_action.has_value(); }));
  EXPECT_FALSE(checked_providers());

  // The action matches, so it ends and takes its link with it. The answer carries an error, yet
  // the providers are still checked again: the check follows the end of an action and not its
  // success.
  push(event::ProviderActionDone{protocol::ProviderAction::SignIn, "The browser was closed."});
  EXPECT_FALSE(get([](const Ai& ai) { return ai.pending_action.has_value() || ai.sign_in_url.has_value(); }));
  EXPECT_EQ(get([](const Ai& ai) { return ai.action_error; }),
            std::optional<std::string>("The browser was closed."));
  // The running check gives way to a new one, asked for at once.
  EXPECT_TRUE(get([](const Ai& ai) { return ai.providers_checking; }));
  EXPECT_TRUE(checked_providers());
}

TEST_F(PanelEvents, AccountSignInSteps) {
  // Puts an account sign-in under way. `discard` says that the account was made just for this
  // sign-in, which decides whether a failure removes it from the registry. The start goes through
  // change(), so counts and sent commands begin empty each time.
  const auto start = [&](bool discard) {
    change([&](Ai& ai) {
      accounts::SignIn sign_in;
      sign_in.dir = "/accounts/work";
      sign_in.provider = protocol::Provider::Claude;
      sign_in.discard = discard;
      ai.accounts.sign_in = sign_in;
    });
  };
  const auto sign_in = [&] { return get([](const Ai& ai) { return ai.accounts.sign_in; }); };
  const auto error = [&] { return get([](const Ai& ai) { return ai.accounts.error; }); };
  const auto registered = [&] {
    return h.cx.update([](fendrel::App& app) {
      return accounts::registry(app).find(protocol::Provider::Claude, "/accounts/work") != nullptr;
    });
  };
  // The registry belongs to the app and not to the panel, so it is filled through the app. The
  // account must be there before the sign-in ends, since the finished sign-in writes its identity
  // into this entry.
  h.cx.update([](fendrel::App& app) {
    accounts::Account work;
    work.provider = protocol::Provider::Claude;
    work.dir = "/accounts/work";
    work.label = "Work";
    accounts::registry_mut(app).list.push_back(work);
  });
  start(false);

  // A step for another account's folder is dropped.
  push(event::AccountSignIn{"/accounts/other", protocol::sign_in::Link{"https://sign.in/other", true}});
  EXPECT_TRUE(opened_urls().empty());
  EXPECT_FALSE(sign_in()->url.has_value());
  EXPECT_EQ(h.notified, 0u);

  // The same folder written differently is the same account.
  push(event::AccountSignIn{"/accounts//work", protocol::sign_in::Link{"https://sign.in/work", false}});
  EXPECT_EQ(sign_in()->url, std::optional<std::string>("https://sign.in/work"));
  EXPECT_TRUE(opened_urls().empty());
  // The link's second field says whether to open it. The link before had false and was only
  // stored; this one has true, so it is opened and also takes the stored link's place. That
  // differs from a provider's sign-in, where the first link stays.
  push(event::AccountSignIn{"/accounts/work", protocol::sign_in::Link{"https://sign.in/again", true}});
  EXPECT_EQ(opened_urls(), std::vector<std::string>{"https://sign.in/again"});
  // Only web addresses are opened; anything else is kept as text.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "HTTPS://upper.case", "ssh://host"}) {
    push(event::AccountSignIn{"/accounts/work", protocol::sign_in::Link{url, true}});
    EXPECT_EQ(sign_in()->url, std::optional<std::string>(url));
  }
  EXPECT_EQ(opened_urls().size(), 1u);
  push(event::AccountSignIn{"/accounts/work", protocol::sign_in::NeedsCode{}});
  EXPECT_TRUE(sign_in()->needs_code);

  push(event::AccountSignIn{"/accounts/work", protocol::sign_in::Done{{"key-1", "dev@example.com", "Max"}}});
  EXPECT_FALSE(sign_in().has_value());
  EXPECT_TRUE(checked_providers());
  // An ASSERT inside a lambda leaves only the lambda and not the test. If the account were
  // missing, the steps below would still run, so read the first failure reported here before any
  // later one.
  h.cx.update([](fendrel::App& app) {
    const accounts::Account* work = accounts::registry(app).find(protocol::Provider::Claude, "/accounts/work");
    ASSERT_NE(work, nullptr);
    ASSERT_TRUE(work->identity);
    EXPECT_EQ(work->identity->email, "dev@example.com");
  });

  // A failure of an existing account's sign-in only shows its text.
  start(false);
  push(event::AccountSignIn{"/accounts/work", protocol::sign_in::Failed{"no"}});
  EXPECT_FALSE(sign_in().has_value());
  EXPECT_EQ(error(), std::optional<std::string>("no"));
  EXPECT_TRUE(registered());

  // One made for the sign-in goes again.
  start(true);
  // The same kind of failure as above, but with `discard` set: the text is shown again and this
  // time the account leaves the registry with the sign-in.
  push(event::AccountSignIn{"/accounts/work", protocol::sign_in::Failed{"Sign-in timed out."}});
  EXPECT_FALSE(sign_in().has_value());
  EXPECT_EQ(error(), std::optional<std::string>("Sign-in timed out."));
  EXPECT_FALSE(registered());
  h.reset_counts();
  push(event::AccountSignIn{"/accounts/work", protocol::sign_in::NeedsCode{}});
  EXPECT_EQ(h.notified, 0u) << "no sign-in runs";
}

TEST_F(PanelEvents, AccountChecksRecordOnlyNews) {
  engine::usage::Limit limit;
  limit.id = "weekly";
  // An account the registry does not hold changes nothing.
  push(event::AccountChecked{protocol::Provider::Codex, "/accounts/work", std::nullopt, {limit}});
  h.cx.update([](fendrel::App& app) {
    EXPECT_EQ(accounts::registry(app).find(protocol::Provider::Codex, "/accounts/work"), nullptr);
    // The test has added no account at this point, so these two are what the registry starts with.
    // A check that added the unknown account would make it three. A change to the accounts the
    // harness starts with needs a new count here.
    EXPECT_EQ(accounts::registry(app).list.size(), 2u);
  });
  h.cx.update([](fendrel::App& app) {
    accounts::Account work;
    work.provider = protocol::Provider::Codex;
    work.dir = "/accounts/work";
    work.label = "Work";
    accounts::registry_mut(app).list.push_back(work);
  });
  // The very event that was dropped before is sent again. Now the account is in the registry, so
  // its one limit is recorded.
  push(event::AccountChecked{protocol::Provider::Codex, "/accounts/work", std::nullopt, {limit}});
  h.cx.update([](fendrel::App& app) {
    const accounts::Account* work = accounts::registry(app).find(protocol::Provider::Codex, "/accounts/work");
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->limits.size(), 1u);
  });
}

// --- Plan limits -------------------------------------------------------------

TEST_F(PanelEvents, LimitReadingsAreStoredWithTheirNextTime) {
  using std::chrono::seconds;
  engine::usage::Limit weekly;
  weekly.id = "weekly";
  weekly.used_percent = 40.0;
  // Reads the stored entry for a provider and a folder. No folder means the agent's own entry,
  // while an extra account is found by its directory.
  const auto reading = [&](std::optional<std::filesystem::path> dir) {
    return h.cx.update([&](fendrel::App& app) {
      return app.global<LiveLimits>().readings.at(LimitsKey{protocol::Provider::Claude, dir});
    });
  };
  // Time comes from the app's executor and not from the system clock. It does not move during a
  // push here, so the times below can be compared exactly instead of within a tolerance.
  const auto now = [&] { return h.cx.update([](fendrel::App& app) { return app.background_executor().now(); }); };

  const fendrel::Instant first = now();
  push(event::LimitsRead{protocol::Provider::Claude, std::nullopt, {weekly}, std::nullopt, 0});
  LimitsReading stored = reading(std::nullopt);
  EXPECT_EQ(stored.limits.size(), 1u);
  EXPECT_EQ(stored.received, first);
  // A good reading is followed by the next one after five minutes. The retry time of 0 in the
  // event does not shorten that.
  EXPECT_EQ(stored.next, first + seconds(300));

  struct Case {
    std::uint64_t retry_after;
    seconds wait;
  };
  // After a failure the wait is the engine's retry time in seconds, but at least 30: a retry time
  // of 10 gives 30, and one of 120 stays 120. The lower bound keeps a short retry time from making
  // the panel ask again and again.
  for (const Case& c : {Case{10, seconds(30)}, Case{120, seconds(120)}}) {
    push(event::LimitsRead{protocol::Provider::Claude, std::nullopt, {}, "Rate limited.", c.retry_after});
    stored = reading(std::nullopt);
    // A failed reading keeps what the last good one showed.
    EXPECT_EQ(stored.limits.size(), 1u);
    EXPECT_EQ(stored.error, std::optional<std::string>("Rate limited."));
    EXPECT_EQ(stored.next, now() + c.wait) << c.retry_after;
  }
  // A wild retry time still gives a time to ask again.
  push(event::LimitsRead{protocol::Provider::Claude, std::nullopt, {}, "Later.",
                         std::numeric_limits<std::uint64_t>::max()});
  // The largest 64-bit number of seconds does not fit into a signed duration. A plain sum with the
  // current time could wrap round into the past, and the next reading would then be due at once.
  EXPECT_GT(reading(std::nullopt).next, now());

  // An extra account is its own entry.
  push(event::LimitsRead{protocol::Provider::Claude, "/accounts/work", {}, std::nullopt, 0});
  EXPECT_TRUE(reading("/accounts/work").limits.empty());
  EXPECT_EQ(reading(std::nullopt).limits.size(), 1u);
  // Four events came without a folder and all went into one entry; the extra account makes the
  // second. Its empty list was not filled from the agent's entry, nor did it empty that one.
  EXPECT_EQ(h.cx.update([](fendrel::App& app) { return app.global<LiveLimits>().readings.size(); }), 2u);
}

// --- Outside sessions --------------------------------------------------------

// A panel inside the component layer's root, so that notifications and
// dialogs have a place to go.
struct RootedPanelEvents : ::testing::Test {
  PanelHarness h;
  engine::test::TempFolder storage;

  void SetUp() override {
    // Does by hand what the harness's open() does for the other fixture, because the panel must
    // sit inside a Root here. The component layer is set up before the window opens, and the panel
    // is made inside the window's callback since it needs that window. h.panel and h.window are
    // set so that the harness's helpers work on this panel.
    h.cx.update([&](fendrel::App& app) {
      fendrel_component::init(app);
      fendrel::WindowOptions options;
      auto opened = app.open_window(std::move(options), [&](fendrel::Window& w, fendrel::App& app) {
        fendrel::Entity<Ai> made = app.new_entity<Ai>(
            [&](Cx& c) {
              return Ai::make("/tmp/tavrolith-panel-project", h.engine, storage.path() / "conversations.sqlite3", w, c);
            });
        h.panel = made;
        fendrel::AnyView content(made);
        return fendrel::AnyView(app.new_entity<fendrel_base::root::Root>(
            [&](fendrel::Context<fendrel_base::root::Root>& rcx) { return fendrel_base::root::Root(content, w, rcx); }));
      });
      ASSERT_TRUE(opened.has_value());
      h.window = *opened;
    });
    h.cx.run_until_parked();
    h.reset_counts();
  }
  // Counts what the window's notification list holds. It gives 0 both when the list is empty and
  // when the window has no such state, so a 0 means something only beside a case that expects 1.
  std::size_t notifications() {
    return fendrel::testing::in_window(h.cx, *h.window, [](fendrel::Window& w, fendrel::App& app) {
      auto state = fendrel_component::root::WindowState::entity(w, app);
      return state ? state->read(app).notifications().read(app).manager().size() : std::size_t{0};
    });
  }
  // A Claude Code opening copies its messages; a Codex one needs the copy's
  // session id.
  void opening(bool dialog, bool copy) {
    // Leaves the panel waiting for the opening with number 4, so an answer numbered 4 counts and
    // one numbered 3 is late. `copy` only chooses the provider; the tests here pass false and so
    // use Codex. The old error is cleared, so an error found later belongs to the answer.
    h.update([&](Ai& ai, fendrel::Window&, Cx&) {
      ai.outside.check = 4;
      ai.outside.opening = {{copy ? protocol::Provider::Claude : protocol::Provider::Codex,
                             protocol::SavedSession{"s1", "Fix the parser", 10}}};
      ai.outside.dialog_open = dialog;
      ai.outside.error.reset();
    });
    h.cx.run_until_parked();
    h.reset_counts();
  }
};

// The sessions dialog as its user meets it: drawn under the window root,
// read through the window's accessibility tree, its provider marks through
// the frame's drawn sprites.
struct OutsideDialog : ::testing::Test {
  PanelHarness h;
  void SetUp() override {
    // The assets are put in place before the window opens, because the provider marks are icons
    // and icons_in() counts what was really drawn. The layers flag is set ahead of open() too, so
    // that the dialog has a layer to be drawn in.
    h.cx.update([](fendrel::App& app) {
      app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>());
      fendrel_component::init(app);
    });
    h.layers = true;
    h.open();
  }
  // Brings the drawn window up to date. The first run applies waiting events, refresh() and
  // must_render force a new frame even if nothing seems changed, and the second run finishes what
  // the drawing started. The accessibility tree and the scene show the last frame, so call this
  // after an event or a press and before reading them.
  void frame() {
    h.cx.run_until_parked();
    fendrel::testing::in_window(h.cx, *h.window, [](fendrel::Window& w, fendrel::App&) { w.refresh(); });
    fendrel::testing::test_window(h.cx, *h.window).simulate_request_frame({.must_present = false, .must_render = true});
    h.cx.run_until_parked();
  }
  static fendrel::ElementId named(const char* id) { return fendrel::ElementId::name(fendrel::SharedString::from_static(id)); }
  // A row is named by its place in the list and not by the session's own id, so session(0) is
  // whatever session is listed first.
  static fendrel::ElementId session(std::uint64_t row) {
    return fendrel::ElementId::named_integer(fendrel::SharedString::from_static("ai-outside-session"), row);
  }
  // The square sprites of `side` px drawn inside `bounds`: the icons.
  std::size_t icons_in(const fendrel::A11yRect& bounds, float side) {
    // A sprite counts when both its sides are less than 1 px off `side` and it lies wholly inside
    // `bounds`. For a side of 14, a sprite of 13.5 by 14.2 counts and one of 13 by 14 does not, as
    // its width is off by a full pixel. With no frame drawn yet the answer is 0.
    const fendrel::Scene* scene = fendrel::testing::test_window(h.cx, *h.window).last_drawn_scene();
    std::size_t n = 0;
    if (scene == nullptr)
      return n;
    for (const fendrel::MonochromeSprite& sprite : scene->monochrome_sprites()) {
      const fendrel::Bounds<fendrel::ScaledPixels>& b = sprite.bounds;
      n += std::abs(b.size.width.value() - side) < 1 && std::abs(b.size.height.value() - side) < 1 &&
           b.origin.x.value() >= bounds.x0 && b.origin.x.value() + b.size.width.value() <= bounds.x1 &&
           b.origin.y.value() >= bounds.y0 && b.origin.y.value() + b.size.height.value() <= bounds.y1;
    }
    return n;
  }
};

TEST_F(OutsideDialog, ItLoadsListsAndMarksTheSessionWhoseCopyOpens) {
  h.update([](Ai& ai, fendrel::Window& w, Cx& cx) { ai.open_outside(w, cx); });
  frame();
  testing::A11yProbe probe(h.cx, *h.window);
  const std::string texts = probe.texts();
  EXPECT_NE(texts.find("Loading sessions…"), std::string::npos) << texts;
  EXPECT_NE(texts.find("Codex sessions for tavrolith-panel-project, newest first. Tavrolith opens a copy, so the "
                       "original stays with the CLI."),
            std::string::npos)
      << texts;
  // Each provider's button shows its mark, 14 px, beside its name.
  for (const auto& [id, name] : {std::pair{"ai-outside-codex", "Codex"}, std::pair{"ai-outside-claude", "Claude Code"}}) {
    const auto button = probe.node_of(named(id));
    ASSERT_TRUE(button && button->second.bounds) << id << "\n" << texts;
    EXPECT_EQ(button->second.label, std::optional<std::string>(name));
    EXPECT_EQ(icons_in(*button->second.bounds, 14), 1u) << id;
  }

  // Opening the dialog started a listing and gave it a number. The test reads that number instead
  // of assuming one, because an answer with any other would be dropped and the dialog would go on
  // loading.
  const std::uint64_t check = h.read([](const Ai& ai, const fendrel::App&) { return ai.outside.check; });
  h.push(0, 0,
         event::SessionsListed{check,
                               {protocol::SavedSession{"s1", "Fix the parser", 1'700'000'000},
                                protocol::SavedSession{"s2", "Write the docs", 1'700'000'100}},
                               std::nullopt});
  frame();
  EXPECT_EQ(probe.texts().find("Loading sessions…"), std::string::npos);
  for (std::uint64_t row = 0; row < 2; ++row) {
    const auto listed = probe.node_of(session(row));
    ASSERT_TRUE(listed) << "row " << row << "\n" << probe.texts();
    EXPECT_EQ(listed->second.label, std::optional<std::string>(row == 0 ? "Fix the parser" : "Write the docs"));
    // Described by when the session was last updated.
    EXPECT_TRUE(listed->second.description && !listed->second.description->empty()) << "row " << row;
    EXPECT_NE(listed->second.description, std::optional<std::string>("Opening a copy…")) << "row " << row;
    // Compared with true and not with false, so a row that leaves the flag unset passes as well as
    // one that says it is not disabled.
    EXPECT_NE(listed->second.disabled, std::optional<bool>(true)) << "row " << row;
  }

  // The press goes through the accessibility tree by the row's label, the way a user would choose
  // it, and so needs the frame drawn just before. It starts the opening; no answer is pushed, so
  // the checks below see the dialog while it waits.
  ASSERT_TRUE(probe.press("Fix the parser"));
  frame();
  ASSERT_TRUE(h.read([](const Ai& ai, const fendrel::App&) { return ai.outside.opening.has_value(); }));
  EXPECT_EQ(probe.node_of(session(0))->second.description, std::optional<std::string>("Opening a copy…"));
  EXPECT_NE(probe.node_of(session(1))->second.description, std::optional<std::string>("Opening a copy…"));
  // While the copy opens nothing else can be chosen.
  for (const fendrel::ElementId& id : {session(0), session(1), named("ai-outside-codex"), named("ai-outside-claude")}) {
    const auto other = probe.node_of(id);
    ASSERT_TRUE(other) << id.text();
    EXPECT_EQ(other->second.disabled, std::optional<bool>(true)) << id.text();
  }
}

TEST_F(RootedPanelEvents, AFailedOpeningShowsItsErrorInTheDialogOrAsANotification) {
  // With the dialog open the error has its place there, so no notification may appear as well. The
  // opening ends in either case, which lets the user choose again.
  opening(true, false);
  h.push(0, 0, event::SessionOpened{4, std::nullopt, {}, "The session file is gone."});
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.outside.error; }),
            std::optional<std::string>("The session file is gone."));
  EXPECT_FALSE(h.read([](const Ai& ai, const fendrel::App&) { return ai.outside.opening.has_value(); }));
  EXPECT_EQ(notifications(), 0u);

  // Without the dialog, and without a session or a copy to make.
  opening(false, false);
  // The answer has neither a session nor an error. For Codex that is a failure too, so the panel
  // supplies its own text, and with the dialog closed it shows it as a notification.
  h.push(0, 0, event::SessionOpened{4, std::nullopt, {}, std::nullopt});
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.outside.error; }),
            std::optional<std::string>("Codex made no copy."));
  EXPECT_EQ(notifications(), 1u);

  // An answer to an older listing is dropped.
  opening(false, false);
  // Number 3 is behind the 4 the panel waits for. The answer even carries a session, yet no thread
  // is made from it and the opening goes on waiting for its own answer.
  h.push(0, 0, event::SessionOpened{3, "s2", {}, std::nullopt});
  EXPECT_TRUE(h.read([](const Ai& ai, const fendrel::App&) { return ai.outside.opening.has_value(); }));
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.threads.size(); }), 1u);
}

TEST_F(RootedPanelEvents, AnOpenedSessionBecomesTheFirstThreadAndIsSelected) {
  opening(true, false);
  const std::vector<protocol::PastMessage> past = {{true, "Fix it", std::nullopt}, {false, "Fixed.", std::nullopt}};
  h.push(0, 0, event::SessionOpened{4, "agent-session", past, std::nullopt});
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.threads.size(); }), 2u);
  // The copy is put at the front, so index 0 now means the new thread and the one from before has
  // moved to 1. h.thread() reads the first thread by default, so the checks below look at the
  // copy.
  EXPECT_EQ(h.read([](const Ai& ai, const fendrel::App&) { return ai.selected; }), 0u);
  EXPECT_EQ(h.thread([](const Thread& t, const fendrel::App&) { return t.provider; }), protocol::Provider::Codex);
  EXPECT_FALSE(h.read([](const Ai& ai, const fendrel::App&) { return ai.outside.dialog_open; }));
  // The copy: the session's title, the engine's copy as its session, the
  // original as the imported id, the two messages.
  h.thread([](const Thread& t, const fendrel::App&) {
    // Only EXPECT can be used here: this lambda returns a value, and an ASSERT needs a function
    // that returns nothing.
    EXPECT_EQ(t.title.view(), "Fix the parser");
    EXPECT_EQ(t.session_id, std::optional<std::string>("agent-session"));
    EXPECT_EQ(t.imported, std::optional<std::string>("s1"));
    EXPECT_EQ(t.messages->size(), 2u);
    return 0;
  });
  EXPECT_TRUE(h.saved());
  EXPECT_EQ(notifications(), 0u);
}

TEST_F(RootedPanelEvents, AnImportedThreadsRefreshEndsItsWait) {
  // Sets up a thread that came from an outside session and waits for a fresh look at it. The
  // answer must carry number 9, and the thread's message has the same text as the first past
  // message, which is how the two are matched.
  h.update([](Ai& ai, fendrel::Window&, Cx&) {
    Thread& thread = ai.threads[0];
    thread.provider = protocol::Provider::Claude;
    thread.imported = "outside-1";
    thread.fork_at = "outside-1";
    thread.messages.mut().push_back(Message{Role::User, fendrel::SharedString("Fix it"), {}, {}, 0, 0});
    ai.outside.refreshing = {{9, thread.id}};
  });
  h.cx.run_until_parked();
  h.reset_counts();
  const std::vector<protocol::PastMessage> past = {{true, "Fix it", "t1"}, {false, "Fixed.", std::nullopt}};
  // The same event answers an opening and a refresh, and the number tells which. This one has no
  // session id and no error. For a Codex opening that would be a failure, but a refresh only needs
  // the past messages.
  h.push(0, 0, event::SessionOpened{9, std::nullopt, past, std::nullopt});
  EXPECT_FALSE(h.read([](const Ai& ai, const fendrel::App&) { return ai.outside.refreshing.has_value(); }));
  EXPECT_TRUE(h.read([](const Ai& ai, const fendrel::App&) { return ai.outside.refreshed.contains(0); }));
  // The matching import is converted; the conversion made no turn here, so
  // nothing more changes.
  EXPECT_EQ(h.thread([](const Thread& t, const fendrel::App&) { return t.turn; }), 1u);
  // The matched message takes over the past message's id "t1", joined to the prompt's own part to
  // give "1:prompt:t1". The second past message has no id and no partner in the thread.
  EXPECT_EQ(h.thread([](const Thread& t, const fendrel::App&) { return t.messages->front().provider_id; }),
            std::optional<std::string>("1:prompt:t1"));
}

}  // namespace desktop::ai::panel_events_tests

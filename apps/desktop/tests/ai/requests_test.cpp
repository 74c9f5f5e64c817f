// Answering an agent's requests through the panel over the fake engine:
// option choices, custom and secret answers, stepping through questions,
// session approvals, saved rules, refused sends and the card held back
// while the user types.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/requests/pending_input.h"
#include "fendrel/util/log.h"
#include "a11y_probe.h"
#include "desktop/ai/storage/records.h"
#include "fendrel_component/init.h"
#include "panel_fixture.h"

namespace desktop::ai {
namespace {

namespace protocol = engine::protocol;
namespace event = engine::protocol::event;
using testing::PanelHarness;
using Cx = fendrel::Context<Ai>;
using Answers = std::map<std::string, std::vector<std::string>>;

// Every label becomes an option with an empty second text. Without labels the question can only be
// answered by typing.
protocol::Question requests_question(std::string id, std::vector<std::string> labels, bool multi = false,
                                     bool secret = false) {
  protocol::Question question;
  question.id = std::move(id);
  question.text = "Which one?";
  for (std::string& label : labels)
    question.options.push_back({std::move(label), ""});
  question.multi_select = multi;
  question.secret = secret;
  return question;
}

// A request made of questions only, with neither a session offer nor a rule. Its id is what answer
// and choose look it up by.
protocol::UserRequest requests_of(std::string id, std::vector<protocol::Question> questions) {
  protocol::UserRequest request;
  request.id = std::move(id);
  request.title = "Questions";
  request.questions = std::move(questions);
  return request;
}

// An approval has no questions and carries one rule, so 0 is its only valid rule index. Leaving
// `session` out means that no session approval is offered.
protocol::UserRequest requests_approval(std::string id, std::optional<std::string> session = std::nullopt) {
  protocol::UserRequest request;
  request.id = std::move(id);
  request.title = "Run ls";
  request.detail = "ls -la";
  request.session_approval = std::move(session);
  request.rules.push_back({"ls in this folder", "Bash(ls:*)"});
  return request;
}

// A panel with one running turn on its selected thread (id 0).
struct RequestsPanel : ::testing::Test {
  PanelHarness h;
  std::uint64_t turn = 0;

  void SetUp() override {
    h.open();
    // The number is kept because every request is pushed for this turn and the response must name
    // it again.
    turn = h.start_turn();
    h.reset_counts();
  }
  void ask(protocol::UserRequest request, std::uint64_t thread = 0) {
    h.push(thread, turn, event::Request{std::move(request)});
  }
  // One entry point for several buttons: depending on the request and its step it acts as Next,
  // Submit, Allow or Deny.
  void answer(std::string id, bool allow = true, bool session = false) {
    h.update([&](Ai& ai, fendrel::Window& w, Cx& cx) { ai.answer(id, allow, session, w, cx); });
  }
  // Here q is the question's index within the request and k the option's index within the
  // question.
  void choose(std::string id, std::size_t q, std::size_t k) {
    h.update([&](Ai& ai, fendrel::Window& w, Cx& cx) { ai.select_answer(id, q, k, w, cx); });
  }
  // Replaces the field's whole text instead of adding to it. `request` and `thread` are positions
  // in the panel's lists, not ids. Running until parked lets the panel react to the edit before
  // the test looks.
  void type(std::size_t q, std::string text, std::size_t request = 0, std::size_t thread = 0) {
    h.update([&](Ai& ai, fendrel::Window& w, Cx& cx) {
      ai.threads[thread].pending[request].inputs[q].update(
          cx.app(), [&](requests::PendingInput::AnswerInput& input, auto& icx) { input.replace_text(text, w, icx); });
    });
    h.cx.run_until_parked();
  }
  // Sends the field's own Enter event instead of a key press, so it needs no focus and can also
  // reach a field in a thread that is not selected.
  void press_enter(std::size_t q, std::size_t thread = 0) {
    h.update([&](Ai& ai, fendrel::Window&, Cx& cx) {
      ai.threads[thread].pending[0].inputs[q].update(
          cx.app(), [&](requests::PendingInput::AnswerInput&, fendrel::Context<requests::PendingInput::AnswerInput>& icx) {
            icx.emit(fendrel_base::input::InputEvent::enter_pressed(false, false));
          });
    });
    h.cx.run_until_parked();
  }
  // Picks the responses out of all that was sent. The list keeps growing through a test until
  // clear_sent empties it, so tests that send more than once clear it in between or count on.
  std::vector<protocol::command::Respond> responses() {
    std::vector<protocol::command::Respond> found;
    for (const protocol::Command& command : h.engine->sent_by(1)) {
      if (const auto* respond = std::get_if<protocol::command::Respond>(&command))
        found.push_back(*respond);
    }
    return found;
  }
  // A reference into the panel's own list: use it only inside the read that supplied `ai`.
  const requests::PendingInput& first(const Ai& ai, std::size_t thread = 0) { return ai.threads[thread].pending[0]; }
  // Runs f on the first pending request of a thread. decltype(auto) passes f's result on
  // unchanged, references included, so f should return values when the result is kept.
  template <class F>
  decltype(auto) request(F&& f, std::size_t thread = 0) {
    return h.read([&](const Ai& ai, const fendrel::App& app) -> decltype(auto) { return f(first(ai, thread), app); });
  }
};

TEST_F(RequestsPanel, InputsAreMadePerQuestionWithThePlaceholderAndMaskedForSecrets) {
  ask(requests_of("r", {requests_question("a", {"x"}), requests_question("b", {}, false, true)}));
  request([](const requests::PendingInput& input, const fendrel::App& app) {
    // Fields, subscriptions and choices run parallel, one per question, and are reached by the
    // same index. The question without options has its entry in choices too, and the one with an
    // option still has a field for a custom answer.
    ASSERT_EQ(input.inputs.size(), 2u);
    EXPECT_EQ(input.subscriptions.size(), 2u);
    EXPECT_EQ(input.choices.size(), 2u);
    EXPECT_FALSE(input.inputs[0].read(app).masked());
    EXPECT_TRUE(input.inputs[1].read(app).masked());
    EXPECT_EQ(input.inputs[0].read(app).placeholder().view(), "Your answer");
  });
}

// Covers both ways in which options and typed text push each other out, and the difference between
// questions with one and with several choices.
TEST_F(RequestsPanel, ChoicesMultiSelectOrderAndCustomTextReplacingThem) {
  ask(requests_of("r", {requests_question("multi", {"zero", "one", "two"}, true),
                        requests_question("single", {"a", "b"})}));
  // Chosen in the order 2, 0, 1 with 1 taken away again, the set must read 0, 2: it is kept in
  // option order, not in the order of the clicks.
  choose("r", 0, 2);
  choose("r", 0, 0);
  choose("r", 0, 1);
  choose("r", 0, 1);  // a second choice takes it away again
  choose("r", 1, 0);
  choose("r", 1, 1);  // a single choice replaces the one before
  request([](const requests::PendingInput& input, const fendrel::App& app) {
    EXPECT_EQ(input.choices[0], (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(input.answers(app), (Answers{{"multi", {"zero", "two"}}, {"single", {"b"}}}));
  });
  // Typed text takes the place of the chosen "b" in the answers instead of joining it.
  type(1, "  my own  ");
  request([](const requests::PendingInput& input, const fendrel::App& app) {
    EXPECT_EQ(input.answers(app).at("single"), std::vector<std::string>{"my own"}) << "trimmed and alone";
  });
  // The other direction: choosing "a" has to clear the field, or the typed text would go on
  // winning over the choice.
  choose("r", 1, 0);
  request([](const requests::PendingInput& input, const fendrel::App& app) {
    EXPECT_TRUE(input.inputs[1].read(app).text().to_string().empty()) << "a choice empties the field";
    EXPECT_EQ(input.answers(app).at("single"), std::vector<std::string>{"a"});
  });
  // Out-of-range indexes are ignored.
  choose("r", 0, 3);
  // The request has questions 0 and 1, so 2 is the first index past the end.
  choose("r", 2, 0);
  choose("missing", 0, 0);
  request([](const requests::PendingInput& input, const fendrel::App&) {
    EXPECT_EQ(input.choices[0], (std::vector<std::size_t>{0, 2}));
  });
}

TEST_F(RequestsPanel, NextAndSubmitWaitForAnswersAndSendThemInQuestionOrder) {
  ask(requests_of("r", {requests_question("b-first", {"x", "y"}), requests_question("a-second", {"p"})}));
  // The same call is a Next on the first question and a Submit on the last, and neither may pass a
  // question without an answer.
  answer("r");
  EXPECT_TRUE(responses().empty()) << "nothing chosen on the first question";
  request([](const requests::PendingInput& input, const fendrel::App&) { EXPECT_EQ(input.step, 0u); });
  choose("r", 0, 1);
  answer("r");
  EXPECT_TRUE(responses().empty()) << "Next moves on without sending";
  request([](const requests::PendingInput& input, const fendrel::App&) { EXPECT_EQ(input.step, 1u); });
  // The first question emptied again: Submit goes back to it.
  choose("r", 0, 1);
  // Emptied directly in the panel's state while the card already stands on the second question.
  // Submit must therefore check every question, not only the one in view.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].pending[0].choices[0].clear(); });
  choose("r", 1, 0);
  answer("r");
  EXPECT_TRUE(responses().empty());
  request([](const requests::PendingInput& input, const fendrel::App&) {
    EXPECT_EQ(input.step, 0u);
    EXPECT_EQ(input.error, "Answer each question before submitting.");
  });
  // A new choice takes the old error away at once, without waiting for the next try.
  choose("r", 0, 0);
  request([](const requests::PendingInput& input, const fendrel::App&) { EXPECT_FALSE(input.error); });
  // The card went back to step 0, so two calls are needed: one to reach the second question, one
  // to send. The "p" chosen there earlier is still in place.
  answer("r");  // Next
  answer("r");  // Submit answers
  const auto sent = responses();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].request_id, "r");
  EXPECT_EQ(sent[0].chat, (protocol::ChatId{1, 0}));
  EXPECT_EQ(sent[0].turn, turn);
  EXPECT_TRUE(sent[0].allow);
  EXPECT_FALSE(sent[0].session);
  EXPECT_FALSE(sent[0].rule);
  EXPECT_EQ(sent[0].answers, (Answers{{"a-second", {"p"}}, {"b-first", {"x"}}}));
  h.read([](const Ai& ai, const fendrel::App&) {
    EXPECT_TRUE(ai.threads[0].pending[0].sending);
    EXPECT_EQ(ai.threads[0].status, "Sending response");
  });
  answer("r");
  choose("r", 0, 1);
  EXPECT_EQ(responses().size(), 1u) << "a request being sent takes no further answers";
  // The late choice of option 1 must not have replaced option 0, or the card would show something
  // other than what was sent.
  request([](const requests::PendingInput& input, const fendrel::App&) { EXPECT_EQ(input.choices[0][0], 0u); });
}

TEST_F(RequestsPanel, ApprovalsDenialsSessionsAndRules) {
  struct Case {
    const char* name;
    std::optional<std::string> session_text;
    bool allow;
    bool session;
    bool sends;
  };
  // A session approval goes out only if the request offered one in words; a text of nothing but
  // blanks counts as no offer. Such an answer is dropped whole and is not turned into a single
  // approval.
  const Case cases[] = {
      {"allow once", std::nullopt, true, false, true},
      {"deny", std::nullopt, false, false, true},
      {"session without the offer", std::nullopt, true, true, false},
      {"session offered without words", std::string(" \n"), true, true, false},
      {"session with the offer", std::string("ls anywhere"), true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    h.engine->clear_sent();
    // Old requests are removed so that each case stands alone. The case's name serves as the
    // request id.
    h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].pending.clear(); });
    ask(requests_approval(c.name, c.session_text));
    answer(c.name, c.allow, c.session);
    const auto sent = responses();
    ASSERT_EQ(sent.size(), c.sends ? 1u : 0u);
    if (c.sends) {
      EXPECT_EQ(sent[0].allow, c.allow);
      EXPECT_EQ(sent[0].session, c.session);
      EXPECT_TRUE(sent[0].answers.empty());
    }
  }
  // A rule is applied only while it is under review, and nothing else is
  // answered meanwhile.
  h.engine->clear_sent();
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].pending.clear(); });
  ask(requests_approval("rule"));
  h.update([](Ai& ai, fendrel::Window& w, Cx& cx) { ai.apply_approval_rule("rule", 0, w, cx); });
  EXPECT_TRUE(responses().empty()) << "not under review";
  // The optional holds the index of the rule under review, so 0 means that the first rule is being
  // reviewed, not that none is.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].pending[0].reviewing = 0; });
  answer("rule");
  EXPECT_TRUE(responses().empty()) << "Allow waits while a rule is reviewed";
  // The request has a single rule, so index 1 must be turned down even though a review is open.
  h.update([](Ai& ai, fendrel::Window& w, Cx& cx) { ai.apply_approval_rule("rule", 1, w, cx); });
  EXPECT_TRUE(responses().empty()) << "no such rule";
  h.update([](Ai& ai, fendrel::Window& w, Cx& cx) { ai.apply_approval_rule("rule", 0, w, cx); });
  const auto sent = responses();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].allow);
  // Compared as an optional, so that rule 0 cannot be mistaken for a response without any rule.
  EXPECT_EQ(sent[0].rule, std::optional<std::uint64_t>(0));
}

TEST_F(RequestsPanel, AnswersAreRefusedWhileStoppingOrNotRunning) {
  ask(requests_approval("r"));
  // The two states in which a turn takes no answers: busy but already stopping, and not running at
  // all.
  for (const auto& [busy, stopping] : {std::pair{true, true}, std::pair{false, false}}) {
    h.update([&](Ai& ai, fendrel::Window&, Cx&) {
      ai.threads[0].busy = busy;
      ai.threads[0].stopping = stopping;
    });
    answer("r");
    // The review is opened only for the rule call and closed again right after. Left open, it
    // would itself hold back the plain answer in the next round and hide whether the turn's state
    // does.
    h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].pending[0].reviewing = 0; });
    h.update([](Ai& ai, fendrel::Window& w, Cx& cx) { ai.apply_approval_rule("r", 0, w, cx); });
    h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].pending[0].reviewing.reset(); });
  }
  EXPECT_TRUE(responses().empty());
}

TEST_F(RequestsPanel, ARefusedSendKeepsTheCardAnswerableWithThePagesMessage) {
  ask(requests_approval("r"));
  // Sends now fail with this message, and the card must show the same words.
  h.engine->fail_sends("The engine connection is closed.");
  answer("r");
  request([](const requests::PendingInput& input, const fendrel::App&) {
    EXPECT_FALSE(input.sending);
    EXPECT_EQ(input.error, "The engine connection is closed.");
  });
  h.engine->fail_sends(std::nullopt);
  answer("r");
  // Only the second try counts as sent. Its success must also have cleared the error left by the
  // first.
  ASSERT_EQ(responses().size(), 1u);
  request([](const requests::PendingInput& input, const fendrel::App&) {
    EXPECT_TRUE(input.sending);
    EXPECT_FALSE(input.error);
  });
}

TEST_F(RequestsPanel, EnterInAnAnswerFieldAnswersOnlyInTheSelectedThread) {
  // A second thread, not selected, with its own running turn and request.
  h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
    // The new thread goes to the end of the list and the selection stays on the first. `ask` names
    // a thread by id while `type` and `press_enter` use its position; here both are 1.
    Thread made = Ai::thread(ai.next_id++, fendrel::SharedString("Other"), {}, window, cx);
    made.busy = true;
    made.turn = 1;
    ai.threads.push_back(std::move(made));
  });
  h.cx.run_until_parked();
  // Both requests use the question id "q" and get the same text, so only the request id shows
  // which of them was answered.
  ask(requests_of("other", {requests_question("q", {})}), 1);
  ask(requests_of("mine", {requests_question("q", {})}), 0);
  type(0, "yes", 0, 1);
  press_enter(0, 1);
  EXPECT_TRUE(responses().empty()) << "the other thread's field";
  type(0, "yes");
  press_enter(0);
  const auto sent = responses();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].request_id, "mine");
  EXPECT_EQ(sent[0].answers, (Answers{{"q", {"yes"}}}));
}

TEST_F(RequestsPanel, ASecretIsSentAsTypedThenForgottenAndNeverLoggedOrStored) {
  // Replaces the log sink, which is shared by the whole process, for the length of the test; the
  // earlier one is kept to be put back.
  auto capture = std::make_shared<testing::LogCapture>();
  std::shared_ptr<fendrel::LogSink> previous = fendrel::set_log_sink(capture);
  // The blanks at both ends show that a secret is sent exactly as typed, whereas ordinary typed
  // answers are trimmed.
  const std::string secret = "  hunter2-SECRET \t";
  h.cx.update([](fendrel::App& app) { fendrel_component::init(app); });
  testing::A11yProbe tree(h.cx, *h.window);
  ask(requests_of("r", {requests_question("token", {}, false, true)}));
  type(0, secret);
  EXPECT_EQ(tree.texts().find("hunter2"), std::string::npos) << "the masked field tells no one";
  answer("r");
  const auto sent = responses();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].answers, (Answers{{"token", {secret}}})) << "untrimmed";
  request([](const requests::PendingInput& input, const fendrel::App& app) {
    EXPECT_TRUE(input.inputs[0].read(app).text().to_string().empty()) << "the field is emptied once sent";
  });
  // The page refuses the next try: the secret typed again stays in the field.
  h.push(0, turn, event::RequestFailed{"r", "rejected"});
  type(0, secret);
  h.engine->fail_sends("closed");
  answer("r");
  // The field is emptied only once a send has gone through. After a refused one the user must not
  // have to type the secret again.
  request([&](const requests::PendingInput& input, const fendrel::App& app) {
    EXPECT_EQ(input.inputs[0].read(app).text().to_string(), secret);
  });
  h.engine->fail_sends(std::nullopt);
  fendrel::set_log_sink(previous);
  const std::string needle = "hunter2";
  {
    // The lock guards the captured lines while they are read.
    std::lock_guard lock(capture->mutex);
    for (const std::string& line : capture->lines)
      EXPECT_EQ(line.find(needle), std::string::npos) << line;
  }
  EXPECT_EQ(tree.texts().find(needle), std::string::npos);
  // Searches the places where an answer could leave a trace: message texts, their saved form,
  // activities, status, error and composer. The answer field is left out because it rightly still
  // holds the secret after the refused send.
  h.read([&](const Ai& ai, const fendrel::App& app) {
    const Thread& thread = ai.threads[0];
    std::string bodies;
    for (const Message& message : *thread.messages)
      bodies += std::string(message.body.view());
    for (const std::string& json :
         {bodies, base::json::encode(storage::saved_messages(*thread.messages)).value(),
          base::json::encode(*thread.activities).value(), thread.status, thread.error.value_or(""),
          thread.live_activity(), thread.composer.read(app).text().to_string()})
      EXPECT_EQ(json.find(needle), std::string::npos) << json;
  });
}

TEST_F(RequestsPanel, ACardHeldBackWhileTypingShowsAfterThePauseAndLaterWhenTypingGoesOn) {
  // Goes through the focused composer instead of setting a time by hand, so the panel itself notes
  // when the last edit was made.
  auto type_in_composer = [&] {
    h.update([](Ai& ai, fendrel::Window& window, Cx& cx) {
      ai.focus_thread(window, cx);
      ai.threads[0].composer.update(cx.app(), [&](Composer& composer, fendrel::Context<Composer>& icx) {
        composer.insert("x", window, icx);
      });
    });
    h.cx.run_until_parked();
  };
  auto hidden = [&] {
    return request([](const requests::PendingInput& input, const fendrel::App&) { return input.hidden; });
  };
  type_in_composer();
  // The pause counts from the last keystroke, not from the card's arrival: 400 + 1,000 ms is too
  // short, and another 150 ms is enough, though the card has then waited only 1,150 ms.
  h.cx.advance_clock(std::chrono::milliseconds(400));
  ask(requests_approval("r"));
  EXPECT_TRUE(hidden());
  h.cx.advance_clock(std::chrono::milliseconds(1000));
  EXPECT_TRUE(hidden()) << "1.4 s after the last keystroke";
  h.cx.advance_clock(std::chrono::milliseconds(150));
  EXPECT_FALSE(hidden()) << "1.55 s after the last keystroke";

  // Typing goes on while the card waits: it waits for the new pause.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].pending.clear(); });
  type_in_composer();
  ask(requests_approval("r2"));
  EXPECT_TRUE(hidden());
  h.cx.advance_clock(std::chrono::milliseconds(1000));
  // Typing again restarts the wait. Two seconds after its arrival the card is still hidden, since
  // only one has passed since this keystroke; 600 ms more bring it out.
  type_in_composer();
  h.cx.advance_clock(std::chrono::milliseconds(1000));
  EXPECT_TRUE(hidden()) << "1 s after the latest keystroke";
  h.cx.advance_clock(std::chrono::milliseconds(600));
  EXPECT_FALSE(hidden());
}

TEST_F(RequestsPanel, AClockThatWentBackwardsCountsAsNoTimePassed) {
  ask(requests_approval("r"));
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    // Hidden by hand, because nobody typed before the request came and it was therefore shown at
    // once.
    ai.threads[0].pending[0].hidden = true;
    // The last edit seemingly lies in the future.
    ai.threads[0].edited_at = cx.app().background_executor().now() + std::chrono::seconds(5);
    ai.reveal_when_typing_pauses(0, cx);
  });
  h.cx.run_until_parked();
  // With the future edit counted as just now, the full pause runs from here: still hidden after
  // 1,400 ms and shown by 1,600. Taken at its word, the edit time would add another five seconds.
  h.cx.advance_clock(std::chrono::milliseconds(1400));
  EXPECT_TRUE(request([](const requests::PendingInput& input, const fendrel::App&) { return input.hidden; }));
  h.cx.advance_clock(std::chrono::milliseconds(200));
  EXPECT_FALSE(request([](const requests::PendingInput& input, const fendrel::App&) { return input.hidden; }));
  // A reveal for a panel that is gone ends quietly.
  h.update([](Ai& ai, fendrel::Window&, Cx& cx) {
    ai.threads[0].edited_at = cx.app().background_executor().now();
    ai.reveal_when_typing_pauses(0, cx);
  });
  // The panel goes away while the reveal is still waiting. The two seconds that follow let it come
  // due, and the test passes if nothing fails then.
  h.drop();
  h.cx.advance_clock(std::chrono::seconds(2));
}

TEST_F(RequestsPanel, MalformedRequestsStayAnswerable) {
  // Duplicated question ids, an option without a label, 1,000 options.
  protocol::Question many = requests_question("dup", {});
  for (int i = 0; i < 1000; ++i)
    many.options.push_back({i == 0 ? std::string() : "o" + std::to_string(i), ""});
  // Both questions have the id "dup". The list takes a copy of `many`, which is why it can be used
  // again further down.
  ask(requests_of("r", {requests_question("dup", {"first"}), many}));
  choose("r", 0, 0);
  answer("r");
  // Of the 1,000 options 999 is the last, and 1000 is past the end and ignored, so "o999" stays
  // chosen.
  choose("r", 1, 999);
  choose("r", 1, 1000);
  answer("r");
  const auto sent = responses();
  ASSERT_EQ(sent.size(), 1u);
  // Answers are keyed by question id, so two questions with one id leave a single entry, and the
  // first question's answer is the one kept.
  EXPECT_EQ(sent[0].answers, (Answers{{"dup", {"first"}}}));
  // A question with an unlabelled option chosen answers with the empty
  // label: the answer list is not empty, so the card can still be sent.
  h.update([](Ai& ai, fendrel::Window&, Cx&) { ai.threads[0].pending.clear(); });
  h.engine->clear_sent();
  ask(requests_of("blank", {many}));
  // Option 0 is the one whose label is empty.
  choose("blank", 0, 0);
  answer("blank");
  ASSERT_EQ(responses().size(), 1u);
  EXPECT_EQ(responses()[0].answers, (Answers{{"dup", {""}}}));
}

}  // namespace
}  // namespace desktop::ai

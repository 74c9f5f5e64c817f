// Muse Code's approvals and questions: the request the user sees, the choice
// each answer picks, saved rules, the answer bodies and their limits, and the
// paths of an answer that Muse refuses.
#include <gtest/gtest.h>

#include "providers/muse/muse_support.h"

namespace engine::test {
namespace {

using protocol::TurnStatus;
namespace event = protocol::event;
namespace muse = providers::muse;

// The params are raw JSON as Muse would send them; the other three are the texts expected in the
// request built from them. All are views of string literals, so they outlive the table.
struct ShownCase {
  std::string_view params;
  std::string_view title, detail, summary;
};

// The title follows the subject's kind. "shell" asks about a command; "fileAccess" asks about
// reading when the access is "read" and about a change otherwise, also when no access is given.
// Other kinds fall back to "Allow this tool?". The match is case-sensitive, as the row with
// "Shell" shows.
TEST(MuseRequestsTest, AnApprovalIsShownWithItsTitleTargetAndStage) {
  // The detail is the tool name, if there is one, then the target on a new line; the summary is
  // the target alone. An empty command is passed over for the path, and rawArgs serves when the
  // subject names no target. A stage is added only when there is more than one: with "r2" current,
  // the row gives "Step 2 of 3: git push", and the number 1 in argv is left out because it is no
  // string.
  const ShownCase cases[] = {
      {R"({"toolName":"shell","subject":{"kind":"shell","command":"ls -la"}})", "Allow this command?", "shell\nls -la",
       "ls -la"},
      {R"({"toolName":"read_file","subject":{"kind":"fileAccess","access":"read","path":"a.txt"}})",
       "Allow reading this file?", "read_file\na.txt", "a.txt"},
      {R"({"subject":{"kind":"fileAccess","access":"readwrite","command":"","path":"b.txt"}})",
       "Allow this file change?", "b.txt", "b.txt"},
      {R"({"subject":{"kind":"fileAccess","path":"c.txt"}})", "Allow this file change?", "c.txt", "c.txt"},
      {R"({"subject":{"kind":"Shell","host":"example.com"}})", "Allow this tool?", "example.com", "example.com"},
      {R"({"subject":{"url":"https://x"},"rawArgs":"{}"})", "Allow this tool?", "https://x", "https://x"},
      {R"({"toolName":"fetch","subject":{},"rawArgs":"--all"})", "Allow this tool?", "fetch\n--all", "--all"},
      {R"({"subject":{"target":""}})", "Allow this tool?", "", ""},
      {R"({"subject":{"kind":"shell","command":"git push"},"subagentOrigin":{"role":"fixer"}})",
       "Allow this command?", "git push", "Subagent · git push"},
      {R"({"toolName":"git","subject":{"kind":"shell","command":"git push origin","stages":[)"
       R"({"requirementId":"r1","position":1,"totalStages":3,"argv":["git","fetch"]},)"
       R"({"requirementId":"r2","position":2,"totalStages":3,"argv":["git","push",1]}]},"currentRequirementId":"r2"})",
       "Allow this command?", "git\ngit push origin\n\nStep 2 of 3: git push", "git push origin"},
      {R"({"subject":{"kind":"shell","command":"x","stages":[{"position":1,"totalStages":2,"argv":["a"]}]}})",
       "Allow this command?", "x\n\nStep 1 of 2: a", "x"},
      {R"({"subject":{"kind":"shell","command":"x","stages":[{"position":1,"totalStages":1,"argv":["a"]}]}})",
       "Allow this command?", "x", "x"},
  };
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(c.params);
    protocol::UserRequest request = muse::approval_request("ap", parse(c.params));
    EXPECT_EQ(request.id, "ap");
    EXPECT_EQ(request.title, c.title);
    EXPECT_EQ(request.detail, c.detail);
    EXPECT_EQ(request.summary, c.summary);
    EXPECT_TRUE(request.questions.empty());
    EXPECT_FALSE(request.deny_stops_turn);
  }
}

TEST(MuseRequestsTest, ALongDetailIsCutOnACharacterBoundary) {
  // 65536 bytes is the largest detail shown whole, and one byte more brings the cut and its
  // notice.
  for (std::size_t size : {std::size_t(65536), std::size_t(65537)}) {
    // "é" takes two bytes: a cut at an odd byte would split one.
    std::string command(size, 'x');
    // Twelve bytes are replaced by six two-byte characters, so the size stays as it was. They
    // start at the odd offsets 65501, 65503, 65505 and so on, which puts the cut inside one of
    // them.
    command.replace(65501, 12, "éééééé");
    json::Value params = json::Value::object();
    params["subject"] = json::Value::object();
    // With no tool name the detail is the command alone, so its byte offsets are those of the
    // string built above.
    params["subject"]["command"] = command;
    std::string detail = muse::approval_request("a", params).detail;
    if (size == 65536) {
      EXPECT_EQ(detail, command) << "the whole detail is kept";
      continue;
    }
    EXPECT_TRUE(detail.ends_with("\n[Display truncated at 64 KiB]"));
    // The notice is 30 bytes long with its line break, which leaves 65536 - 30 = 65506 bytes for
    // the text. The character at 65505 would need byte 65506 as well, so the cut moves back to
    // 65505.
    std::string kept = detail.substr(0, detail.size() - 30);
    EXPECT_EQ(kept.size(), 65505u) << "byte 65506 is inside a character";
    EXPECT_TRUE(json::valid_utf8(kept));
  }
}

// The winning choice stands third in the list, after an amendment and a plain choice for the
// session, so taking the first match would fail here.
TEST(MuseRequestsTest, ChoicesAreRankedOnceFirstAndPlainBeforeAmendments) {
  json::Value params = parse(R"({"availableChoices":[
      {"choiceId":"amend","decision":"approvedPolicyAmendment","scope":"session","label":"Amend"},
      {"choiceId":"session","decision":"approvedForSession","scope":"session","label":"Session"},
      {"choiceId":"once-session","decision":"approvedForSession","scope":"once","label":"Now"},
      {"choiceId":"rule","decision":"approvedPolicyAmendment","scope":"localPersistent","rulePreview":"",
       "label":"Always allow ls"},
      {"choiceId":"approve-session","decision":"approved","scope":"session"}]})");
  // for_session gives a pointer that is null when nothing fits, so this must hold before the next
  // line dereferences it.
  ASSERT_TRUE(muse::for_session(params));
  EXPECT_EQ((*muse::for_session(params))["choiceId"], "once-session");
  EXPECT_EQ(muse::allow_once(params), nullptr) << "approved for the session is no allow-once choice";
  protocol::UserRequest request = muse::approval_request("a", params);
  EXPECT_EQ(request.session_approval, "Now");
  // Only the amendment with the scope "localPersistent" becomes a saved rule; "amend" lasts for
  // the session and is not listed.
  ASSERT_EQ(request.rules.size(), 1u);
  EXPECT_EQ(request.rules[0].label, "Always allow ls");
  // An empty rulePreview counts as none, and the general sentence takes its place.
  EXPECT_EQ(request.rules[0].detail, "Muse saves this rule for this workspace and applies it in later sessions.");

  json::Value unlabelled = parse(
      R"({"availableChoices":[{"choiceId":"s","decision":"approvedForSession","scope":"session","label":""}]})");
  // The choice itself is valid, but with an empty label there is no text to offer, so the request
  // carries no session approval.
  EXPECT_EQ(muse::approval_request("a", unlabelled).session_approval, std::nullopt);
}

// A denial for this once wins even when an abort is listed before it, then comes an abort, then a
// denial for the session. When none of these fits, the literal "abort" is sent. Denials that would
// save a rule or last beyond the session are not picked, so a plain refusal never leaves a lasting
// one. A numeric choiceId does not count, while an empty string is passed on as it is.
TEST(MuseRequestsTest, TheRefusalFallsBackThroughItsRules) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"([{"choiceId":"abort1","decision":"abort","scope":"once"},{"choiceId":"deny","decision":"denied","scope":"once"}])",
       "deny"},
      {R"([{"choiceId":"ds","decision":"deniedForSession","scope":"session"},{"choiceId":"ab","decision":"abort","scope":"once"}])",
       "ab"},
      {R"([{"choiceId":"ds","decision":"deniedForSession","scope":"session"}])", "ds"},
      {R"([{"choiceId":"dp","decision":"deniedPolicyAmendment","scope":"session"}])", "abort"},
      {R"([{"choiceId":"dl","decision":"denied","scope":"localPersistent"}])", "abort"},
      {R"([{"choiceId":7,"decision":"denied","scope":"once"}])", "abort"},
      {R"([{"choiceId":"","decision":"denied","scope":"once"}])", ""},
      {R"([{"choiceId":"ok","decision":"approved","scope":"once"}])", "abort"},
      {R"("none")", "abort"},
  };
  for (const auto& [choices, refusal] : cases) {
    SCOPED_TRACE(choices);
    json::Value params = json::Value::object();
    params["availableChoices"] = parse(choices);
    EXPECT_EQ(muse::refusal(params), refusal);
  }
}

struct MuseAnswerCase {
  std::string_view question;
  std::vector<std::string> given;
  // The answer body, or the refusal.
  std::string expected;
};

TEST(MuseRequestsTest, AnswerBodiesFollowTheQuestionsSelectionRules) {
  // The limit counts characters, not bytes. The first text is 500 bytes long and the second 1000,
  // yet both hold 500 characters and pass; one more character of either kind is refused.
  const std::string own500(500, 'w');
  std::string own500_chars;
  for (int i = 0; i < 500; ++i)
    own500_chars += "é";
  // The last option has no label. It must be tolerated in the list and can never match an answer.
  const std::string_view options = R"("options":[{"label":"A"},{"label":"B"},{"label":"C"},{"nolabel":1}])";
  const std::string multiple = "{\"id\":\"q\"," + std::string(options) + R"(,"selection":{"mode":"multiple"}})";
  const std::string single = "{\"id\":\"q\"," + std::string(options) + R"(,"selection":{"mode":"single"}})";
  const std::string at_least_two =
      "{\"id\":\"q\"," + std::string(options) + R"(,"selection":{"mode":"multiple","minSelections":2}})";
  const std::string at_most_two =
      "{\"id\":\"q\"," + std::string(options) + R"(,"selection":{"mode":"multiple","maxSelections":2}})";
  const std::string_view too_long = "Muse needs an answer, with at most 500 characters of your own text.";
  const std::string_view count = "Choose as many options as this question allows.";
  // An answer that equals a label exactly is a pick, and repeated picks count once. The rest is
  // the user's own text, joined by line breaks: it becomes "note" beside picks and "freeText"
  // without them. "a" is not the label "A", so it is free text. The limits count picks, so "free"
  // alone passes where two picks are the minimum. No answer at all gets the same message as a text
  // that is too long.
  const MuseAnswerCase cases[] = {
      {multiple, {"A", "A", "B"}, R"({"questionId":"q","selectedLabels":["A","B"]})"},
      {multiple, {"A", "mine"}, R"({"questionId":"q","selectedLabels":["A"],"note":"mine"})"},
      {multiple, {"mine"}, R"({"questionId":"q","freeText":"mine"})"},
      {multiple, {"one", "two"}, R"({"questionId":"q","freeText":"one\ntwo"})"},
      {multiple, {"a"}, R"({"questionId":"q","freeText":"a"})"},
      {single, {"B"}, R"({"questionId":"q","selectedLabel":"B"})"},
      {single, {"A", "B"}, std::string(count)},
      {multiple, {own500}, R"({"questionId":"q","freeText":")" + own500 + R"("})"},
      {multiple, {own500 + "w"}, std::string(too_long)},
      {multiple, {own500_chars}, R"({"questionId":"q","freeText":")" + own500_chars + R"("})"},
      {multiple, {own500_chars + "é"}, std::string(too_long)},
      {multiple, {}, std::string(too_long)},
      {at_least_two, {"A"}, std::string(count)},
      {at_least_two, {"free"}, R"({"questionId":"q","freeText":"free"})"},
      {at_least_two, {"A", "B"}, R"({"questionId":"q","selectedLabels":["A","B"]})"},
      {at_most_two, {"A", "B", "C"}, std::string(count)},
  };
  for (const MuseAnswerCase& c : cases) {
    SCOPED_TRACE(std::string(c.question) + " " + std::to_string(c.given.size()));
    json::Value questions = json::Value::array({parse(c.question)});
    Result<json::Value> bodies = muse::muse_answers(questions, {{"q", c.given}});
    // A body begins with a brace and no refusal does, so one field can hold either outcome.
    if (c.expected.starts_with("{")) {
      ASSERT_TRUE(bodies) << bodies.error().message;
      EXPECT_EQ(json::dump((*bodies)[0]), c.expected);
    } else {
      ASSERT_FALSE(bodies);
      EXPECT_EQ(bodies.error().message, c.expected);
    }
  }
}

// A fixture with a running turn and an approval "ap" shown.
struct Shown : MuseFixture {
  explicit Shown(protocol::SessionOptions options = {}) : MuseFixture(std::move(options)) {
    // The session and turn must be running before the approval arrives. The first answer sent
    // after start() carries request id 4, and tests that feed an error for id 4 rely on that.
    start();
    // The second saved rule has no choiceId on purpose: it is counted among the rules but cannot
    // be chosen.
    shown = notify("approval/requested", R"({"approvalId":"ap","currentRequirementId":"r1",)"
                                         R"("subject":{"kind":"shell","command":"make"},"availableChoices":[)"
                                         R"({"choiceId":"once","decision":"approved","scope":"once"},)"
                                         R"({"choiceId":"all","decision":"approvedForSession","scope":"session",)"
                                         R"("label":"Allow make"},)"
                                         R"({"choiceId":"r-a","decision":"approvedPolicyAmendment",)"
                                         R"("scope":"localPersistent","label":"make *"},)"
                                         R"({"decision":"approvedPolicyAmendment","scope":"localPersistent"},)"
                                         R"({"choiceId":"no","decision":"denied","scope":"once"}]})");
  }
  Effects shown;
};

TEST(MuseRequestsTest, EachPlainAnswerSendsItsChoice) {
  struct Case {
    bool allow, session;
    std::string_view choice;
  };
  // The session flag matters only when allowing. The third case denies with the flag set and still
  // sends "no", the denial for this once.
  for (const Case& c : {Case{true, false, "once"}, Case{true, true, "all"}, Case{false, true, "no"}}) {
    SCOPED_TRACE(c.choice);
    Shown f;
    ASSERT_EQ(events<event::Request>(f.shown).size(), 1u);
    EXPECT_EQ(events<event::Request>(f.shown)[0].request.rules.size(), 2u);
    Effects answered = MUST(f.driver->respond("ap", c.allow, c.session, {}));
    // The effects come in a fixed order: the line to write, the request marked as resolved, then
    // the status. The checks below index into it.
    EXPECT_EQ(kinds(answered).size(), 3u);
    // The requirementId is the currentRequirementId that came with the approval, so the decision
    // names the stage the user was shown.
    EXPECT_EQ(shape(writes(answered)[0], f.session()),
              R"({"jsonrpc":"2.0","id":4,"method":"approval/decide","params":{"approvalId":"ap",)"
              R"("requirementId":"r1","choiceId":")" + std::string(c.choice) +
                  R"(","sessionId":"S","commandId":"C"}})");
    EXPECT_EQ(kinds(answered)[1], "request_resolved");
    EXPECT_EQ(kinds(answered)[2], "status:Working");
    // The entry stays pending after the answer, so it must also remember that it was answered;
    // otherwise a second click would send a second decision.
    EXPECT_EQ(f.driver->respond("ap", true, false, {}).error().message, "This request has already been resolved");
    EXPECT_EQ(f.driver->pending().count("ap"), 1u) << "kept until Muse settles it";
    EXPECT_EQ(kinds(f.notify("approval/resolved", R"({"approvalId":"ap"})")), std::vector<std::string>{})
        << "answered requests are not withdrawn again";
    EXPECT_TRUE(f.driver->pending().empty());
  }
}

TEST(MuseRequestsTest, ASavedRuleAnswersWithItsChoice) {
  Shown f;
  // Index 1 exists but has no choiceId, and index 2 is past the end; both get the same message.
  // Neither attempt uses up the approval, which index 0 can still answer afterwards.
  EXPECT_EQ(f.driver->approval_rule("ap", 1).error().message, "This rule is no longer offered.");
  EXPECT_EQ(f.driver->approval_rule("ap", 2).error().message, "This rule is no longer offered.");
  Effects saved = MUST(f.driver->approval_rule("ap", 0));
  EXPECT_EQ(writes(saved)[0]["params"]["choiceId"], "r-a");
  EXPECT_EQ(kinds(saved).size(), 3u);
  EXPECT_EQ(f.driver->approval_rule("ap", 0).error().message, "This request has already been resolved");
  // An id that was never shown is treated like one already answered.
  EXPECT_EQ(f.driver->approval_rule("nope", 0).error().message, "This request has already been resolved");
  // A question is still open here, so its refusal has to come from its kind and not from its
  // state.
  f.notify("userInput/requested", R"({"userInputId":"u","questions":[{"id":"q","question":"Go?"}]})");
  EXPECT_EQ(f.driver->approval_rule("u", 0).error().message, "Muse saves no rules for a question.");
}

TEST(MuseRequestsTest, AnApprovalWithoutTheAskedChoiceRefusesTheAnswer) {
  MuseFixture f;
  f.start();
  f.notify("approval/requested", R"({"approvalId":"x","availableChoices":[]})");
  // Each refused answer leaves the approval open. That is why allowing for the session, allowing
  // once and finally denying can be tried on the same request.
  EXPECT_EQ(f.driver->respond("x", true, true, {}).error().message,
            "This request does not support a session approval.");
  EXPECT_EQ(f.driver->respond("x", true, false, {}).error().message, "Muse offered no way to allow this once.");
  Effects denied = MUST(f.driver->respond("x", false, false, {}));
  // Denying works even without any choice on offer, because the refusal falls back to "abort".
  EXPECT_EQ(json::dump(writes(denied)[0]["params"]["choiceId"]), R"("abort")");
  EXPECT_TRUE(writes(denied)[0]["params"]["approvalId"] == "x");
  // The approval named no currentRequirementId, so there is no stage to name in the decision.
  EXPECT_TRUE(writes(denied)[0]["params"]["requirementId"].is_null());
}

TEST(MuseRequestsTest, QuestionsAreAnsweredOrDismissed) {
  MuseFixture f;
  f.start();
  Effects asked = f.notify("userInput/requested",
                           R"({"userInputId":"u","questions":[{"id":"colour","header":"","question":"Which?",)"
                           R"("options":[{"label":"Red","description":"warm"},{"label":"Blue"}],)"
                           R"("selection":{"mode":"single"}},{"id":"why","header":"Why","question":"",)"
                           R"("selection":{"mode":"multiple"}}]})");
  std::vector<event::Request> requests = events<event::Request>(asked);
  ASSERT_EQ(requests.size(), 1u);
  const protocol::UserRequest& request = requests[0].request;
  EXPECT_EQ(request.title, "Muse needs your answer");
  ASSERT_EQ(request.questions.size(), 2u);
  // An empty header is replaced by the question's position, counted from 1. The second question
  // has a header but no text, and there the header is shown as the text.
  EXPECT_EQ(request.questions[0].header, "Question 1");
  EXPECT_EQ(request.questions[0].text, "Which?");
  EXPECT_EQ(request.questions[0].options.size(), 2u);
  EXPECT_EQ(request.questions[0].options[0].description, "warm");
  EXPECT_FALSE(request.questions[0].multi_select);
  EXPECT_EQ(request.questions[1].text, "Why");
  EXPECT_TRUE(request.questions[1].multi_select);

  // The answer for "why" is missing. Nothing is sent for part of a request, and the question stays
  // open for the next attempts.
  EXPECT_EQ(f.driver->respond("u", true, false, {{"colour", {"Red"}}}).error().message,
            "Answer each question before submitting.");
  // Two picks break the single-choice rule. The driver reports this with its general message and
  // not with the more exact one from muse_answers.
  EXPECT_EQ(f.driver->respond("u", true, false, {{"colour", {"Red", "Blue"}}, {"why", {"x"}}}).error().message,
            "Answer each question before submitting.");
  Effects answered = MUST(f.driver->respond("u", true, false, {{"colour", {"Red"}}, {"why", {"it", "fits"}}}));
  // The bodies follow the order of the questions. "why" has no options, so both strings are the
  // user's own text and are joined by a line break.
  EXPECT_EQ(json::dump(writes(answered)[0]["params"]["answers"]),
            R"([{"questionId":"colour","selectedLabel":"Red"},{"questionId":"why","freeText":"it\nfits"}])");
  EXPECT_EQ(kinds(answered)[1], "request_resolved");

  // Muse refuses the answer: the question is shown again and can be answered
  // once more.
  Effects refused = f.feed(MuseFixture::error(4, R"({"message":"stale"})"));
  EXPECT_EQ(kinds(refused), (std::vector<std::string>{"status:Muse did not accept the answer: stale", "request"}));
  EXPECT_EQ(events<event::Request>(refused)[0].request, request);
  // The same id has had its reply, so a second error for it matches nothing and the question is
  // not shown twice.
  EXPECT_TRUE(f.feed(MuseFixture::error(4, R"({"message":"stale"})")).empty());
  // Dismissing goes out as a cancel with a fixed reason, and the answers passed along are ignored.
  // It takes the next request id, 5.
  Effects dismissed = MUST(f.driver->respond("u", false, false, {{"colour", {"Red"}}, {"why", {"x"}}}));
  EXPECT_EQ(shape(writes(dismissed)[0], f.session()),
            R"({"jsonrpc":"2.0","id":5,"method":"userInput/cancel","params":{"userInputId":"u","reason":")" +
                std::string(muse::k_dismissed) + R"(","sessionId":"S","commandId":"C"}})");
  // A refusal for a request that Muse has settled meanwhile changes nothing.
  EXPECT_TRUE(f.notify("userInput/settled", R"({"userInputId":"u"})").empty());
  EXPECT_TRUE(f.feed(MuseFixture::error(5, R"({"message":"late"})")).empty());
}

// While the turn runs, a refused answer brings its request back. Once the turn has completed,
// nothing waits for the decision any more, so the late error for id 4 must give no effects at all.
TEST(MuseRequestsTest, ARefusedDecisionAfterTheTurnIsNotShownAgain) {
  Shown f;
  MUST(f.driver->respond("ap", true, false, {}));
  f.notify("turn/completed", R"({"turnId":"turn-1","terminal":"completed"})");
  EXPECT_TRUE(f.feed(MuseFixture::error(4, R"({"message":"late"})")).empty());
}

}  // namespace
}  // namespace engine::test

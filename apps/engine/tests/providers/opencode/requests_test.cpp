// The OpenCode driver's permissions, rule sets, forms, answers and the
// withdrawal of whatever is pending.
#include <gmock/gmock.h>

#include "providers/opencode/opencode_support.h"

namespace engine::test {
namespace {

using ::testing::ElementsAre;
using protocol::TurnStatus;
namespace event = protocol::event;
using providers::opencode::form_answer;
using providers::opencode::form_path;
using providers::opencode::kept;
using providers::Answers;

// The source id "t1" ties the request to the tool call of that id, if one was started before. The
// "save" pattern is what a session approval offers and later turns into a rule.
const char* k_git_status =
    R"({"id":"per_1","sessionID":"ses_root","action":"bash","resources":["git status"],"save":["git status*"],
        "source":{"id":"t1"}})";

// Flattens a rule set to "action resource effect" texts, such as "bash rm* deny", and keeps the
// order, so that comparisons check the sequence of the rules as well as their content.
std::vector<std::string> rule_texts(const json::Value& rules) {
  std::vector<std::string> out;
  for (const json::Value& one : rules)
    out.push_back(one["action"].get<std::string>() + " " + one["resource"].get<std::string>() + " " +
                  one["effect"].get<std::string>());
  return out;
}

// The expected set is a base chosen by mode and level, followed by the agent's own rules that pass
// the filter. Full access swaps the base for a single "* * allow" yet keeps the agent's denials
// after it; plan mode keeps the asking base even with full access.
TEST(OpenCodeRulesTest, RuleSetsByModeAndLevel) {
  // Twelve rules, and their positions matter: the "accept edits" case replaces index 10, and the
  // session approval test below expects its added rule at index 12, right after them.
  const std::vector<std::string> fixed = {
      "* * ask",       "read * allow",  "glob * allow",  "grep * allow",  "list * allow", "lsp * allow",
      "todowrite * allow", "skill * allow", "question * allow", "shell * ask", "edit * ask", "external_directory * ask"};
  struct Case {
    const char* info;
    protocol::Mode mode;
    protocol::Permission level;
    std::vector<std::string> rules;
  };
  std::vector<std::string> accept = fixed;
  // Index 10 is "edit * ask", the one rule in which accepting edits differs from the standard
  // base.
  accept[10] = "edit * allow";
  std::vector<std::string> plan = fixed;
  // Plan mode's own edit denial comes after the fixed "edit * ask" and before the agent's rules,
  // so the three pushes must stay in this order.
  plan.push_back("edit * deny");
  plan.push_back("bash rm* deny");
  plan.push_back("bash * deny");
  std::vector<std::string> standard = fixed;
  standard.push_back("bash rm* deny");
  standard.push_back("bash * deny");
  const Case cases[] = {
      {"standard", protocol::Mode::Agent, protocol::Permission::Standard, standard},
      {"accept edits", protocol::Mode::Agent, protocol::Permission::AcceptEdits,
       [&] {
         // Works on a copy, so the agent's two denials are added for this case while the shared
         // base stays as it is.
         auto r = accept;
         r.push_back("bash rm* deny");
         r.push_back("bash * deny");
         return r;
       }()},
      {"full access", protocol::Mode::Agent, protocol::Permission::FullAccess, {"* * allow", "bash rm* deny", "bash * deny"}},
      {"plan with full access", protocol::Mode::Plan, protocol::Permission::FullAccess, plan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    protocol::SessionOptions options;
    options.mode = c.mode;
    options.permission = c.level;
    OpenCodeFixture f(options);
    // The driver asks for the agent list once the bridge is ready, and the answer must carry that
    // request's number. rules_for() can include the agent's rules only after this answer has been
    // read.
    Effects listing = f.feed(R"({"transport":"ready"})");
    // The agent's own rules go through the filter: a blanket ask and a
    // specific allow of another permission are dropped.
    f.ok(f.last_id(listing), R"([{"id":"build","permissions":[
        {"action":"bash","resource":"rm*","effect":"deny"},{"action":"bash","resource":"*","effect":"ask"},
        {"action":"bash","resource":"ls","effect":"allow"},{"action":"bash","resource":"*","effect":"deny"}]},
        {"id":"plan","permissions":[{"action":"bash","resource":"rm*","effect":"deny"},
        {"action":"bash","resource":"*","effect":"deny"}]}])");
    EXPECT_EQ(rule_texts(f.driver->rules_for(c.mode == protocol::Mode::Plan ? "plan" : "build")), c.rules);
  }
}

// In these cases a denial is kept even for "*", while an ask is kept only with a narrower
// resource. An allow survives for read and edit but not for bash. The resource need not be a
// string, as the 3 shows, but a rule that is no object or has a numeric action is dropped.
TEST(OpenCodeRulesTest, WhichAgentRulesAreKept) {
  struct Case {
    std::string rule;
    bool kept;
  };
  const Case cases[] = {
      {R"({"action":"bash","resource":"*","effect":"deny"})", true},
      {R"({"action":"bash","resource":"*","effect":"ask"})", false},
      {R"({"action":"bash","resource":"git push*","effect":"ask"})", true},
      {R"({"action":"read","resource":"*.env","effect":"allow"})", true},
      {R"({"action":"bash","resource":"ls","effect":"allow"})", false},
      {R"({"action":"edit","resource":3,"effect":"allow"})", true},
      {R"([1,2])", false},
      {R"({"action":1,"resource":"x","effect":"allow"})", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kept(parse(c.rule)), c.kept) << c.rule;
}

// Follows one permission through its life: asked, asked again while pending, allowed for the
// session, and answered a second time.
TEST(OpenCodePermissionsTest, ARootPermissionIsShownWithItsSessionApproval) {
  OpenCodeFixture f;
  f.run();
  // The tool call must exist before the permission arrives. The request's source names it, and
  // that is how its activity can turn to Waiting now and back to Running after the answer.
  f.emit("session.tool.input.started", R"({"id":"t1","name":"bash"})");
  Effects asked = f.feed(f.event_line("permission.asked", k_git_status));
  EXPECT_THAT(kinds(asked), ElementsAre("activity", "request"));
  EXPECT_EQ(events<event::Activity>(asked)[0].activity.state, protocol::ActivityState::Waiting);
  const protocol::UserRequest shown = events<event::Request>(asked)[0].request;
  EXPECT_EQ(shown.title, "Allow this command?");
  // The detail holds the action and the resources on separate lines, while the summary holds the
  // resources alone.
  EXPECT_EQ(shown.detail, "bash\ngit status");
  EXPECT_EQ(shown.summary, "git status");
  EXPECT_EQ(shown.session_approval, "Allow git status* this session");
  EXPECT_TRUE(shown.questions.empty());
  EXPECT_TRUE(shown.rules.empty());
  EXPECT_FALSE(shown.deny_stops_turn);
  EXPECT_TRUE(f.feed(f.event_line("permission.asked", k_git_status)).empty()) << "already pending";

  // Allowed for the session: the rules first, then the reply.
  Effects allowed = f.driver->respond("per_1", true, true, {}).value();
  // Five effects: two writes, then the resolution, the status and the activity.
  EXPECT_EQ(kinds(allowed).size(), 5u);
  // The order protects the approval: the session's rules are changed before the reply lets the
  // tool go on, so a following command that matches "git status*" already falls under the new
  // rule.
  EXPECT_EQ(calls_of(allowed), (std::vector<std::string>{"PATCH /api/session/ses_root",
                                                         "POST /api/session/ses_root/permission/per_1/reply"}));
  std::vector<std::string> sent = rule_texts(writes(allowed)[0]["body"]["permissions"]);
  // The fixture's agent has no rules of its own, so the approved pattern directly follows the
  // twelve fixed rules, at index 12.
  EXPECT_EQ(sent.at(12), "bash git status* allow");
  // The reply says "once" even for a session approval, because the lasting part is already carried
  // by the rule in the PATCH.
  EXPECT_EQ(writes(allowed)[1]["body"].dump(), R"({"decision":"once"})");
  // The first two kinds belong to the writes checked above, so the comparison starts at the third.
  const std::vector<std::string> order = kinds(allowed);
  EXPECT_THAT(std::vector(order.begin() + 2, order.end()),
              ElementsAre("request_resolved", "status:Working", "activity"));
  EXPECT_EQ(events<event::Activity>(allowed)[0].activity.state, protocol::ActivityState::Running);
  EXPECT_EQ(f.driver->respond("per_1", true, false, {}).error().message, "This request has already been resolved");
}

// The table covers titles by action, summaries by resources and the wording of the session
// approval. The blocks after it cover requests that are never shown, or shown only after a lookup.
TEST(OpenCodePermissionsTest, TitlesApprovalsAndForeignRequests) {
  struct Case {
    const char* info;
    std::string request;
    std::string title;
    std::string summary;
    std::optional<std::string> approval;
  };
  const Case cases[] = {
      {"every", R"({"action":"bash","resources":["ls"],"save":["*","*"]})", "Allow this command?", "ls",
       "Allow every bash request this session"},
      {"two patterns", R"({"action":"edit","resources":["a","b"],"save":["*","src/*"]})", "Allow this file change?",
       "a, b", "Allow *, src/* this session"},
      {"no save", R"({"action":"shell","resources":[]})", "Allow this command?", "", std::nullopt},
      {"other tool", R"({"action":"webfetch","resources":["u"],"save":["u"]})", "Allow this tool?", "u", "Allow u this session"},
      {"outside", R"({"action":"external_directory"})", "Allow access outside the project?", "", std::nullopt},
      {"read", R"({"action":"read"})", "Allow reading this file?", "", std::nullopt},
      {"subagent", R"({"sessionID":"ses_kid","action":"bash","resources":["ls"],"save":["ls"],"source":{"id":"t"}})",
       "Allow this command?", "Subagent · ls", std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    OpenCodeFixture f;
    f.run();
    // Makes ses_kid a known child of the root, so that the subagent case is shown at once instead
    // of waiting for a session lookup.
    f.feed(f.event_line("session.created", R"({"sessionID":"ses_kid","parentID":"ses_root"})", false));
    json::Value request = parse(c.request);
    request["id"] = "per_" + std::to_string(++n);
    // Cases without a session belong to the root; the subagent case brings its own and must keep
    // it.
    if (!request.contains("sessionID"))
      request["sessionID"] = std::string(k_root);
    Effects asked = f.feed(f.event_line("permission.asked", request.dump()));
    ASSERT_EQ(events<event::Request>(asked).size(), 1u);
    const protocol::UserRequest shown = events<event::Request>(asked)[0].request;
    EXPECT_EQ(shown.title, c.title);
    EXPECT_EQ(shown.summary, c.summary);
    EXPECT_EQ(shown.session_approval, c.approval);
    // When no approval was offered, asking for one is an error and not a silent one-time approval.
    // The absent optional therefore has to match what respond() accepts.
    if (!c.approval) {
      EXPECT_EQ(f.driver->respond(shown.id, true, true, {}).error().message,
                "This request does not support a session approval.");
    }
  }

  // Outside a turn, or from a session of no concern: rejected at once.
  OpenCodeFixture g;
  g.run();
  // Ends the turn first, with "done" as the last effect, so the next permission arrives while no
  // turn is running.
  EXPECT_EQ(kinds(g.emit("session.execution.succeeded")).back(), "done");
  Effects none = g.feed(g.event_line("permission.asked", R"({"id":"p","sessionID":"ses_root","action":"bash"})"));
  EXPECT_EQ(calls_of(none), (std::vector<std::string>{"POST /api/session/ses_root/permission/p/reply"}));
  // An automatic rejection has no message, unlike the one sent when the user declines.
  EXPECT_EQ(writes(none).at(0)["body"].dump(), R"({"decision":"reject"})");
  EXPECT_TRUE(g.driver->pending().empty());

  // Here the turn is still running, so it is the session that decides. "global" is rejected
  // without a lookup, whereas ses_far has to be looked up first.
  OpenCodeFixture h;
  h.run();
  Effects global = h.feed(h.event_line("permission.asked", R"({"id":"p","sessionID":"global","action":"bash"})"));
  EXPECT_EQ(calls_of(global), (std::vector<std::string>{"POST /api/session/global/permission/p/reply"}));
  // An unknown session is looked up once; its events wait for the answer.
  Effects held = h.feed(h.event_line("permission.asked", R"({"id":"q","sessionID":"ses_far","action":"bash"})"));
  EXPECT_EQ(calls_of(held), (std::vector<std::string>{"GET /api/session/ses_far"}));
  // The second event yields no effects at all: the lookup for ses_far is already under way, so no
  // second GET is sent and the event joins the first in waiting.
  EXPECT_TRUE(h.feed(h.event_line("permission.asked", R"({"id":"r","sessionID":"ses_far","action":"bash"})")).empty());
  // The answer names the root as parent, which makes ses_far a child. Both held events are then
  // handled in this one call, hence two requests.
  Effects found = h.ok(h.last_id(held), R"({"id":"ses_far","parentID":"ses_root"})");
  EXPECT_EQ(events<event::Request>(found).size(), 2u);
  EXPECT_EQ(h.driver->children().count("ses_far"), 1u);
}

// Denying takes two steps: the rejection goes out at once, and the note to the session follows
// only when the result of that call reports success.
TEST(OpenCodePermissionsTest, ADeniedPermissionPostsItsNoteOnceAccepted) {
  struct Case {
    std::string resources;
    std::string note;
  };
  // The resource part in brackets is left out entirely when the list is empty, so the note never
  // contains "()".
  const Case cases[] = {
      {R"(["git push"])",
       "The user declined the bash request (git push). Do not retry it; continue without it or ask the user how to "
       "proceed."},
      {"[]", "The user declined the bash request. Do not retry it; continue without it or ask the user how to proceed."},
  };
  for (const Case& c : cases) {
    OpenCodeFixture f;
    f.run();
    f.feed(f.event_line("permission.asked",
                        R"({"id":"p","sessionID":"ses_root","action":"bash","resources":)" + c.resources + "}"));
    Effects denied = f.driver->respond("p", false, false, {}).value();
    EXPECT_EQ(writes(denied)[0]["body"].dump(), R"({"decision":"reject","message":"The user declined this request."})");
    // Answers the rejection by its own number with status 200. This result, and not respond(),
    // triggers the synthetic message.
    Effects noted = f.ok(f.last_id(denied), "true");
    ASSERT_EQ(calls_of(noted), (std::vector<std::string>{"POST /api/session/ses_root/synthetic"}));
    EXPECT_EQ(writes(noted)[0]["body"]["text"], c.note);
    EXPECT_EQ(writes(noted)[0]["body"]["resume"], false);
  }
}

// An answer counts as pending work until the server takes it. Depending on the failure, the
// request is either forgotten or put back before the user.
TEST(OpenCodePermissionsTest, RefusedAnswersComeBackUnlessTheRequestIsGone) {
  OpenCodeFixture f;
  f.run();
  f.feed(f.event_line("permission.asked", k_git_status));
  Effects once = f.driver->respond("per_1", true, false, {}).value();
  // The 404 with this tag means the server no longer knows the permission, so showing it again
  // would be pointless. It is dropped without any effect.
  Effects gone = f.feed(f.http(f.last_id(once), 404, R"({"_tag":"PermissionNotFoundError","message":"gone"})"));
  EXPECT_TRUE(gone.empty());
  EXPECT_TRUE(f.driver->pending().empty());

  // The same id may be asked again, since it is no longer pending; while it was, the event would
  // have been ignored.
  f.feed(f.event_line("permission.asked", k_git_status));
  once = f.driver->respond("per_1", true, false, {}).value();
  // With any other failure, such as this 500, the request may still be open on the server. It
  // returns to the pending set and is shown again, after a status that quotes the server's
  // message.
  Effects again = f.feed(f.http(f.last_id(once), 500, R"({"message":"busy"})"));
  EXPECT_THAT(kinds(again), ElementsAre("status:OpenCode did not accept the answer: busy", "request"));
  EXPECT_EQ(f.driver->pending().count("per_1"), 1u);
}

// A form is shown only if all its fields can be shown; a single unsuitable one declines the form
// as a whole. The first half follows an accepted form to its answer, the second goes through the
// reasons for declining.
TEST(OpenCodeFormsTest, FormsBecomeQuestionsOrAreDeclinedAsAWhole) {
  OpenCodeFixture f;
  f.run();
  Effects shown = f.feed(f.event_line("form.created", R"({"form":{"id":"f1","sessionID":"ses_root","title":" Pick ",
      "fields":[{"key":"name","type":"string","title":"Your name"},
                {"key":"ok","type":"boolean"},
                {"key":"tags","type":"multiselect","options":[{"label":"A","value":"a"},{"label":" ","value":"b"},7]},
                {"key":"n","type":"integer","title":"  ","description":"How many?"},
                {"key":"k","type":"number","options":[{"label":"one","value":"1"}],"custom":true}]}})"));
  ASSERT_EQ(events<event::Request>(shown).size(), 1u);
  const protocol::UserRequest request = events<event::Request>(shown)[0].request;
  EXPECT_EQ(request.title, "Pick");
  ASSERT_EQ(request.questions.size(), 5u);
  // With a title and no description, the title serves as both the header and the question text.
  EXPECT_EQ(request.questions[0].header, "Your name");
  EXPECT_EQ(request.questions[0].text, "Your name");
  EXPECT_FALSE(request.questions[0].choices_only);
  // A boolean field has no options of its own, so it gets Yes and No, and nothing else may be
  // typed.
  EXPECT_EQ(request.questions[1].options, (std::vector<protocol::QuestionOption>{{"Yes", ""}, {"No", ""}}));
  EXPECT_TRUE(request.questions[1].choices_only);
  EXPECT_TRUE(request.questions[2].multi_select);
  // Labels fall back step by step: the blank label " " gives way to the value "b", and the entry
  // 7, which is no object, becomes "Option" instead of failing the form.
  EXPECT_EQ(request.questions[2].options.at(1).label, "b");
  EXPECT_EQ(request.questions[2].options.at(2).label, "Option");
  EXPECT_TRUE(request.questions[2].choices_only);
  // A title of blanks counts as none. The header is then numbered from one, so index 3 becomes
  // "Question 4", and the text comes from the description.
  EXPECT_EQ(request.questions[3].header, "Question 4");
  EXPECT_EQ(request.questions[3].text, "How many?");
  EXPECT_FALSE(request.questions[4].choices_only) << "custom answers allowed";

  // A failing conversion leaves the form pending.
  Answers bad = {{"name", {"Ada"}}, {"ok", {"Yes"}}, {"tags", {"A"}}, {"n", {"x"}}, {"k", {"2"}}};
  EXPECT_EQ(f.driver->respond("f1", true, false, bad).error().message, "Enter a whole number.");
  // This second error is not "already resolved", which shows that the failed attempt before it
  // left the form open.
  EXPECT_EQ(f.driver->respond("f1", true, false, {{"name", {"Ada"}}}).error().message,
            "Answer each question before submitting.");
  // Labels are turned into values and texts into the field's type: "A" becomes "a", "+7" becomes
  // 7, and "one" becomes the value "1" and then the number 1.
  Answers good = {{"name", {"Ada"}}, {"ok", {"Yes"}}, {"tags", {"b", "A"}}, {"n", {"+7"}}, {"k", {"one"}}};
  Effects answered = f.driver->respond("f1", true, false, good).value();
  EXPECT_EQ(calls_of(answered)[0], "POST /api/session/ses_root/form/f1/reply");
  // Members follow the order of the form's fields, while the multiselect values keep the order in
  // which the user gave them: "b" before "a".
  EXPECT_EQ(writes(answered)[0]["body"].dump(),
            R"({"answer":{"name":"Ada","ok":true,"tags":["b","a"],"n":7,"k":1}})");

  struct Refused {
    const char* info;
    std::string fields;
  };
  // Words that suggest a secret are looked for in titles, descriptions, keys and option labels,
  // ignoring case. In the Kelvin case the raw string leaves the escape to the JSON parser, and the
  // decoded sign lowers to a plain "k", so the title reads as "token". A "when" of false still
  // counts as a condition, unlike the empty one tested below.
  const Refused refused[] = {
      {"password title", R"([{"key":"a","type":"string","title":"Password"}])"},
      {"api key", R"([{"key":"a","type":"string","title":"API Key"}])"},
      {"token", R"([{"key":"a","type":"string","title":"Access token"}])"},
      {"key name", R"([{"key":"api_key","type":"string"}])"},
      {"passphrase", R"([{"key":"a","type":"string","description":"your PASSPHRASE please"}])"},
      {"option", R"([{"key":"a","type":"string","options":[{"label":"Use credentials"}]}])"},
      {"kelvin sign lowers to k", R"([{"key":"a","type":"string","title":"TO\u212AEN"}])"},
      {"date", R"([{"key":"a","type":"date"}])"},
      {"hidden", R"([{"key":"a","type":"string","hidden":true}])"},
      {"when", R"([{"key":"a","type":"string","when":{"b":1}}])"},
      {"when false", R"([{"key":"a","type":"string","when":false}])"},
      {"same key", R"([{"key":"a","type":"string"},{"key":"a","type":"string"}])"},
      {"no key", R"([{"type":"string"}])"},
      {"no fields", R"([])"},
  };
  int n = 0;
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.info);
    // All these forms go to the same driver, so each needs an id of its own, g1 to g14.
    const std::string id = "g" + std::to_string(++n);
    Effects declined = f.feed(f.event_line(
        "form.created", R"({"form":{"id":")" + id + R"(","sessionID":"ses_root","fields":)" + c.fields + "}}"));
    ASSERT_EQ(writes(declined).size(), 1u);
    EXPECT_EQ(writes(declined)[0]["method"], "DELETE");
    // Comparing the position with 0 pins the start of the path: session, form id and the first
    // words of the message. The rest of the wording can change without breaking the test.
    EXPECT_EQ(writes(declined)[0]["path"].get<std::string>().find("/api/session/ses_root/form/" + id + "?message=The%20question"),
              0u);
    // The user is told by a status, since no request appears for a declined form.
    EXPECT_EQ(events<event::Status>(declined),
              (std::vector{event::Status{"OpenCode asked a question Tavrolith can't show. It continues without an answer."}}));
    EXPECT_EQ(f.driver->pending().count(id), 0u);
  }
  // An empty "when" is no condition.
  Effects plain = f.feed(f.event_line(
      "form.created", R"({"form":{"id":"w","sessionID":"ses_root","fields":[{"key":"a","type":"string","when":""}]}})"));
  EXPECT_EQ(events<event::Request>(plain).size(), 1u);
  Effects dismissed = f.driver->respond("w", false, false, {}).value();
  // The reason for a dismissal travels in the query of the DELETE, so the write must have no
  // "body" member at all.
  EXPECT_EQ(json::dump(writes(dismissed)[0]).find(R"("body")"), std::string::npos);
  EXPECT_EQ(writes(dismissed)[0]["path"].get<std::string>().find("/api/session/ses_root/form/w?message=The%20user%20dismissed"),
            0u);
}

// Calls form_answer directly, without a driver, so each row tests nothing but the conversion of
// one field.
TEST(OpenCodeFormsTest, AnswerConversionByFieldType) {
  struct Case {
    const char* info;
    std::string field;
    std::vector<std::string> answers;
    std::string result;  // the member's JSON, "" when left out, else "!" and the error
  };
  // Numbers may have one leading sign, so "+.5" gives 0.5 but "+-5" is refused, as is a value
  // beyond the range of a double. Whole numbers must fit 64 signed bits: 9223372036854775808 is
  // one too many, while its negative is the smallest allowed. A blank number leaves the member out
  // instead of failing.
  const Case cases[] = {
      {"number 42", R"({"type":"number"})", {"42"}, "42"},
      {"number 4.5", R"({"type":"number"})", {"4.5"}, "4.5"},
      {"number huge", R"({"type":"number"})", {"1e400"}, "!Enter a number."},
      {"number word", R"({"type":"number"})", {"abc"}, "!Enter a number."},
      {"number nan", R"({"type":"number"})", {"nan"}, "!Enter a number."},
      {"number +-5", R"({"type":"number"})", {"+-5"}, "!Enter a number."},
      {"number -+5", R"({"type":"number"})", {"-+5"}, "!Enter a number."},
      {"number +-.5", R"({"type":"number"})", {"+-.5"}, "!Enter a number."},
      {"number +.5", R"({"type":"number"})", {"+.5"}, "0.5"},
      {"number -2.5e1", R"({"type":"number"})", {"-2.5e1"}, "-25.0"},
      {"number blank", R"({"type":"number"})", {"   "}, ""},
      {"integer +7", R"({"type":"integer"})", {"+7"}, "7"},
      {"integer 7.0", R"({"type":"integer"})", {"7.0"}, "!Enter a whole number."},
      {"integer minus", R"({"type":"integer"})", {"-"}, "!Enter a whole number."},
      {"integer overflow", R"({"type":"integer"})", {"9223372036854775808"}, "!Enter a whole number."},
      {"integer min", R"({"type":"integer"})", {"-9223372036854775808"}, "-9223372036854775808"},
      {"boolean TRUE", R"({"type":"boolean"})", {"TRUE"}, "true"},
      {"boolean No", R"({"type":"boolean"})", {"No"}, "false"},
      {"string two", R"({"type":"string"})", {"a", "b"}, R"("a, b")"},
      {"not an option", R"({"type":"string","options":[{"label":"x"}],"custom":false})", {"y"},
       "!Choose one of the listed options."},
      {"custom", R"({"type":"string","options":[{"label":"x"}],"custom":true})", {" y "}, R"(" y ")"},
      // Nothing to choose from: "custom": false does not shut every answer out.
      {"yes/no, not custom, Yes", R"({"type":"boolean","custom":false})", {"Yes"}, "true"},
      {"yes/no, not custom, No", R"({"type":"boolean","custom":false})", {"No"}, "false"},
      {"text, not custom", R"({"type":"string","custom":false})", {"typed words"}, R"("typed words")"},
      {"text, not custom, empty options", R"({"type":"string","options":[],"custom":false})", {"w"}, R"("w")"},
      {"custom as a text is not true", R"({"type":"string","options":[{"label":"x"}],"custom":"true"})", {"y"},
       "!Choose one of the listed options."},
      {"label to value", R"({"type":"multiselect","options":[{"label":"A","value":"1"},{"label":"B","value":""}]})",
       {"B", "A"}, R"(["","1"])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    json::Value field = parse(c.field);
    field["key"] = "k";
    json::Value fields = json::Value::array();
    // form_answer takes the whole list of fields, so the single field is wrapped in an array; its
    // key "k" matches the key of the answers.
    fields.push_back(field);
    Result<json::Value> got = form_answer(fields, {{"k", c.answers}});
    // No JSON text starts with "!", so the mark cannot be confused with an expected value. It is
    // cut off before the messages are compared.
    if (c.result.starts_with("!")) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message, c.result.substr(1));
    } else if (c.result.empty()) {
      ASSERT_TRUE(got);
      EXPECT_EQ(got->dump(), "{}");
    } else {
      // Comparing the dumped text also checks the type: 7 differs from 7.0, and true from "true".
      ASSERT_TRUE(got);
      EXPECT_EQ((*got)["k"].dump(), c.result);
    }
  }
  // Each part is percent-encoded by itself. The slash in "f/2" becomes %2F, so the id stays one
  // path segment instead of splitting into two.
  EXPECT_EQ(form_path("ses 1", "f/2", "a b"), "/api/session/ses%201/form/f%2F2?message=a%20b");
}

// The requests arrive as b2, a1, b10 but are withdrawn as a1, b10, b2. Ids are compared as text,
// so "b10" sorts before "b2", and forms and permissions share one sequence.
TEST(OpenCodeFormsTest, WithdrawalAnswersEveryPendingRequestInIdOrder) {
  OpenCodeFixture f;
  f.run();
  f.feed(f.event_line("permission.asked", R"({"id":"b2","sessionID":"ses_root","action":"bash"})"));
  f.feed(f.event_line("form.created",
                      R"({"form":{"id":"a1","sessionID":"ses_root","fields":[{"key":"x","type":"string"}]}})"));
  f.feed(f.event_line("permission.asked", R"({"id":"b10","sessionID":"ses_root","action":"bash"})"));
  // Pending requests are answered before the interrupt is sent, each in its own way: a form is
  // deleted, a permission rejected.
  Effects stopped = f.driver->stop();
  EXPECT_EQ(calls_of(stopped), (std::vector<std::string>{"DELETE /api/session/ses_root/form/a1",
                                                         "POST /api/session/ses_root/permission/b10/reply",
                                                         "POST /api/session/ses_root/permission/b2/reply",
                                                         "POST /api/session/ses_root/interrupt?resume=false"}));
  EXPECT_EQ(writes(stopped)[1]["body"].dump(), R"({"decision":"reject"})");
  std::vector<std::string> order = kinds(stopped);
  // Each withdrawal is followed at once by its own resolution, so writes and resolutions alternate
  // and the odd places hold the latter.
  EXPECT_EQ(order[1], "request_resolved");
  EXPECT_EQ(order[3], "request_resolved");
  EXPECT_TRUE(f.driver->pending().empty());
  EXPECT_TRUE(f.driver->stop().size() == 1u) << "nothing left to withdraw; only the interrupt again";
}

}  // namespace
}  // namespace engine::test

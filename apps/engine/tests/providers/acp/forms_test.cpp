// ACP forms through the driver: the choices of a field, omp's tool approvals
// and plan hand-over, other forms shown as questions, and the form content
// built from the user's answers with its number rules.
#include <gtest/gtest.h>

#include "engine/providers/acp/forms.h"
#include "providers/acp/acp_support.h"

namespace engine::test {
namespace {

using protocol::Mode;
using protocol::Permission;
using protocol::Provider;
namespace acp = providers::acp;
namespace event = protocol::event;
using Answers = providers::Answers;

// The message goes through json::dump because several tests put line breaks in it, which must be
// escaped inside a JSON string. The properties are pasted in unchanged, which also lets a test
// send something that is not an object, such as [1].
std::string form(std::string_view message, std::string_view properties) {
  return R"({"message":)" + json::dump(json::Value(std::string(message))) + R"(,"requestedSchema":{"type":"object","properties":)" +
         std::string(properties) + "}}";
}

// The driver looks for these exact texts: "Approve" to allow once and "Approve for this session"
// to allow for the rest of the session. Tests that drop or rename one check what happens without
// it.
constexpr std::string_view k_decisions =
    R"({"value":{"type":"string","enum":["Approve","Approve for this session","Deny"]}})";

// A choice pairs the JSON value sent back to the agent with the label shown to the user, and the
// two can differ: for a boolean, true is shown as "Yes". A choice whose value is not text and that
// has no title keeps an empty label rather than being dropped, so the number of choices still
// matches the schema.
TEST(AcpFormsTest, AFieldsChoicesComeFromItsSchema) {
  struct Case {
    std::string schema;
    std::vector<std::string> values;
    std::vector<protocol::QuestionOption> options;
    const char* why;
  } cases[] = {
      {R"({"type":"boolean"})", {"true", "false"}, {{"Yes", ""}, {"No", ""}}, "a boolean is yes or no"},
      {R"({"type":"string","enum":["a",2,null]})", {R"("a")", "2", "null"}, {{"a", ""}, {"", ""}, {"", ""}},
       "enum values; only texts are labels"},
      {R"({"type":"array","items":{"enum":["x","y"]},"enum":["ignored"]})", {R"("x")", R"("y")"}, {{"x", ""}, {"y", ""}},
       "a list offers its items' choices"},
      {R"({"type":"array"})", {}, {}, "a list without items"},
      {R"({"oneOf":[{"const":"s","title":"Small","description":"fast"},{"const":"m"},{"const":3},{"title":"T"}],"anyOf":[{"const":"z"}]})",
       {R"("s")", R"("m")", "3", "null"}, {{"Small", "fast"}, {"m", ""}, {"", ""}, {"T", ""}},
       "oneOf before anyOf: title, else a text const"},
      {R"({"anyOf":[{"const":1,"title":7}]})", {"1"}, {{"", ""}}, "anyOf; a title that is not text"},
      {R"({"type":"array","items":{"type":"boolean"}})", {"true", "false"}, {{"Yes", ""}, {"No", ""}}, "a list of booleans"},
      {R"({"type":"string"})", {}, {}, "free text"},
      {R"("string")", {}, {}, "not a schema"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<acp::Choice> choices = acp::choices(parse(c.schema));
    std::vector<std::string> values;
    std::vector<protocol::QuestionOption> options;
    for (const acp::Choice& choice : choices) {
      // Values are compared as dumped JSON, so the number 2 and the text "2" stay distinct, and an
      // entry without a const shows up as null.
      values.push_back(json::dump(choice.value));
      options.push_back(choice.option);
    }
    EXPECT_EQ(values, c.values);
    EXPECT_EQ(options, c.options);
  }
}

// An approval form is either decided at once or shown as an allow-or-deny request without
// questions. Plan mode is checked ahead of full access: with both set, the tool is declined. Full
// access in Ask mode accepts with "Approve", and Standard permission leaves the decision to the
// user.
TEST(AcpFormsTest, OmpToolApprovalsAreDecidedOrShown) {
  struct Case {
    Mode mode;
    Permission permission;
    std::string message;
    std::string properties;
    std::vector<std::string> effects;  // empty: shown
    std::string title{};
    // The summary is the message up to the first line feed. A carriage return before it is kept,
    // as the "write" case shows.
    std::string summary{};
    // The explanation of the session-wide choice, present only if the form offers "Approve for
    // this session". The tool name comes from the message, so an empty name leaves two spaces in
    // the sentence.
    std::optional<std::string> session{};
  } cases[] = {
      {Mode::Plan, Permission::FullAccess, "Allow tool: bash", std::string(k_decisions),
       {R"(write:{"jsonrpc":"2.0","id":4,"result":{"action":"decline"}})",
        "status:Plan mode keeps editing permissions paused"}},
      {Mode::Ask, Permission::FullAccess, "Allow tool: bash", std::string(k_decisions),
       {R"(write:{"jsonrpc":"2.0","id":4,"result":{"action":"accept","content":{"value":"Approve"}}})",
        "status:Full access allowed an omp request"}},
      {Mode::Ask, Permission::Standard, "Allow tool: edit\nContent: a.txt\nmore", std::string(k_decisions), {},
       "Allow this file change?", "Allow tool: edit",
       "Allow for session lets omp use edit again in this chat without asking, for any input, until its process "
       "restarts."},
      {Mode::Agent, Permission::Standard, "Allow tool: write\r\nContent: x", R"({"value":{"enum":["Approve","Deny"]}})",
       {}, "Allow this file change?", "Allow tool: write\r", std::nullopt},
      {Mode::Agent, Permission::Standard, "Allow tool: bash", R"({})", {}, "Allow this tool?", "Allow tool: bash",
       std::nullopt},
      {Mode::Agent, Permission::Standard, "Allow tool: ", std::string(k_decisions), {}, "Allow this tool?",
       "Allow tool: ",
       "Allow for session lets omp use  again in this chat without asking, for any input, until its process restarts."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto f = running_turn(Provider::Omp, c.mode, c.permission);
    // The id is given as JSON text: 4 here is a number, while a later test passes a quoted "p" to
    // get a string id.
    Effects effects = f->feed(agent_request("4", "elicitation/create", form(c.message, c.properties)));
    if (!c.effects.empty()) {
      EXPECT_EQ(kinds(effects), c.effects);
      continue;
    }
    std::optional<protocol::UserRequest> request = shown(effects);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->title, c.title);
    EXPECT_EQ(request->detail, c.message);
    EXPECT_EQ(request->summary, c.summary);
    EXPECT_EQ(request->session_approval, c.session);
    EXPECT_TRUE(request->questions.empty());
    EXPECT_FALSE(request->deny_stops_turn);
  }

  // Approving once sends "Approve", for the session the other value; a form
  // that no longer has them refuses.
  auto f = running_turn(Provider::Omp);
  // Four requests are open at the same time, so the answers below also check that respond finds
  // the right one by its id.
  f->feed(agent_request("1", "elicitation/create", form("Allow tool: bash", k_decisions)));
  f->feed(agent_request("2", "elicitation/create", form("Allow tool: bash", k_decisions)));
  // This form offers "Yes" instead of "Approve", so allowing once has no matching value to send,
  // although the session-wide value is still there.
  f->feed(agent_request("3", "elicitation/create", form("Allow tool: bash", R"({"value":{"enum":["Yes","Approve for this session"]}})")));
  f->feed(agent_request("4", "elicitation/create", form("Allow tool: bash", k_decisions)));
  EXPECT_EQ(kinds(MUST(f->driver->respond("1", true, false, {}))),
            resolved("1", R"({"action":"accept","content":{"value":"Approve"}})"));
  EXPECT_EQ(kinds(MUST(f->driver->respond("2", true, true, {}))),
            resolved("2", R"({"action":"accept","content":{"value":"Approve for this session"}})"));
  // The failed answer must leave request 3 open, since the user can still deny it and the decline
  // that follows has to succeed.
  Result<Effects> refused = f->driver->respond("3", true, false, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "omp no longer offers this approval.");
  EXPECT_EQ(kinds(MUST(f->driver->respond("3", false, false, {}))), resolved("3", R"({"action":"decline"})"));
  // Denying wins over the session flag: false with true still sends a plain decline.
  EXPECT_EQ(kinds(MUST(f->driver->respond("4", false, true, {}))), resolved("4", R"({"action":"decline"})"));
}

// In plan mode, omp's question whether to carry out the plan is taken as the finished plan. The
// driver shows the plan as text, declines the form so that omp does not start the work, and
// cancels the session's turn.
TEST(AcpFormsTest, AnAcceptedOmpPlanEndsTheTurnCompleted) {
  const std::string choices = R"({"value":{"type":"string","enum":["Approve and execute","Keep planning"]}})";
  auto f = running_turn(Provider::Omp, Mode::Plan);
  Effects handed = f->feed(agent_request("9", "elicitation/create", form("Approve plan now?\n\n1. Build\n\n2. Test", choices)));
  EXPECT_EQ(kinds(handed), (std::vector<std::string>{
                               "text", R"(write:{"jsonrpc":"2.0","id":9,"result":{"action":"decline"}})",
                               R"(write:{"jsonrpc":"2.0","method":"session/cancel","params":{"sessionId":"s1"}})"}));
  // The heading line and the blank line after it are cut off, and the rest keeps its own blank
  // lines. The text id is built from the request id, so request 9 gives "plan-9".
  EXPECT_EQ(events<event::Text>(handed), (std::vector<event::Text>{{"plan-9", "1. Build\n\n2. Test", false}}));
  // Further requests of the ending turn are not shown.
  EXPECT_EQ(kinds(f->feed(agent_request("10", "elicitation/create", form("Allow tool: bash", k_decisions)))),
            std::vector<std::string>{R"(write:{"jsonrpc":"2.0","id":10,"result":{"action":"decline"}})"});
  // "cancelled" would normally mean Interrupted. Here the driver itself asked for the cancel after
  // receiving the plan, so the turn has to count as Completed.
  Effects ended = f->feed(R"({"jsonrpc":"2.0","id":3,"result":{"stopReason":"cancelled"}})");
  ASSERT_TRUE(done(ended));
  EXPECT_EQ(*done(ended), (event::Done{protocol::TurnStatus::Completed, std::nullopt}));

  // Outside plan mode, or without the execute choice, it is an ordinary form.
  struct Case {
    // Each case breaks one condition of the hand-over: the first has the right choices in Agent
    // mode, the second is in plan mode but offers "Approve" instead of "Approve and execute".
    Mode mode;
    std::string properties;
  } ordinary[] = {{Mode::Agent, choices}, {Mode::Plan, R"({"value":{"enum":["Approve","Keep planning"]}})"}};
  for (const Case& c : ordinary) {
    auto g = running_turn(Provider::Omp, c.mode);
    std::optional<protocol::UserRequest> request =
        shown(g->feed(agent_request(R"("p")", "elicitation/create", form("Approve plan now?\n\nSteps", c.properties))));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->title, "omp needs your answer");
    ASSERT_EQ(request->questions.size(), 1u);
    EXPECT_EQ(request->questions[0].text, "Approve plan now?\n\nSteps");
  }
}

// A form with one field asks it with the form's message, since that is the real question; with
// several fields, each uses its own title. A title that is not text, like the 5 of "age", falls
// back to the message.
TEST(AcpFormsTest, FormsAreShownAsOneQuestionPerField) {
  auto f = running_turn(Provider::Omp);
  std::optional<protocol::UserRequest> single = shown(f->feed(agent_request(
      "1", "elicitation/create", form("Pick a colour", R"({"colour":{"title":"Colour","description":"Paint","enum":["red","blue"]}})"))));
  ASSERT_TRUE(single);
  EXPECT_EQ(*single, (protocol::UserRequest{"1", "omp needs your answer", "", {{"colour", "Pick a colour", {{"red", ""}, {"blue", ""}}, false, "Paint", false, false}},
                                            "Pick a colour", std::nullopt, false, {}}));

  std::optional<protocol::UserRequest> several = shown(f->feed(agent_request(
      "2", "elicitation/create",
      form("Details", R"({"name":{"type":"string","title":"Name"},"name__other":{"type":"string"},)"
                      R"("tags":{"type":"array","items":{"enum":["a","b"]}},"age":{"type":"integer","title":5}})"))));
  ASSERT_TRUE(several);
  std::vector<std::string> texts;
  for (const protocol::Question& question : several->questions)
    texts.push_back(question.id + ":" + question.text + (question.multi_select ? ":many" : ""));
  // "name__other" is missing on purpose: it is the free-text companion of "name" and is not asked
  // as a question of its own.
  EXPECT_EQ(texts, (std::vector<std::string>{"name:Name", "tags:Details:many", "age:Details"}));

  // None of these leaves a field to ask: no properties, only a companion field, no schema at all,
  // and properties that are not an object. The driver declines at once, so the agent is not left
  // waiting for an answer nobody can give.
  for (std::string params : {form("Nothing", "{}"), form("Only other", R"({"x__other":{}})"), std::string(R"({"message":"m"})"),
                             form("Odd", "[1]")}) {
    SCOPED_TRACE(params);
    EXPECT_EQ(kinds(f->feed(agent_request("3", "elicitation/create", params))),
              std::vector<std::string>{R"(write:{"jsonrpc":"2.0","id":3,"result":{"action":"decline"}})"});
  }
}

// Labels chosen by the user are turned back into the schema's values, and typed text is converted
// by the field's type. For example, the labels B and A become ["t-b","t-a"], in the order the user
// gave them.
TEST(AcpFormsTest, AnswersFillTheFormsContent) {
  const std::string properties =
      R"({"ok":{"type":"boolean","title":"OK?"},)"
      R"("tags":{"type":"array","title":"Tags","items":{"anyOf":[{"const":"t-a","title":"A"},{"const":"t-b","title":"B"}]}},)"
      R"("one":{"type":"string","title":"One","enum":["x","y"]},)"
      R"("pick":{"type":"string","title":"Pick","enum":["p","q"]},"pick__other":{"type":"string"},)"
      R"("count":{"type":"integer","title":"Count"},"ratio":{"type":"number","title":"Ratio"},)"
      R"("note":{"type":"string","title":"Note"}})";
  struct Case {
    std::string field;
    std::vector<std::string> answers;
    // The first character tells the two kinds apart: an opening brace means accepted content,
    // anything else is the expected refusal message.
    std::string content;  // the field's part of the content, or the refusal
    const char* why;
  } cases[] = {
      {"ok", {"Yes"}, R"({"ok":true})", "a boolean's label"},
      {"ok", {"No"}, R"({"ok":false})", "no"},
      {"ok", {"yes"}, "Choose one of the listed options.", "labels match exactly"},
      {"tags", {"B", "A"}, R"({"tags":["t-b","t-a"]})", "a list sends every value"},
      {"one", {"y"}, R"({"one":"y"})", "a single choice"},
      {"pick", {"something else"}, R"({"pick__other":"something else"})", "a free answer goes to the companion"},
      {"pick", {"q"}, R"({"pick":"q"})", "a listed answer does not"},
      {"count", {" 42 "}, R"({"count":42.0})", "whole numbers are sent as floats"},
      {"count", {"+3"}, R"({"count":3.0})", "a leading plus"},
      {"ratio", {"-2.5e1"}, R"({"ratio":-25.0})", "exponents"},
      {"ratio", {"inf"}, R"({"ratio":null})", "infinity is null"},
      {"ratio", {"NaN"}, R"({"ratio":null})", "so is not-a-number"},
      {"ratio", {"1e999"}, R"({"ratio":null})", "too large to hold"},
      {"ratio", {"1e-999"}, R"({"ratio":0.0})", "too small to hold"},
      {"count", {"forty"}, "Enter a number.", "a word"},
      {"count", {"0x10"}, "Enter a number.", "hexadecimal"},
      {"count", {"++1"}, "Enter a number.", "two signs"},
      {"count", {"1 2"}, "Enter a number.", "two numbers"},
      {"note", {"plain"}, R"({"note":"plain"})", "free text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto f = running_turn(Provider::Omp);
    const json::Value all = parse(properties);
    json::Value one = json::Value::object();
    // The form sent is cut down to the field under test, its companion if it has one, and "note",
    // so that the other fields need no answers.
    for (const auto& [key, schema] : all.items()) {
      if (key == c.field || key == c.field + "__other" || key == "note")
        one[key] = schema;
    }
    // Two fields at least, so each is asked by its title.
    f->feed(agent_request("1", "elicitation/create", form("Form", json::dump(one))));
    // Answers are keyed by the field's name in the schema, not by its title.
    Answers answers{{c.field, c.answers}};
    if (c.field != "note")
      answers["note"] = {"n"};
    Result<Effects> answered = f->driver->respond("1", true, false, answers);
    if (c.content.front() != '{') {
      ASSERT_FALSE(answered);
      EXPECT_EQ(answered.error().message, c.content);
      continue;
    }
    ASSERT_TRUE(answered) << answered.error().message;
    // The expected text is parsed so that the "note" answer can be added to it, then dumped again
    // for the comparison.
    json::Value content = parse(c.content);
    if (c.field != "note")
      content["note"] = "n";
    EXPECT_EQ(kinds(*answered), resolved("1", R"({"action":"accept","content":)" + json::dump(content) + "}"));
  }

  // Several answers to a free field are joined; a list field with a free
  // answer and no companion refuses.
  auto f = running_turn(Provider::Omp);
  // Field "a" is a list without choices, so it takes free text; "b" has the single choice "x" and
  // no companion to hold anything else.
  f->feed(agent_request("2", "elicitation/create",
                        form("Form", R"({"a":{"type":"array","title":"A"},"b":{"type":"array","items":{"enum":["x"]}}})")));
  // The "z" in "b" refuses the whole answer, even though "a" is fine, and request 2 stays open for
  // the corrected answer below.
  Result<Effects> refused = f->driver->respond("2", true, false, {{"a", {"p", "q"}}, {"b", {"x", "z"}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Choose one of the listed options.");
  // "p" and "q" reach the agent as the single text "p, q", although the field's type is a list,
  // while "b" has listed choices and sends a real array.
  EXPECT_EQ(kinds(MUST(f->driver->respond("2", true, false, {{"a", {"p", "q"}}, {"b", {"x"}}}))),
            resolved("2", R"({"action":"accept","content":{"a":"p, q","b":["x"]}})"));
}

}  // namespace
}  // namespace engine::test

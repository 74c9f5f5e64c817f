// Muse Code's notifications: item snapshots with revisions, streamed deltas
// into text, output and reasoning summaries, tool activities, the outcome of
// turn/completed, approvals allowed or updated, questions dismissed, the end
// of the session, usage limits and retry notices.
#include <limits>

#include <gtest/gtest.h>

#include "providers/muse/muse_support.h"

namespace engine::test {
namespace {

using protocol::ActivityState;
using protocol::TurnStatus;
namespace event = protocol::event;
namespace muse = providers::muse;

// Feeds the driver the notifications of an open session and checks the events it returns, the
// items it keeps and the state of its turn. `item` builds the parameters of an item snapshot as
// JSON text; its last argument is raw JSON members without a leading comma. Most tests call
// `start()` first, which leaves turn-1 running with request ids 1 to 3 used up. Snapshots with a
// higher revision then replace a stored item and deltas extend it, while the events carry either
// an added piece or the whole text. Usage limits and retry notices are also tested directly
// through the functions that build them.
std::string item(std::string_view id, std::string_view kind, std::string_view status, int revision,
                 std::string_view more = "") {
  std::string text = R"({"item":{"itemId":")" + std::string(id) + R"(","kind":")" + std::string(kind) +
                     R"(","status":")" + std::string(status) + R"(","revision":)" + std::to_string(revision);
  if (!more.empty())
    text += "," + std::string(more);
  return text + "}}";
}

TEST(MuseNotificationsTest, SnapshotsAndDeltasStreamTheMessage) {
  MuseFixture f;
  f.start();
  // An empty text gives no event, but the item is stored, and the deltas that follow need it.
  EXPECT_TRUE(f.notify("item/started", item("m", "agentMessage", "inProgress", 1, R"("text":"")")).empty());
  // The event's id is the item's id with "muse-" in front, and `append` tells that the text is
  // only the new piece.
  EXPECT_EQ(events<event::Text>(f.notify("item/delta", R"({"itemId":"m","delta":"Hel"})")),
            (std::vector<event::Text>{{"muse-m", "Hel", true}}));
  // A delta without a `field` goes to the text, so this one and the one before extend the same
  // string.
  EXPECT_EQ(events<event::Text>(f.notify("item/delta", R"({"itemId":"m","field":"text","delta":"lo"})")),
            (std::vector<event::Text>{{"muse-m", "lo", true}}));
  EXPECT_EQ(f.driver->items().at("m").value["text"], "Hello");
  // An empty piece and an unknown field are both dropped without an error and leave the stored
  // item as it was.
  EXPECT_TRUE(f.notify("item/delta", R"({"itemId":"m","delta":""})").empty());
  EXPECT_TRUE(f.notify("item/delta", R"({"itemId":"m","field":"bogus","delta":"x"})").empty());
  // An older snapshot after a newer one, and one repeated without revision.
  EXPECT_TRUE(f.notify("item/updated", item("m", "agentMessage", "inProgress", 1, R"("text":"Old")")).empty());
  // The completed snapshot sends its whole text with `append` false, even though "Hello!" merely
  // extends the "Hello" already streamed.
  EXPECT_EQ(events<event::Text>(f.notify("item/completed", item("m", "agentMessage", "completed", 3,
                                                                R"("text":"Hello!")"))),
            (std::vector<event::Text>{{"muse-m", "Hello!", false}}));
  EXPECT_TRUE(f.notify("item/completed", item("m", "agentMessage", "completed", 4, R"("text":"Hello!")")).empty())
      << "the same text is not sent again";
  EXPECT_TRUE(f.notify("item/delta", R"({"itemId":"m","delta":"more"})").empty()) << "the item is no longer running";
  EXPECT_EQ(f.driver->items().at("m").value["text"], "Hello!");

  MuseFixture quiet;
  quiet.start();
  // Neither snapshot of this item has a revision, so the second cannot prove that it is newer and
  // its text "b" is dropped.
  quiet.notify("item/started", R"({"item":{"itemId":"n","kind":"agentMessage","text":"a"}})");
  EXPECT_TRUE(quiet.notify("item/completed", R"({"item":{"itemId":"n","kind":"agentMessage","text":"b"}})").empty())
      << "without revisions a second snapshot of an item is not newer";
}

TEST(MuseNotificationsTest, ItemsOfOtherTurnsAndSkippedKindsAreDropped) {
  MuseFixture f;
  f.start();
  f.feed(MuseFixture::result(99));  // nothing: no such call
  // An item that names a turn the driver does not follow is dropped. Items that name no turn, as
  // in the other tests, count for the running one.
  EXPECT_TRUE(f.notify("item/started", item("a", "agentMessage", "completed", 1, R"("text":"x","turnId":"other")"))
                  .empty());
  EXPECT_EQ(kinds(f.notify("item/started", item("b", "agentMessage", "completed", 1,
                                                R"("text":"x","turnId":"turn-1")"))),
            std::vector<std::string>{"text"});
  // Announcing the turn is what makes the difference: "side" is followed from here on, whereas
  // "other" above never was.
  f.notify("turn/started", R"({"turnId":"side"})");
  EXPECT_EQ(kinds(f.notify("item/started", item("c", "agentMessage", "completed", 1,
                                                R"("text":"x","turnId":"side")"))),
            std::vector<std::string>{"text"})
      << "turns Muse starts inside ours count as ours";
  // These kinds are neither shown nor stored, although they carry a text that would otherwise make
  // an event.
  for (std::string_view kind : {"compaction", "reminderChild", "userMessage"})
    EXPECT_TRUE(f.notify("item/started", item("k", kind, "completed", 1, R"("text":"x")")).empty());
  EXPECT_FALSE(f.driver->items().contains("k"));
  EXPECT_TRUE(f.notify("item/started", item("p", "plan", "completed", 1)).empty());
  EXPECT_TRUE(f.driver->items().contains("p")) << "other kinds are kept silently";

  f.notify("turn/completed", R"({"turnId":"turn-1","terminal":"completed"})");
  // The item names no turn, and with turn-1 completed there is no running turn it could belong to.
  EXPECT_TRUE(f.notify("item/started", item("d", "agentMessage", "completed", 1, R"("text":"x")")).empty());
}

TEST(MuseNotificationsTest, ReasoningSummariesGrowByIndexedDeltas) {
  MuseFixture f;
  f.start();
  f.notify("item/started", item("r", "reasoning", "inProgress", 1, R"("summary":["One"])"));
  // Index 3 is beyond the single entry, so entries 1 and 2 are filled with empty strings to make
  // room.
  Effects padded = f.notify("item/delta", R"({"itemId":"r","field":"summary.3","delta":"Four"})");
  EXPECT_EQ(json::dump(f.driver->items().at("r").value["summary"]), R"(["One","","","Four"])");
  // The shown text joins the entries that are not empty with a blank line. "One" becomes
  // "One\n\nFour", so the appended piece is "\n\nFour", and the two padding entries add no
  // separators.
  EXPECT_EQ(events<event::Reasoning>(padded), (std::vector<event::Reasoning>{{"muse-r", "\n\nFour", true}}));
  // A plus sign before the index is accepted and ignored, so this extends entry 3 as well.
  EXPECT_EQ(events<event::Reasoning>(f.notify("item/delta", R"({"itemId":"r","field":"summary.+3","delta":"!"})")),
            (std::vector<event::Reasoning>{{"muse-r", "!", true}}));
  // The text shown so far is "One\n\nFour!" and the new one is "One!\n\nFour!". The old text is
  // not a prefix of the new, so no appended piece could express the change.
  EXPECT_EQ(events<event::Reasoning>(f.notify("item/delta", R"({"itemId":"r","field":"summary.0","delta":"!"})")),
            (std::vector<event::Reasoning>{{"muse-r", "One!\n\nFour!", false}}))
      << "a change in the middle replaces the whole text";
  // Refused are an index that is too large, one without digits, a negative one, one that overflows
  // an integer and one followed by a space. The limit matters because an accepted index pads the
  // list up to it.
  for (std::string_view field : {"summary.100", "summary.a", "summary.", "summary.+", "summary.-1",
                                 "summary.99999999999999999999999", "summary.1 "}) {
    SCOPED_TRACE(field);
    EXPECT_TRUE(f.notify("item/delta", R"({"itemId":"r","field":")" + std::string(field) + R"(","delta":"x"})").empty());
  }
  // None of the refused fields has padded the list or changed its length.
  EXPECT_EQ(f.driver->items().at("r").value["summary"].size(), 4u);
  // The completed snapshot replaces the whole list, so the four entries are gone and the event
  // carries the full new text.
  Effects whole = f.notify("item/completed", item("r", "reasoning", "completed", 2, R"("summary":["Done"])"));
  EXPECT_EQ(events<event::Reasoning>(whole), (std::vector<event::Reasoning>{{"muse-r", "Done", false}}));
}

// A reply streamed in many small deltas comes out exactly, in the stored
// items and in the events: its text, a tool's output, and a reasoning
// summary that grows its first entry and then its second.
TEST(MuseNotificationsTest, ALongReplyOfManyDeltasIsAssembledExactly) {
  MuseFixture f;
  f.start();
  f.notify("item/started", item("m", "agentMessage", "inProgress", 1, R"("text":"")"));
  f.notify("item/started", item("t", "toolCall", "inProgress", 1, R"("tool":"shell","commandText":"make")"));
  f.notify("item/started", item("r", "reasoning", "inProgress", 1, R"("summary":[])"));
  // Builds the message as a JSON value and not as text, so pieces with quotes, backslashes and
  // newlines need no escaping here.
  auto delta = [&](std::string_view id, std::string_view field, const std::string& piece) {
    json::Value message = f.notice("item/delta");
    message["params"]["itemId"] = std::string(id);
    message["params"]["field"] = std::string(field);
    message["params"]["delta"] = piece;
    return f.feed(message);
  };
  // The pieces mix characters that JSON has to escape with multi-byte UTF-8 ones, since both are
  // easily damaged when strings are put together piecewise.
  const std::string_view pieces[] = {"word ", "\xC3\xA9", "\"quoted\"", "\n", "\xE6\x97\xA5", "\\", "\t"};
  constexpr int k_deltas = 2000;
  std::string text;
  std::string summary[2];
  std::string streamed_text;
  std::string streamed_output;
  std::string streamed_reasoning;
  for (int i = 0; i < k_deltas; ++i) {
    // The running number makes every piece different, so a lost, repeated or swapped delta changes
    // the result.
    std::string piece = std::string(pieces[i % std::size(pieces)]) + std::to_string(i);
    text += piece;
    for (const event::Text& e : events<event::Text>(delta("m", "text", piece))) {
      // An event with the whole text would be added on top of what is already collected, so the
      // sums below are only valid when each event is an append.
      EXPECT_TRUE(e.append);
      streamed_text += e.text;
    }
    for (const event::ActivityOutput& e : events<event::ActivityOutput>(delta("t", "output", piece)))
      streamed_output += e.text;
    // The first 1000 deltas go to entry 0 and the other 1000 to entry 1. Growth is thus always at
    // the end of the joined summary, and no event has to replace the whole text.
    const int entry = i < k_deltas / 2 ? 0 : 1;
    summary[entry] += piece;
    for (const event::Reasoning& e :
         events<event::Reasoning>(delta("r", entry == 0 ? "summary.0" : "summary.1", piece))) {
      EXPECT_TRUE(e.append);
      streamed_reasoning += e.text;
    }
  }
  EXPECT_EQ(f.driver->items().at("m").value["text"], text);
  // The delta names the field "output", but the item keeps it as `visibleOutput`.
  EXPECT_EQ(f.driver->items().at("t").value["visibleOutput"], text);
  const json::Value& stored = f.driver->items().at("r").value["summary"];
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0], summary[0]);
  EXPECT_EQ(stored[1], summary[1]);
  // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print both long strings.
  EXPECT_TRUE(streamed_text == text) << "the text events add up to the reply";
  EXPECT_TRUE(streamed_output == text) << "the output events add up to the output";
  // The blank line between the entries arrives with the first piece of the second entry, so the
  // streamed pieces contain it exactly once.
  EXPECT_TRUE(streamed_reasoning == summary[0] + "\n\n" + summary[1]) << "the reasoning events add up to the summary";

  json::Value completed = f.notice("item/completed");
  // This replaces all the parameters, including the session id that `notice` had put in, so the id
  // is set again below. Without it the message would be ignored, and the check for no events would
  // pass for the wrong reason.
  completed["params"] = parse(item("m", "agentMessage", "completed", 2));
  completed["params"]["item"]["text"] = text;
  completed["params"]["sessionId"] = f.session();
  EXPECT_TRUE(f.feed(completed).empty()) << "the whole message is what the deltas made";
}

TEST(MuseNotificationsTest, ToolItemsBecomeActivitiesWithTheirOutput) {
  MuseFixture f;
  f.start();
  Effects running = f.notify("item/started", item("t", "toolCall", "inProgress", 1,
                                                  R"("tool":"shell","commandText":"make")"));
  ASSERT_EQ(events<event::Activity>(running).size(), 1u);
  // The command text serves as the title of a shell activity.
  EXPECT_EQ(events<event::Activity>(running)[0].activity.title, "make");
  // Activities keep the item's id as it is, without the "muse-" that message and reasoning events
  // put before it.
  EXPECT_EQ(events<event::ActivityOutput>(f.notify("item/delta", R"({"itemId":"t","field":"output","delta":"ok\n"})")),
            (std::vector<event::ActivityOutput>{{"t", "ok\n"}}));
  EXPECT_EQ(f.driver->items().at("t").value["visibleOutput"], "ok\n");
  EXPECT_TRUE(f.notify("item/updated", item("t", "toolCall", "inProgress", 2, R"("tool":"shell","commandText":"make")"))
                  .empty())
      << "an unchanged activity is not sent again";
  // Muse calls the item completed, but the exit code of 2 makes the activity a failed one.
  Effects done = f.notify("item/completed", item("t", "toolCall", "completed", 3,
                                                 R"("tool":"shell","commandText":"make","exitCode":2)"));
  EXPECT_EQ(events<event::Activity>(done)[0].activity.state, ActivityState::Failed);

  // The item exists and is running, so the delta below is dropped only because a message has no
  // activity to which output could belong.
  f.notify("item/started", item("m", "agentMessage", "inProgress", 1));
  EXPECT_TRUE(f.notify("item/delta", R"({"itemId":"m","field":"visibleOutput","delta":"x"})").empty())
      << "output of an item without an activity";

  // These tools stay silent while they run and when they succeed; only a failure makes them
  // visible as an activity. The tool's name also serves as the item id, so each round has an item
  // of its own.
  for (std::string_view tool : {"request_user_input", "workflow", "subagent_spawn"}) {
    SCOPED_TRACE(tool);
    std::string name = R"("tool":")" + std::string(tool) + "\"";
    EXPECT_TRUE(f.notify("item/started", item(tool, "toolCall", "inProgress", 1, name)).empty());
    EXPECT_TRUE(f.notify("item/updated", item(tool, "toolCall", "completed", 2, name)).empty());
    EXPECT_EQ(events<event::Activity>(f.notify("item/completed", item(tool, "toolCall", "failed", 3, name)))[0]
                  .activity.state,
              ActivityState::Failed);
  }
  // Any event for a tool outside that group comes at once, even when its first snapshot is already
  // completed.
  EXPECT_EQ(kinds(f.notify("item/started", item("g", "toolCall", "completed", 1, R"("tool":"grep")"))),
            std::vector<std::string>{"activity"});
}

// One way a turn can end. `params` is spliced into the notification after the turn id, and
// `stopping` says whether the user had stopped the turn before.
struct EndCase {
  std::string_view params;
  bool stopping;
  TurnStatus status;
  // Empty when the turn must end without an error text, which is not the same as an empty text.
  std::optional<std::string> error;
  bool limited;
};

TEST(MuseNotificationsTest, TheTurnsOutcomeFollowsItsTerminal) {
  // A completed turn stays completed even after a stop and drops any error text. Any other end
  // after a stop is an interruption without a text. Otherwise the text is the error's message,
  // then the reason, then a default, with empty strings treated as missing. A missing or
  // unfamiliar terminal, such as "timedOut", counts as failed.
  const EndCase cases[] = {
      {R"("terminal":"completed","error":{"message":"ignored"})", false, TurnStatus::Completed, std::nullopt, false},
      {R"("terminal":"completed")", true, TurnStatus::Completed, std::nullopt, false},
      {R"("terminal":"failed","error":{"message":"x"})", true, TurnStatus::Interrupted, std::nullopt, false},
      {R"("terminal":"cancelled")", false, TurnStatus::Interrupted, "Muse cancelled this turn.", false},
      {R"("terminal":"cancelled","reason":"by user")", false, TurnStatus::Interrupted, "by user", false},
      {R"("terminal":"failed")", false, TurnStatus::Failed, "Muse's turn failed.", false},
      {R"("terminal":"failed","error":{"message":""},"reason":"")", false, TurnStatus::Failed, "Muse's turn failed.",
       false},
      {R"("error":{"message":"crashed"},"reason":"other")", false, TurnStatus::Failed, "crashed", false},
      {R"("terminal":"timedOut","reason":"slow")", false, TurnStatus::Failed, "slow", false},
      {R"("terminal":"failed","error":{"message":"HTTP 429: quota exceeded"})", false, TurnStatus::Failed,
       "HTTP 429: quota exceeded", true},
      {R"("terminal":"failed","error":{"message":"x","data":{"kind":"quotaExceeded"}})", false, TurnStatus::Failed,
       "x", true},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.params);
    MuseFixture f;
    f.start();
    // The stop has to come before the notification, because the same terminal is judged
    // differently once the user has asked to stop.
    if (c.stopping)
      f.driver->stop();
    Effects ended = f.notify("turn/completed", R"({"turnId":"turn-1",)" + std::string(c.params) + "}");
    // The limit is reported before the end of the turn, so a receiver knows the cause when `done`
    // arrives.
    EXPECT_EQ(kinds(ended), c.limited ? (std::vector<std::string>{"limited", "done"}) : std::vector<std::string>{"done"});
    EXPECT_EQ(events<event::Done>(ended), (std::vector<event::Done>{{c.status, c.error}}));
    EXPECT_FALSE(f.driver->busy());
  }
}

TEST(MuseNotificationsTest, TurnsOfMuseAreFollowedUntilTheyEnd) {
  MuseFixture f;
  f.start();
  // This names the turn that the answer to `turn/start` already announced, so it must not be noted
  // a second time as a queued one.
  EXPECT_TRUE(f.notify("turn/started", R"({"turnId":"turn-1"})").empty());
  EXPECT_TRUE(f.driver->queued().empty());
  f.notify("turn/started", R"({"turnId":"q"})");
  // The failure of a turn that is not ours gives no `done` and no error; it only removes that turn
  // from the queue.
  EXPECT_TRUE(f.notify("turn/completed", R"({"turnId":"q","terminal":"failed"})").empty());
  EXPECT_TRUE(f.driver->queued().empty());
  EXPECT_TRUE(f.driver->busy()) << "the queued turn ended, ours goes on";
}

TEST(MuseNotificationsTest, QuestionsOutsideARunningTurnAreDismissedUnseen) {
  MuseFixture idle;
  // The three fixtures differ in why the question cannot be shown: here the turn has already
  // ended, in `empty` a turn runs but the list of questions is empty, and in `stopping` the user
  // has stopped the turn.
  idle.open();
  idle.feed(MuseFixture::result(3, R"({"turnId":"turn-1"})"));
  idle.notify("turn/completed", R"({"turnId":"turn-1","terminal":"completed"})");
  // Holds a pointer because a fixture owns its driver through a unique_ptr and cannot be copied.
  // The fixtures live in the test body and outlast the loop.
  struct Case {
    MuseFixture* f;
    std::string params;
  };
  MuseFixture empty;
  empty.start();
  MuseFixture stopping;
  stopping.start();
  stopping.driver->stop();
  for (const Case& c : {Case{&idle, R"({"userInputId":"u","questions":[{"id":"q"}]})"},
                        Case{&empty, R"({"userInputId":"u","questions":[]})"},
                        Case{&stopping, R"({"userInputId":"u","questions":[{"id":"q"}]})"}}) {
    SCOPED_TRACE(c.params);
    Effects dismissed = c.f->notify("userInput/requested", c.params);
    ASSERT_EQ(kinds(dismissed).size(), 1u);
    std::string shaped = shape(writes(dismissed)[0], c.f->session());
    // Muse waits for an answer, so an unseen question is cancelled and not merely dropped. Only
    // the start of the reason is compared.
    EXPECT_NE(shaped.find(R"("method":"userInput/cancel","params":{"userInputId":"u","reason":"The user dismissed)"),
              std::string::npos)
        << shaped;
    EXPECT_TRUE(c.f->driver->pending().empty());
  }
  // Without an id there is nothing a cancel could refer to, so even the dismissal is left out.
  EXPECT_TRUE(empty.notify("userInput/requested", R"({"userInputId":"","questions":[{"id":"q"}]})").empty());
}

TEST(MuseNotificationsTest, ApprovalsOfSubagentsAreAllowedAutomaticallyWithFullAccess) {
  protocol::SessionOptions full;
  full.permission = protocol::Permission::FullAccess;
  // One approving and one denying choice, shared by the requests below, so that it shows which of
  // the two the driver picks by itself.
  const std::string_view choices =
      R"("availableChoices":[{"choiceId":"ok","decision":"approved","scope":"once"},)"
      R"({"choiceId":"no","decision":"denied","scope":"once"}])";
  MuseFixture f(full);
  f.start();
  Effects shown = f.notify("approval/requested", R"({"approvalId":"a",)" + std::string(choices) +
                                                      R"(,"subject":{"kind":"shell","command":"ls"}})");
  EXPECT_EQ(kinds(shown), std::vector<std::string>{"request"}) << "the main agent asks the user";
  // Only the presence of `subagentOrigin` marks the request as a subagent's; here it is an empty
  // object.
  Effects automatic =
      f.notify("approval/requested", R"({"approvalId":"b",)" + std::string(choices) +
                                         R"(,"subject":{"kind":"shell","command":"ls"},"subagentOrigin":{}})");
  ASSERT_EQ(kinds(automatic).size(), 2u);
  EXPECT_EQ(writes(automatic)[0]["params"]["choiceId"], "ok");
  EXPECT_EQ(kinds(automatic)[1], "status:Allowed automatically (Full access): ls");
  // The approval stays in the pending list but is closed to the user while Muse's verdict on the
  // automatic answer is awaited.
  EXPECT_FALSE(f.driver->pending().at("b").open);
  // Refused, it is shown to the user after all.
  EXPECT_EQ(kinds(f.feed(MuseFixture::error(4, R"({"message":"no"})"))),
            (std::vector<std::string>{"status:Muse did not accept the answer: no", "request"}));
  EXPECT_TRUE(f.notify("approval/requested", R"({"approvalId":"a"})").empty()) << "already pending";

  // With standard permission the same kind of subagent request is shown to the user and nothing is
  // answered automatically.
  MuseFixture standard;
  standard.start();
  EXPECT_EQ(kinds(standard.notify("approval/requested", R"({"approvalId":"b",)" + std::string(choices) +
                                                             R"(,"subagentOrigin":{}})")),
            std::vector<std::string>{"request"});
}

TEST(MuseNotificationsTest, ApprovalsOutsideARunningTurnAreDeclinedUnseen) {
  MuseFixture f;
  f.open();
  f.feed(MuseFixture::result(3, R"({"turnId":"turn-1"})"));
  // The turn has been accepted but not yet completed, so Muse can still ask for approvals while it
  // winds down.
  f.driver->stop();
  Effects declined = f.notify("approval/requested", R"({"approvalId":"a","availableChoices":[)"
                                                    R"({"choiceId":"no","decision":"denied","scope":"once"}]})");
  // The driver answers with the choice whose decision is "denied", since a request without any
  // answer would keep Muse waiting.
  EXPECT_EQ(muse_methods(declined), std::vector<std::string>{"approval/decide"});
  EXPECT_EQ(writes(declined)[0]["params"]["choiceId"], "no");
  // Declined, the approval is still kept, closed to the user, until Muse reports it as resolved.
  // Only then does the entry go away.
  EXPECT_FALSE(f.driver->pending().at("a").open);
  EXPECT_TRUE(f.notify("approval/resolved", R"({"approvalId":"a"})").empty());
  EXPECT_TRUE(f.driver->pending().empty());
}

TEST(MuseNotificationsTest, AnUpdatedRequirementShowsTheApprovalAgain) {
  MuseFixture f;
  f.start();
  f.notify("approval/requested", R"({"approvalId":"a","currentRequirementId":"r1","subject":{"kind":"shell",)"
                                 R"("command":"one"},"availableChoices":[{"choiceId":"x","decision":"approved",)"
                                 R"("scope":"once"}]})");
  // The requirement is still r1, so the request on the user's screen stays, yet the new command
  // and the new choice replace the stored ones without an event.
  Effects same = f.notify("approval/updated", R"({"approvalId":"a","currentRequirementId":"r1","subject":)"
                                              R"({"kind":"shell","command":"two"},"availableChoices":[)"
                                              R"({"choiceId":"y","decision":"approved","scope":"once"}]})");
  EXPECT_TRUE(same.empty());
  EXPECT_EQ(f.driver->pending().at("a").kind.value["subject"]["command"], "two");
  // A new requirement withdraws the old request and shows a new one. The null subject and the
  // missing choices do not erase what is stored, so the summary is still "two".
  Effects changed = f.notify("approval/updated", R"({"approvalId":"a","currentRequirementId":"r2","subject":null})");
  EXPECT_EQ(kinds(changed), (std::vector<std::string>{"request_resolved", "request"}));
  EXPECT_EQ(events<event::Request>(changed)[0].request.summary, "two");
  // The answer combines both updates: choice "y" came with the silent one and requirement "r2"
  // with the last. Sending "x" or "r1" would answer a state that Muse has already left.
  Effects answered = MUST(f.driver->respond("a", true, false, {}));
  EXPECT_EQ(writes(answered)[0]["params"]["choiceId"], "y");
  EXPECT_EQ(writes(answered)[0]["params"]["requirementId"], "r2");
  // An update for an approval that is not pending is ignored and does not create one.
  EXPECT_TRUE(f.notify("approval/updated", R"({"approvalId":"zz","currentRequirementId":"r3"})").empty());
}

TEST(MuseNotificationsTest, TheSessionsEndIsJudgedByTheTurn) {
  {
    MuseFixture idle;
    idle.start();
    idle.notify("turn/completed", R"({"turnId":"turn-1","terminal":"completed"})");
    // With no turn running nothing is lost for the user, so the driver closes quietly and a gap is
    // not an error.
    EXPECT_TRUE(idle.notify("view/gap").empty());
    EXPECT_FALSE(idle.driver->is_open());
  }
  {
    MuseFixture running;
    running.start();
    EXPECT_EQ(running.fail(running.notice("session/closed", R"({"reason":"shutdown"})")),
              "Muse closed this session (shutdown). Send again to open it again.");
    // A missing reason leaves the parentheses empty; the rest of the text stays the same.
    EXPECT_EQ(running.fail(running.notice("session/closed")), "Muse closed this session (). Send again to open it again.");
    EXPECT_EQ(running.fail(running.notice("view/gap")),
              "Muse lost part of this conversation's updates. Send again to resume it.");
    EXPECT_TRUE(running.driver->is_open()) << "what follows is the session's decision";
    running.driver->stop();
    // After a stop the closing counts as the end the user asked for, so the turn finishes with
    // `done` where it gave an error just before.
    EXPECT_EQ(kinds(running.notify("session/closed")), std::vector<std::string>{"done"});
  }
  {
    protocol::SessionOptions options;
    options.model = "muse-beta";
    MuseFixture switching(options);
    // The chat wants muse-beta but the session opens with muse-alpha, so the first turn still
    // waits for the model switch. A gap at this point is an error even though the user has pressed
    // stop.
    switching.open("hi", "muse-alpha");
    switching.driver->stop();
    EXPECT_EQ(switching.fail(switching.notice("view/gap")),
              "Muse lost part of this conversation's updates. Send again to resume it.");
  }
}

TEST(MuseNotificationsTest, UsageIsReportedWhetherOrNotATurnRuns) {
  MuseFixture f;
  // Leaves `turn/start` unanswered, so the usage below arrives before Muse has accepted the turn.
  f.open();
  EXPECT_EQ(events<event::Usage>(f.notify("session/tokenUsage", R"({"cumulative":{"promptTokens":5}})")).size(), 1u);
  EXPECT_EQ(events<event::Usage>(f.notify("session/contextUsage", R"({"usedTokens":5,"windowTokens":9})")).size(), 1u);
  // `cumulative` has to be an object; a bare number gives no event and no error.
  EXPECT_TRUE(f.notify("session/tokenUsage", R"({"cumulative":3})").empty());
  EXPECT_TRUE(f.notify("turn/retryScheduled", R"({"retryDelayMs":5000})").size() == 1);
  f.driver->stop();
  // Closing the session after a stop ends the turn. Retry notices are tied to a running turn and
  // stop here, whereas usage is still reported afterwards.
  f.notify("session/closed");
  EXPECT_TRUE(f.notify("turn/retryScheduled", R"({"retryDelayMs":5000})").empty()) << "no turn runs";
  EXPECT_EQ(events<event::Usage>(f.notify("session/contextUsage", R"({"usedTokens":6})")).size(), 1u);
}

// `usage` is the kept plan snapshot, `error` the error of the failed turn and `text` its message.
// `resets_at` is in seconds and empty when no usable reset time is known.
struct LimitCase {
  std::string_view usage, error, text;
  bool limit;
  std::optional<std::uint64_t> resets_at;
};

TEST(MuseNotificationsTest, UsageLimitsAreRecognisedWithTheirLatestReset) {
  const std::uint64_t hour = 3600;
  // A limit is recognised by a `quota` object, the integer code -32050, the kind "quotaExceeded"
  // or the message. The message needs both a 429 that stands alone and a mention of a quota or
  // usage limit in any letter case. So "4290", "e429", a 429 glued to a multi-byte letter, and
  // either half alone do not count, nor does the code written as -32050.0.
  const LimitCase cases[] = {
      {"null", R"({"quota":{}})", "x", true, std::nullopt},
      {"null", "null", "HTTP 429: Quota exceeded", true, std::nullopt},
      {"null", "null", "Error 429 — USAGE LIMIT reached", true, std::nullopt},
      {"null", "null", "429 Too Many Requests", false, std::nullopt},
      {"null", "null", "quota exceeded", false, std::nullopt},
      {"null", "null", "HTTP 4290 quota", false, std::nullopt},
      {"null", "null", "code e429 quota", false, std::nullopt},
      {"null", "null", "\xE2\x84\xAA" "429 quota", false, std::nullopt},
      {"null", R"({"code":-32050,"message":"nothing about it"})", "nothing about it", true, std::nullopt},
      {"null", R"({"code":-32050.0})", "x", false, std::nullopt},
      {"null", R"({"data":{"kind":"quotaExceeded"}})", "x", true, std::nullopt},
      {R"({"window":{"usedPercent":100,"resetsAtMs":1767229200000},"weekly":{"usedPercent":99,"resetsAtMs":1767657600000}})",
       R"({"code":-32050})", "x", true, k_now + hour},
      {R"({"window":{"usedPercent":100,"resetsAtMs":1767229200000},"weekly":{"usedPercent":100.5,"resetsAtMs":1767657600000}})",
       R"({"code":-32050})", "x", true, k_now + 5 * 24 * hour},
      {R"({"window":{"usedPercent":100,"resetsAtMs":1767222000000}})", R"({"quota":{"resetsAtMs":1767232800999.9}})",
       "x", true, k_now + 2 * hour},
      {R"({"window":{"usedPercent":100,"resetsAtMs":1767222000000}})", R"({"code":-32050})", "x", true, std::nullopt},
      {"null", R"({"quota":{"resetsAtMs":-5}})", "x", true, std::nullopt},
      {"null", R"({"quota":{"resetsAtMs":1e300}})", "x", true, std::numeric_limits<std::uint64_t>::max()},
      {"null", R"({"quota":{"resetsAtMs":"1767229200000"}})", "x", true, std::nullopt},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(std::string(c.error) + " " + std::string(c.text) + " " + std::string(c.usage));
    // The clock is an argument because reset times that have passed are dropped: 1767222000 lies
    // an hour before `k_now`, so that row has no reset time unless the error's quota names a later
    // one.
    Effects limited = muse::limited(parse(c.usage), parse(c.error), c.text, k_now);
    if (!c.limit) {
      EXPECT_TRUE(limited.empty());
      continue;
    }
    // Only windows used up to 100 percent or more count, and the latest reset wins: at 99 percent
    // the weekly time is ignored and the result is one hour, at 100.5 it is five days.
    // Milliseconds are cut to whole seconds, so 1767232800999.9 gives 1767232800. Negative times
    // and strings are ignored, and 1e300 is held at the largest 64-bit value instead of
    // overflowing.
    EXPECT_EQ(events<event::Limited>(limited), std::vector<event::Limited>{{c.resets_at}});
  }
}

TEST(MuseNotificationsTest, RetryNoticesSayWhenAndWhy) {
  const std::string reason300(300, 'r');
  // The reason replaces the generic text and is cut to 200 characters; an empty one counts as
  // missing. A delay under a second is left out, 2500 ms is shown as 3s, and 1e300 is held at the
  // largest 64-bit value. The attempt appears only when both of its numbers are integers, and a
  // negative HTTP status or a delay given as a string is ignored.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"retryDelayMs":12000,"nextAttempt":2,"maxAttempts":5,"httpStatus":529})",
       "Muse is retrying in 12s (attempt 2 of 5): Model request failed (HTTP 529)"},
      {R"({"errorKind":"overloaded"})", "Muse is retrying: Model request failed (overloaded)"},
      {R"({"reason":")" + reason300 + R"(","httpStatus":500,"errorKind":"x"})",
       "Muse is retrying: " + std::string(200, 'r')},
      {R"({"reason":"","httpStatus":500})", "Muse is retrying: Model request failed (HTTP 500)"},
      {R"({"retryDelayMs":999})", "Muse is retrying: Model request failed"},
      {R"({"retryDelayMs":1000})", "Muse is retrying in 1s: Model request failed"},
      {R"({"retryDelayMs":2500})", "Muse is retrying in 3s: Model request failed"},
      {R"({"retryDelayMs":1e300})", "Muse is retrying in 18446744073709551615s: Model request failed"},
      {R"({"retryDelayMs":"5000","nextAttempt":2,"httpStatus":-1})", "Muse is retrying: Model request failed"},
      {R"({"nextAttempt":2,"maxAttempts":3.0})", "Muse is retrying: Model request failed"},
  };
  for (const auto& [params, notice] : cases) {
    SCOPED_TRACE(params);
    EXPECT_EQ(muse::retry_notice(parse(params)), notice);
  }
  std::string long_reason;
  // Each of the 201 characters takes two bytes in UTF-8, 402 in all. Cutting to 200 characters
  // leaves 400 bytes, while a cut at 200 bytes would leave only 100 characters.
  for (int i = 0; i < 201; ++i)
    long_reason += "ü";
  json::Value params = json::Value::object();
  params["reason"] = long_reason;
  EXPECT_EQ(muse::retry_notice(params), "Muse is retrying: " + long_reason.substr(0, 400))
      << "the cut counts characters, not bytes";

  MuseFixture f;
  f.start();
  // Goes through the driver to show that this method name leads to a retry event as well, like
  // `turn/retryScheduled` in the usage test, with the text built above.
  Effects notice = f.notify("turn/modelRetryScheduled", R"({"httpStatus":503})");
  EXPECT_EQ(kinds(notice), std::vector<std::string>{"retry:Muse is retrying: Model request failed (HTTP 503)"});
}

}  // namespace
}  // namespace engine::test

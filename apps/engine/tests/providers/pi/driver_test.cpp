// The Pi driver's start-up, turns, settings and wrap-up, driven through its
// public operations with Pi's lines as JSON.
#include <gtest/gtest.h>

#include "providers/pi/pi_fixture.h"

namespace engine::test {
namespace {

using protocol::SessionOptions;

// The same model and thinking level that Pi reports in the state below, so the driver has nothing
// to bring in line and writes the prompt as its third command. Options that differ put set_model,
// get_available_models or set_thinking_level before the prompt, which also moves the later tvr
// numbers.
SessionOptions matching() {
  SessionOptions options;
  options.model = "p/m";
  options.effort = "off";
  return options;
}

TEST(PiStartup, FramesCommandsAndChecksSessionThenGuard) {
  Pi pi(std::nullopt, 42, matching());
  // The prompt is handed over here but held back: get_state is the first command written. Ids
  // count the commands of one driver from tvr-1, so an exact id in an assertion also checks how
  // many commands came before it.
  Effects first = pi.initialize(prompt("hi"));
  ASSERT_EQ(json::dump(writes(first).at(0)), R"({"type":"get_state","id":"tvr-1"})");

  // Provider and id are joined with a slash, so "p" and "m" are compared with the option "p/m" and
  // reported under that name in the session event.
  json::Value state = parse(R"({"model":{"provider":"p","id":"m"},"thinkingLevel":"off"})");
  state["sessionFile"] = std::string(k_session);
  Effects checked = read(pi, ok("tvr-1", state));
  ASSERT_EQ(pi_kinds(checked), (std::vector<std::string>{"event:session", "write:get_commands"})) << describe(checked);
  json::Value session = events(checked).at(0);
  // The session file doubles as the id of the session; the pid is the 42 given to the constructor.
  EXPECT_EQ(session["id"], std::string(k_session));
  EXPECT_EQ(session["model"], "p/m");
  EXPECT_EQ(session["pid"], 42);
  EXPECT_EQ(writes(checked).at(0)["id"], "tvr-2");

  // An answered id is never answered twice.
  EXPECT_TRUE(read(pi, ok("tvr-1", state)).empty());

  // The guard stands second in the list, so the search must go past the first command. The held
  // prompt is released by this answer, as the third command.
  Effects ready = read(pi, ok("tvr-2", parse(R"({"commands":[{"name":"x"},{"name":"tavrolith-guard"}]})")));
  ASSERT_EQ(pi_kinds(ready), (std::vector<std::string>{"event:status", "write:prompt"})) << describe(ready);
  EXPECT_EQ(events(ready).at(0)["text"], "Working");
  EXPECT_EQ(json::dump(writes(ready).at(0)), R"({"type":"prompt","message":"hi","id":"tvr-3"})");
}

TEST(PiStartup, RefusesWhatItCannotTrust) {
  struct Case {
    std::optional<std::string> resume;
    // A whole response line with its own id and success, because some cases break exactly those.
    // commands_data holds only the data part, which ok() wraps into a successful response.
    std::string state_response;
    std::string commands_data;  // empty: the error comes from get_state
    std::string error;
    std::string why;
  };
  // The cases follow the order of the start-up checks: the answer to get_state, its session file,
  // the match with the resumed path, then the guard among the commands. The two guard cases send a
  // sound state first, or they would fail before the check they are meant for.
  const Case cases[] = {
      {std::nullopt, R"({"type":"response","id":"tvr-1","success":"true","data":{"sessionFile":"/s"}})", "",
       "Pi did not report its session: Pi rejected the request", "success must be the JSON true"},
      {std::nullopt, R"({"type":"response","id":"tvr-1","success":false,"error":"boom"})", "",
       "Pi did not report its session: boom", "Pi's error is passed on"},
      {std::nullopt, R"({"type":"response","id":"tvr-1","success":true,"data":{"sessionFile":""}})", "",
       "Pi did not report a session file.", "empty session file"},
      {std::nullopt, R"({"type":"response","id":"tvr-1","success":true,"data":{"sessionFile":7}})", "",
       "Pi did not report a session file.", "a session file of another type counts as absent"},
      {"/Home/s.jsonl", R"({"type":"response","id":"tvr-1","success":true,"data":{"sessionFile":"/home/s.jsonl"}})",
       "", "Pi could not resume this conversation's native session: it no longer exists.",
       "letter case is not normalised"},
      {std::nullopt, R"({"type":"response","id":"tvr-1","success":true,"data":{"sessionFile":"/s"}})",
       R"({"commands":[{"name":"tavrolith-guard-old"},{"name":"Tavrolith-guard"}]})",
       "Tavrolith's approval guard did not load in Pi, so Pi could run tools without asking. The message was not "
       "sent. Update Pi, then send again.",
       "only the exact command name proves the guard"},
      {std::nullopt, R"({"type":"response","id":"tvr-1","success":true,"data":{"sessionFile":"/s"}})",
       R"({"commands":"tavrolith-guard"})",
       "Tavrolith's approval guard did not load in Pi, so Pi could run tools without asking. The message was not "
       "sent. Update Pi, then send again.",
       "commands that are not an array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case needs a fresh driver, since the state responses name tvr-1, the id of a driver's
    // first command.
    Pi pi(c.resume, 1, matching());
    (void)pi.initialize(prompt("hi"));
    if (c.commands_data.empty()) {
      EXPECT_EQ(read_error(pi, parse(c.state_response)), c.error);
      continue;
    }
    Effects checked = read(pi, parse(c.state_response));
    // The id is that of the get_commands just written; a response under another id would not reach
    // the guard check.
    EXPECT_EQ(read_error(pi, ok(last_id(checked), parse(c.commands_data))), c.error);
  }

  // A refused get_commands stands outside the table because the loop wraps commands_data in a
  // successful response. Its message differs from that of a missing guard: here the check could
  // not be made at all.
  Pi failed(std::nullopt, 1, matching());
  (void)failed.initialize(prompt("hi"));
  Effects checked = read(failed, ok("tvr-1", parse(R"({"sessionFile":"/s"})")));
  EXPECT_EQ(read_error(failed, refused(last_id(checked), "no")),
            "Pi did not list its commands, so Tavrolith could not check its approval guard: no");
}

TEST(PiStartup, ResumesAPathWrittenWithBackslashes) {
  Pi pi(std::string("C:\\Users\\u\\s.jsonl"), 1, matching());
  (void)pi.initialize(prompt("hi"));
  Effects checked = read(pi, ok("tvr-1", parse(R"({"sessionFile":"C:/Users/u/s.jsonl"})")));
  EXPECT_EQ(pi_kinds(checked), (std::vector<std::string>{"event:session", "write:get_commands"}));
}

TEST(PiStartup, StopDuringTheGuardCheckNeverSendsThePrompt) {
  Pi pi(std::nullopt, 1, matching());
  (void)pi.initialize(prompt("hi"));
  Effects checked = read(pi, ok("tvr-1", parse(R"({"sessionFile":"/s"})")));
  // No prompt has reached Pi yet, so there is nothing to abort and stop() writes nothing. The
  // driver only remembers the stop until the command it waits for is answered.
  EXPECT_TRUE(pi.stop().empty());
  Effects ready = read(pi, ok(last_id(checked), parse(R"({"commands":[{"name":"tavrolith-guard"}]})")));
  // The guard is present, so without the stop this answer would give the status and the prompt.
  // The turn ends with a single done event instead.
  ASSERT_EQ(pi_kinds(ready), (std::vector<std::string>{"event:done"}));
  EXPECT_EQ(events(ready).at(0)["status"], "interrupted");
}

TEST(PiTurn, RunsFromPromptToDoneWithTurnIdAndUsage) {
  Pi pi(std::nullopt, 1, matching());
  // start() takes the driver through start-up until the guard check is answered. Its prompt_id is
  // the id of the last command written, which is the prompt only if no setting has to change
  // first.
  Started started = start(pi);
  // The answer only says that Pi accepted the prompt. The turn stays open until Pi reports that
  // the agent has settled.
  EXPECT_TRUE(read(pi, ok(started.prompt_id)).empty());
  EXPECT_TRUE(read(pi, parse(R"({"type":"message_start","message":{"role":"user"}})")).empty());
  EXPECT_TRUE(read(pi, parse(R"({"type":"message_start","message":{"role":"assistant"}})")).empty());
  Effects delta = read(pi, parse(R"({"type":"message_update","assistantMessageEvent":{"type":"text_delta","contentIndex":0,"delta":"He"}})"));
  // The block id reads as prompt 1, message 1, contentIndex 0. Each delta holds only new text,
  // hence append true.
  EXPECT_EQ(json::dump(events(delta).at(0)), R"({"type":"text","id":"pi-1-1-0","text":"He","append":true})");
  // An end event carries the whole content of its block, so append is false and the text replaces
  // what was streamed. contentIndex 2 becomes the last part of the id.
  Effects end = read(pi, parse(R"({"type":"message_update","assistantMessageEvent":{"type":"thinking_end","contentIndex":2,"content":"t"}})"));
  EXPECT_EQ(json::dump(events(end).at(0)), R"({"type":"reasoning","id":"pi-1-1-2","text":"t","append":false})");
  // The arguments of a tool call are not shown while they are streamed; tools are reported through
  // the tool_execution events.
  EXPECT_TRUE(read(pi, parse(R"({"type":"message_update","assistantMessageEvent":{"type":"toolcall_delta","delta":"x"}})")).empty());

  // Settling starts the wrap-up, one command at a time: get_entries for the turn's id, then
  // get_session_stats for its usage, then done. The id is tvr-4, as start-up and the prompt used
  // three.
  Effects settled = read(pi, parse(R"({"type":"agent_settled"})"));
  ASSERT_EQ(json::dump(writes(settled).at(0)), R"({"type":"get_entries","id":"tvr-4"})");
  Effects entries = read(pi, ok("tvr-4", parse(R"({"entries":[],"leafId":"L1"})")));
  ASSERT_EQ(pi_kinds(entries), (std::vector<std::string>{"event:turn_id", "write:get_session_stats"}));
  // The turn id is the session file, a colon and the leaf of the entries, here "L1". The same leaf
  // is kept as the starting point for the next turn's get_entries.
  EXPECT_EQ(events(entries).at(0)["id"], std::string(k_session) + ":L1");
  Effects stats = read(pi, ok(last_id(entries), parse(R"({"tokens":{"input":1,"output":2,"total":3}})")));
  // Only the two ends of the list are fixed, usage first and done last, so other effects may stand
  // between them.
  std::vector<std::string> order = pi_kinds(stats);
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), "event:usage");
  EXPECT_EQ(order.back(), "event:done");
  EXPECT_EQ(events(stats).back()["status"], "completed");

  // Late events of the finished turn give nothing.
  EXPECT_TRUE(read(pi, parse(R"({"type":"message_update","assistantMessageEvent":{"type":"text_delta","delta":"x"}})")).empty());

  // The second turn reads only the entries since the first turn's leaf, and
  // its blocks carry the second prompt's number.
  Result<Effects> second = pi.begin(prompt("again"));
  // begin() works now because the done event closed the first turn. Start-up is not repeated: its
  // effects end with the new prompt.
  ASSERT_TRUE(second);
  EXPECT_TRUE(read(pi, ok(last_id(*second))).empty());
  (void)read(pi, parse(R"({"type":"message_start","message":{"role":"user"}})"));
  (void)read(pi, parse(R"({"type":"message_start","message":{"role":"assistant"}})"));
  Effects block = read(pi, parse(R"({"type":"message_update","assistantMessageEvent":{"type":"text_delta","contentIndex":1,"delta":"x"}})"));
  // Prompt 2, message 1, contentIndex 1: the message number starts again with each prompt, and the
  // prompt number keeps the ids of two turns apart.
  EXPECT_EQ(events(block).at(0)["id"], "pi-2-1-1");
  Effects wrap = read(pi, parse(R"({"type":"agent_settled"})"));
  EXPECT_EQ(writes(wrap).at(0)["since"], "L1");
}

// Each refusal comes back as an error in the Result, with no effects to carry out.
TEST(PiTurn, RefusesWhatCannotRunNow) {
  Pi pi(std::nullopt, 1, matching());
  attachments::Prompt skilled = prompt("x");
  // A default attachment is enough, since the refusal depends on there being a skill and not on
  // what it holds.
  skilled.skills.push_back(protocol::Attachment{});
  // Before initialize() the driver already counts as busy, so a turn cannot slip in ahead of
  // start-up.
  EXPECT_EQ(pi.begin(prompt("x")).error().message, "This conversation already has an active request.");
  Started started = start(pi);
  // The turn is active here too, yet the skill error is the one returned: the prompt's content is
  // checked before the state of the driver. The next line shows the other error for a prompt
  // without skills.
  EXPECT_EQ(pi.begin(skilled).error().message,
            "Codex skill attachments cannot be used with Pi. Remove them and send again.");
  EXPECT_EQ(pi.begin(prompt("x")).error().message, "This conversation already has an active request.");
  EXPECT_EQ(pi.steer(3, skilled).error().message,
            "Codex skill attachments cannot be used with Pi. Remove them and send again.");
  EXPECT_EQ(pi.approval_rule("r", 0).error().message, "Pi has no saved permission rules.");
}

TEST(PiTurn, SteeringBeforeThePromptIsWrittenIsRefused) {
  SessionOptions options = matching();
  // A model other than the reported p/m makes the driver write set_model first. That opens the gap
  // this test needs, in which a turn is active but its prompt is not yet with Pi.
  options.model = "q/other";
  Pi pi(std::nullopt, 1, options);
  Started started = start(pi);
  ASSERT_EQ(writes(started.effects).at(0)["type"], "set_model");
  EXPECT_EQ(pi.steer(1, prompt("x")).error().message, "Pi has finished this turn. The message is still queued.");
}

// A steer is settled in one of two ways: Pi reads it during the turn, or the turn ends first and
// its message goes back as still queued. This is the second way, with two steers waiting.
TEST(PiTurn, UnreadSteersFailThroughClearQueueBeforeEntries) {
  Pi pi(std::nullopt, 1, matching());
  Started started = start(pi);
  (void)read(pi, ok(started.prompt_id));
  // The 7 is the caller's request number and comes back in steer_result. Pi sees only the tvr id,
  // here tvr-4 after the three commands of start().
  Result<Effects> seven = pi.steer(7, prompt("a"));
  ASSERT_TRUE(seven);
  EXPECT_EQ(json::dump(writes(*seven).at(0)), R"({"type":"steer","message":"a","id":"tvr-4"})");
  Result<Effects> nine = pi.steer(9, prompt("b"));
  ASSERT_TRUE(nine);
  // A successful answer means that Pi took the message into its queue, not that the model read it,
  // so no result is reported yet.
  EXPECT_TRUE(read(pi, ok(last_id(*seven))).empty());
  EXPECT_TRUE(read(pi, ok(last_id(*nine))).empty());
  Effects settled = read(pi, parse(R"({"type":"agent_settled"})"));
  // With steers still unread, the queue is cleared before anything else. Otherwise Pi could still
  // run a message which the user is told was not read.
  ASSERT_EQ(pi_kinds(settled), (std::vector<std::string>{"write:clear_queue"}));
  Effects cleared = read(pi, ok(last_id(settled)));
  ASSERT_EQ(pi_kinds(cleared),
            (std::vector<std::string>{"event:steer_result", "event:steer_result", "write:get_entries"}));
  // The results come in the order of the steers, both before get_entries, so each request has its
  // answer before the turn can end.
  EXPECT_EQ(events(cleared).at(0)["request"], 7);
  EXPECT_EQ(events(cleared).at(1)["request"], 9);
  EXPECT_EQ(events(cleared).at(1)["error"],
            "Pi finished the turn before it read this message. The message is still queued.");
}

TEST(PiTurn, AReadSteerIsConfirmedByTheNextUserMessage) {
  Pi pi(std::nullopt, 1, matching());
  Started started = start(pi);
  (void)read(pi, ok(started.prompt_id));
  ASSERT_TRUE(pi.steer(5, prompt("a")));
  // The first user message of a turn is the prompt itself. Taking it for the steer would confirm a
  // message Pi has not read.
  EXPECT_TRUE(read(pi, parse(R"({"type":"message_start","message":{"role":"user"}})")).empty());
  // The second user message is the steer. It confirms request 5 even though the response to the
  // steer command itself has not arrived.
  Effects second = read(pi, parse(R"({"type":"message_start","message":{"role":"user"}})"));
  ASSERT_EQ(pi_kinds(second), (std::vector<std::string>{"event:steer_result"}));
  EXPECT_EQ(events(second).at(0)["request"], 5);
  // A null error marks delivery; a steer that was not read carries a text here.
  EXPECT_TRUE(events(second).at(0)["error"].is_null());
}

TEST(PiTurn, PromptOutcomes) {
  {
    SCOPED_TRACE("a prompt an extension handled ends the turn at once");
    Pi pi(std::nullopt, 1, matching());
    Started started = start(pi);
    // No agent runs for a handled prompt, so no settled event can be waited for. The response
    // itself ends the turn, without asking for entries or usage.
    Effects done = read(pi, ok(started.prompt_id, parse(R"({"disposition":"handled"})")));
    ASSERT_EQ(pi_kinds(done), (std::vector<std::string>{"event:done"}));
    EXPECT_EQ(events(done).at(0)["status"], "completed");
  }
  {
    SCOPED_TRACE("a refused prompt fails the turn with Pi's error");
    Pi pi(std::nullopt, 1, matching());
    Started started = start(pi);
    Effects done = read(pi, refused(started.prompt_id, "bad"));
    // The done event is looked for at the end, so that other events may come before it.
    EXPECT_EQ(events(done).back()["status"], "failed");
    EXPECT_EQ(events(done).back()["error"], "bad");
  }
  {
    SCOPED_TRACE("settled with aborted ends as interrupted without wrap-up");
    Pi pi(std::nullopt, 1, matching());
    Started started = start(pi);
    (void)read(pi, ok(started.prompt_id));
    // The same event without aborted would write get_entries. An aborted run skips that and ends
    // with the done event alone.
    Effects done = read(pi, parse(R"({"type":"agent_settled","aborted":true})"));
    ASSERT_EQ(pi_kinds(done), (std::vector<std::string>{"event:done"}));
    EXPECT_EQ(events(done).at(0)["status"], "interrupted");
  }
}

// The failure is recorded when the message ends but reported only after the wrap-up, so the usage
// of a failed turn is not lost. The later message that stopped as aborted does not wipe out the
// earlier error.
TEST(PiTurn, ModelErrorFailsTheTurnAfterItsUsage) {
  Pi pi(std::nullopt, 1, matching());
  Started started = start(pi);
  (void)read(pi, ok(started.prompt_id));
  (void)read(pi, parse(R"({"type":"message_end","message":{"role":"assistant","stopReason":"error"}})"));
  (void)read(pi, parse(R"({"type":"message_end","message":{"role":"assistant","stopReason":"aborted"}})"));
  Effects settled = read(pi, parse(R"({"type":"agent_settled"})"));
  // A refused get_entries costs only the turn_id event; the wrap-up goes on to the statistics.
  Effects entries = read(pi, refused(last_id(settled), "no entries"));
  ASSERT_EQ(pi_kinds(entries), (std::vector<std::string>{"write:get_session_stats"}));
  Effects stats = read(pi, ok(last_id(entries), parse(R"({"tokens":{"input":1}})")));
  EXPECT_EQ(pi_kinds(stats).front(), "event:usage");
  EXPECT_EQ(events(stats).back()["status"], "failed");
  // The failed message carried no text of its own, so this general one is used.
  EXPECT_EQ(events(stats).back()["error"], "Pi's model request failed.");
}

TEST(PiTurn, RetryNoticeReadsItsCounts) {
  Pi pi(std::nullopt, 1, matching());
  Started started = start(pi);
  (void)read(pi, ok(started.prompt_id));
  Effects retry = read(pi, parse(R"({"type":"auto_retry_start","attempt":2,"maxAttempts":"5"})"));
  // attempt is the number 2 and is shown as it is. maxAttempts is the string "5", not a number, so
  // it is not read as 5 and the count shown is 1.
  ASSERT_EQ(pi_kinds(retry), (std::vector<std::string>{"retry:Retrying (2/1)"}));
}

TEST(PiStop, CancelsDialogsInOrderThenClearsAndAborts) {
  Pi pi(std::nullopt, 1, matching());
  Started started = start(pi);
  (void)read(pi, ok(started.prompt_id));
  (void)read(pi, parse(R"({"type":"extension_ui_request","id":"b","method":"input","title":"T"})"));
  (void)read(pi, parse(R"({"type":"extension_ui_request","id":"a","method":"confirm","title":"T","message":"m"})"));
  // The dialogs arrived as b, then a, but are cancelled in the order of their ids. Each gives a
  // response to Pi and a request_resolved event, and only then come clear_queue and abort.
  Effects stopped = pi.stop();
  ASSERT_EQ(pi_kinds(stopped),
            (std::vector<std::string>{"write:extension_ui_response", "event:request_resolved",
                                      "write:extension_ui_response", "event:request_resolved", "write:clear_queue",
                                      "write:abort"}))
      << describe(stopped);
  // A dialog's response carries the id Pi gave the dialog, not a tvr id, since it answers Pi's
  // request.
  EXPECT_EQ(json::dump(writes(stopped).at(0)), R"({"type":"extension_ui_response","id":"a","cancelled":true})");
  EXPECT_EQ(writes(stopped).at(1)["id"], "b");
  (void)read(pi, ok(writes(stopped).at(2)["id"].get<std::string>()));
  // The prompt was answered before the stop, so the answer to the abort is the last one awaited
  // and ends the turn.
  Effects aborted = read(pi, ok(last_id(stopped)));
  ASSERT_EQ(pi_kinds(aborted), (std::vector<std::string>{"event:done"}));
  EXPECT_EQ(events(aborted).at(0)["status"], "interrupted");
}

// The other order of the two answers: the prompt is still unanswered when the abort is confirmed.
// Ending the turn then would leave the prompt's late response without a turn.
TEST(PiStop, AbortAnsweredBeforeThePromptWaitsForIt) {
  Pi pi(std::nullopt, 1, matching());
  Started started = start(pi);
  (void)read(pi, parse(R"({"type":"tool_execution_start","toolCallId":"t1","toolName":"bash","args":{"command":"ls"}})"));
  Effects stopped = pi.stop();
  EXPECT_TRUE(read(pi, ok(last_id(stopped))).empty()) << "the prompt's response ends the turn";
  // A refusal would normally fail the turn with Pi's error. After a stop it ends as interrupted,
  // and the tool still open is closed first, with the same state.
  Effects done = read(pi, refused(started.prompt_id, "aborted"));
  ASSERT_EQ(pi_kinds(done), (std::vector<std::string>{"event:activity", "event:done"}));
  EXPECT_EQ(events(done).at(0)["activity"]["state"], "interrupted");
  EXPECT_EQ(events(done).at(1)["status"], "interrupted");
}

TEST(PiCompaction, HoldsThePromptUntilCompactionEnds) {
  Pi pi(std::nullopt, 1, matching());
  Effects first = pi.initialize(prompt("hi"));
  // Model and level match the options, so the compaction is the only thing that can hold back the
  // prompt.
  Effects checked = read(pi, ok(last_id(first), parse(R"({"sessionFile":"/s","model":{"provider":"p","id":"m"},"thinkingLevel":"off"})")));
  EXPECT_TRUE(read(pi, parse(R"({"type":"compaction_start"})")).empty());
  Effects ready = read(pi, ok(last_id(checked), parse(R"({"commands":[{"name":"tavrolith-guard"}]})")));
  // The guard check passes and "Working" is reported, but a second status takes the place of the
  // prompt.
  ASSERT_EQ(pi_kinds(ready), (std::vector<std::string>{"event:status", "event:status"}));
  EXPECT_EQ(events(ready).at(1)["text"], "Waiting for Pi to finish compacting");
  Effects ended = read(pi, parse(R"({"type":"compaction_end","result":{"tokensBefore":5}})"));
  // The end of the compaction releases the held prompt, right after the usage event.
  ASSERT_EQ(pi_kinds(ended), (std::vector<std::string>{"event:usage", "write:prompt"}));

  // A prompt refused because a compaction started first is held again.
  (void)read(pi, parse(R"({"type":"compaction_start"})"));
  // Unlike other refusals, this one does not fail the turn: the prompt goes back to being held,
  // with the waiting status shown again.
  Effects held = read(pi, refused(last_id(ended), "Cannot submit a prompt while compaction is in progress."));
  ASSERT_EQ(pi_kinds(held), (std::vector<std::string>{"event:status"}));
  Effects stopped = pi.stop();
  // The refused prompt is not running in Pi and no command is unanswered, so the stop can end the
  // turn at once without an abort.
  ASSERT_EQ(pi_kinds(stopped), (std::vector<std::string>{"event:done"})) << "nothing is written to Pi";
  EXPECT_EQ(events(stopped).at(0)["status"], "interrupted");
}

TEST(PiCompaction, ReportsCompactionStates) {
  Pi pi(std::nullopt, 1, matching());
  Started started = start(pi);
  (void)read(pi, ok(started.prompt_id));
  Effects begun = read(pi, parse(R"({"type":"compaction_start"})"));
  EXPECT_EQ(pi_kinds(begun), (std::vector<std::string>{"event:usage"}));
  // A null result means that the compaction failed. The outcome goes out as a usage event, as the
  // start did; the test looks for the state's name anywhere in its text.
  Effects failed = read(pi, parse(R"({"type":"compaction_end","result":null})"));
  ASSERT_EQ(pi_kinds(failed), (std::vector<std::string>{"event:usage"}));
  EXPECT_NE(json::dump(events(failed).at(0)).find("Failed"), std::string::npos) << describe(failed);
}

TEST(PiSettings, BringsModelAndThinkingInLineBeforeThePrompt) {
  struct Case {
    std::optional<std::string> model;
    std::optional<std::string> effort;
    // The kinds of effects right after the guard check; the last one shows which command the
    // settings led to.
    std::vector<std::string> first;
    std::string why;
  };
  // Pi reports p/m and off. "q/n" can be split in one way only, but "q/n/x" may be provider "q"
  // with id "n/x" or provider "q/n" with id "x", and "plain" names no provider, so both need Pi's
  // list. An unset option leaves Pi's own setting alone.
  const Case cases[] = {
      {"p/m", "off", {"event:status", "write:prompt"}, "everything matches"},
      {"q/n", std::nullopt, {"event:status", "write:set_model"}, "one slash sets the model directly"},
      {"q/n/x", std::nullopt, {"event:status", "write:get_available_models"}, "two slashes list the models"},
      {"plain", std::nullopt, {"event:status", "write:get_available_models"}, "no slash lists the models"},
      {std::nullopt, "high", {"event:status", "write:set_thinking_level"}, "another thinking level"},
      {std::nullopt, std::nullopt, {"event:status", "write:prompt"}, "no choices"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SessionOptions options;
    options.model = c.model;
    options.effort = c.effort;
    Pi pi(std::nullopt, 1, options);
    EXPECT_EQ(pi_kinds(start(pi).effects), c.first);
  }
}

TEST(PiSettings, SetModelClearsThinkingAndListsFindTheExactModel) {
  SessionOptions options;
  options.model = "q/n/x";
  options.effort = "off";
  Pi pi(std::nullopt, 1, options);
  Started started = start(pi);
  // prompt_id is the id of get_available_models here. The first entry shares the provider-like
  // start "q/n" but joins to "q/n/y"; the second joins to "q/n/x" and is chosen, with its own
  // split into provider and id.
  Effects set = read(pi, ok(started.prompt_id, parse(R"({"models":[{"provider":"q/n","id":"y"},{"provider":"q","id":"n/x"}]})")));
  ASSERT_EQ(json::dump(writes(set).at(0)), R"({"type":"set_model","provider":"q","modelId":"n/x","id":"tvr-4"})");
  // Pi's old level equalled the effort, but a new model may have another one.
  Effects thinking = read(pi, ok("tvr-4", parse(R"({"provider":"q","id":"n/x"})")));
  // The level is sent although start-up reported off as well, because the answer to set_model made
  // that report out of date.
  ASSERT_EQ(json::dump(writes(thinking).at(0)), R"({"type":"set_thinking_level","level":"off","id":"tvr-5"})");
  Effects refused_level = read(pi, refused("tvr-5", "nope"));
  // A refused setting is an error of the turn, with Pi's reason added after the driver's text.
  EXPECT_EQ(events(refused_level).back()["error"], "Pi did not accept its thinking setting: nope");

  SessionOptions missing;
  missing.model = "plain";
  Pi other(std::nullopt, 1, missing);
  Started listed = start(other);
  // The provider is called "plain" but its id is empty, so the entry is not the model "plain".
  // Nothing matches, and the user is asked to choose again.
  Effects gone = read(other, ok(listed.prompt_id, parse(R"({"models":[{"provider":"plain","id":""}]})")));
  EXPECT_EQ(events(gone).back()["error"], "Pi no longer offers plain. Refresh models and choose again.");
}

TEST(PiSettings, AStopDuringConfigurationEndsOnTheResponse) {
  SessionOptions options;
  options.model = "q/n";
  Pi pi(std::nullopt, 1, options);
  Started started = start(pi);
  // Pi is changing its model and runs no prompt, so no abort is written. The answer to set_model
  // ends the turn in place of the prompt that would have followed.
  EXPECT_TRUE(pi.stop().empty());
  Effects done = read(pi, ok(started.prompt_id, parse(R"({"provider":"q","id":"n"})")));
  ASSERT_EQ(pi_kinds(done), (std::vector<std::string>{"event:done"}));
  EXPECT_EQ(events(done).at(0)["status"], "interrupted");
}

TEST(PiSettings, ThinkingLevelReportedBetweenTurnsIsUsed) {
  SessionOptions options;
  options.effort = "high";
  Pi pi(std::nullopt, 1, options);
  Started started = start(pi);
  ASSERT_EQ(writes(started.effects).at(0)["type"], "set_thinking_level");
  // prompt_id belongs to set_thinking_level here; its answer brings out the prompt, whose id is
  // then taken from these effects.
  Effects written = read(pi, ok(started.prompt_id));
  Effects done = read(pi, ok(last_id(written), parse(R"({"disposition":"handled"})")));
  ASSERT_EQ(pi_kinds(done), (std::vector<std::string>{"event:done"}));
  // The event comes while no turn is open and gives no effects, but the level it reports counts
  // for the next turn.
  EXPECT_TRUE(read(pi, parse(R"({"type":"thinking_level_changed","level":"high"})")).empty());
  Result<Effects> next = pi.begin(prompt("again"));
  ASSERT_TRUE(next);
  // The level equals the effort, so the second turn goes straight to the prompt without another
  // set_thinking_level.
  EXPECT_EQ(pi_kinds(*next), (std::vector<std::string>{"event:status", "write:prompt"}));
}

}  // namespace
}  // namespace engine::test

namespace engine::test {
namespace {

// Pi releases before "agent_settled" and "get_entries" existed: the turn must
// still end, with its usage, instead of waiting forever.
TEST(PiOlderReleases, AgentEndSettlesAndAnUnknownCommandIsMatchedByType) {
  Pi pi(std::nullopt, 1, matching());
  Started started = start(pi);
  (void)read(pi, ok(started.prompt_id));
  // This driver has not seen agent_settled yet, so agent_end starts the wrap-up in its place.
  Effects settled = read(pi, parse(R"({"type":"agent_end","messages":[]})"));
  ASSERT_EQ(pi_kinds(settled), (std::vector<std::string>{"write:get_entries"}));
  // The refusal carries no id, only the command's type.
  Effects entries = read(
      pi, parse(R"({"type":"response","command":"get_entries","success":false,"error":"Unknown command: get_entries"})"));
  // With no id to go by, the refusal is matched to the waiting get_entries by its command name. It
  // is then treated like any refused get_entries: no turn_id, on to the statistics.
  ASSERT_EQ(pi_kinds(entries), (std::vector<std::string>{"write:get_session_stats"}));
  Effects done = read(pi, ok(last_id(entries), parse(R"({"tokens":{"input":1}})")));
  EXPECT_EQ(events(done).back()["status"], "completed");

  // A response with an id of another type, or a type nobody waits for, is
  // still ignored.
  EXPECT_TRUE(read(pi, parse(R"({"type":"response","id":5,"command":"prompt","success":true})")).empty());
  EXPECT_TRUE(read(pi, parse(R"({"type":"response","command":"abort","success":true})")).empty());
}

// A newer Pi's first turn: until its "agent_settled" the driver cannot tell
// it from an older Pi, so its "agent_end" settles the turn. The words Pi
// still streams before "agent_settled" reach the user, the late
// "agent_settled" asks nothing more, and the turn ends once.
TEST(PiOlderReleases, AgentEndThenAgentSettledInTheFirstTurnEndsItOnceAndDropsNothing) {
  Pi pi(std::nullopt, 1, matching());
  Started started = start(pi);
  (void)read(pi, ok(started.prompt_id));
  (void)read(pi, parse(R"({"type":"message_start","message":{"role":"assistant"}})"));
  // The delta is pasted into the JSON as it is, so it must not contain quotes, backslashes or
  // control characters.
  const auto text = [&](std::string_view delta) {
    return read(pi, parse(R"({"type":"message_update","assistantMessageEvent":{"type":"text_delta","contentIndex":0,"delta":")" +
                          std::string(delta) + R"("}})"));
  };
  EXPECT_EQ(pi_kinds(text("Done")), (std::vector<std::string>{"event:text"}));
  Effects ended = read(pi, parse(R"({"type":"agent_end","messages":[]})"));
  ASSERT_EQ(pi_kinds(ended), (std::vector<std::string>{"write:get_entries"}));
  Effects late = text(", and checked.");
  ASSERT_EQ(pi_kinds(late), (std::vector<std::string>{"event:text"})) << "words after agent_end are kept";
  EXPECT_EQ(events(late).at(0)["text"], ", and checked.");
  EXPECT_TRUE(read(pi, parse(R"({"type":"agent_settled"})")).empty()) << "the turn is already wrapping up";
  // The wrap-up begun by agent_end is still waiting for this answer; neither the late text nor
  // agent_settled has replaced its command.
  Effects entries = read(pi, ok(last_id(ended), parse(R"({"leafId":"L"})")));
  ASSERT_EQ(pi_kinds(entries), (std::vector<std::string>{"event:turn_id", "write:get_session_stats"}));
  Effects done = read(pi, ok(last_id(entries), parse(R"({"tokens":{"input":1}})")));
  ASSERT_FALSE(pi_kinds(done).empty());
  EXPECT_EQ(pi_kinds(done).back(), "event:done");
  EXPECT_EQ(events(done).back()["status"], "completed");
  EXPECT_TRUE(text("x").empty()) << "after its end the turn takes nothing";
  EXPECT_TRUE(read(pi, parse(R"({"type":"agent_settled"})")).empty());

  // From then on only "agent_settled" ends a turn.
  Result<Effects> next = pi.begin(prompt("again"));
  ASSERT_TRUE(next);
  (void)read(pi, ok(last_id(*next)));
  // The late agent_settled of the first turn was enough to mark this Pi as a newer one, though it
  // started no wrap-up itself.
  EXPECT_TRUE(read(pi, parse(R"({"type":"agent_end"})")).empty());
  EXPECT_EQ(pi_kinds(read(pi, parse(R"({"type":"agent_settled"})"))), (std::vector<std::string>{"write:get_entries"}));
}

// The plain case of a newer Pi: its first turn is settled by agent_settled alone, and the driver
// keeps that knowledge for the turns after it.
TEST(PiOlderReleases, OnceSettledIsSeenAgentEndNoLongerSettles) {
  Pi pi(std::nullopt, 1, matching());
  Started started = start(pi);
  (void)read(pi, ok(started.prompt_id));
  Effects first = read(pi, parse(R"({"type":"agent_settled"})"));
  ASSERT_EQ(pi_kinds(first), (std::vector<std::string>{"write:get_entries"}));
  Effects entries = read(pi, ok(last_id(first), parse(R"({"leafId":"L"})")));
  (void)read(pi, ok(last_id(entries)));
  // The answer to the statistics, even without tokens, closed the first turn; otherwise begin()
  // would be refused.
  Result<Effects> next = pi.begin(prompt("again"));
  ASSERT_TRUE(next);
  (void)read(pi, ok(last_id(*next)));
  EXPECT_TRUE(read(pi, parse(R"({"type":"agent_end"})")).empty());
  EXPECT_EQ(pi_kinds(read(pi, parse(R"({"type":"agent_settled"})"))), (std::vector<std::string>{"write:get_entries"}));
}

}  // namespace
}  // namespace engine::test

namespace engine::test {
namespace {

TEST(PiTools, ActivitiesFollowPiAndOpenOnesCloseWithTheTurn) {
  Pi pi(std::nullopt, 1, matching());
  Started started = start(pi);
  (void)read(pi, ok(started.prompt_id));
  // No start was seen for t2, so the update itself has to open the record. It holds tool and
  // arguments as well as the partial output.
  Effects update = read(pi, parse(R"({"type":"tool_execution_update","toolCallId":"t2","toolName":"bash","args":{"command":"ls"},"partialResult":{"content":[{"type":"text","text":"a"}]}})"));
  ASSERT_EQ(pi_kinds(update), (std::vector<std::string>{"event:activity"})) << "an update opens the record without a status";
  Effects opened = read(pi, parse(R"({"type":"tool_execution_start","toolCallId":"t1","toolName":"bash","args":{"command":"ls"}})"));
  ASSERT_EQ(pi_kinds(opened), (std::vector<std::string>{"event:status", "event:activity"}));
  // The two escapes are the UTF-8 bytes of a middle dot. The space after them ends the second
  // escape; a hex digit there would be read as part of it.
  EXPECT_EQ(events(opened).at(0)["text"], "Command \xC2\xB7 Running");
  // Without an id, later events could not be matched to the tool, so the start is dropped.
  EXPECT_TRUE(read(pi, parse(R"({"type":"tool_execution_start","toolCallId":"","toolName":"bash"})")).empty());

  Effects settled = read(pi, parse(R"({"type":"agent_settled"})"));
  Effects entries = read(pi, ok(last_id(settled)));
  Effects end = read(pi, ok(last_id(entries)));
  std::vector<json::Value> all = events(end);
  // Stops the test before the indexes below: with fewer than three events, size() - 3 would wrap
  // round to a huge value.
  ASSERT_GE(all.size(), 3u) << describe(end);
  EXPECT_EQ(all.at(all.size() - 3)["activity"]["id"], "t1");
  // Pi reported no end for either tool, so the turn closes them as unknown, not as interrupted,
  // which is the state after a stop. They close in the order of their ids, t1 before t2, although
  // t2 was opened first, and both before the done event.
  EXPECT_EQ(all.at(all.size() - 3)["activity"]["state"], "unknown");
  EXPECT_EQ(all.at(all.size() - 2)["activity"]["id"], "t2");
  EXPECT_EQ(all.back()["status"], "completed");
}

}  // namespace
}  // namespace engine::test

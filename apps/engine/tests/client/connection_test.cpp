// The client's pages and connection loop against the fake engine: when the
// engine starts, the handshake, routing, failures and the answers that stand
// in for them, back-pressure, the standard-error log and shutdown.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <thread>

#include "client/client_fixture.h"
#include "engine/client/connection.h"

namespace engine::test {
namespace {

using namespace std::chrono_literals;

// The error of a run whose engine went away by itself. It views a whole literal, so its `data()`
// ends in a null and can fill the `const char*` fields of the case tables.
constexpr std::string_view k_unsent = "The local engine disconnected. Your last message was not automatically resent.";

TEST_F(ClientTest, PagesAreNumberedOnceAndFirstSeeTheConnectionState) {
  {
    client::Client client = start("normal");
    // Each subscription queues the state of that moment, so all three pages made before the
    // reconnect hold an Idle envelope, whenever they come to read it.
    client::Page first = client.subscribe();
    client::Page second = client.subscribe();
    EXPECT_EQ(first.id(), 1u);
    EXPECT_EQ(second.id(), 2u);
    first.close();
    client::Page third = client.subscribe();
    EXPECT_EQ(third.id(), 3u) << "numbers are never reused";

    // The waker hook hears of every envelope queued for the page.
    std::atomic<int> woken = 0;
    // The counter is atomic because envelopes are queued from the connection's side while this
    // thread reads it. The Idle greeting was queued before the hook was set, so it is not counted.
    second.events().set_waker([&] { ++woken; });
    ASSERT_TRUE(second.send(command::Reconnect{}));
    EXPECT_EQ(next_connection(second).state, EngineState::Idle);
    EXPECT_EQ(next_connection(second).state, EngineState::Connecting);
    EXPECT_EQ(next_connection(second).state, EngineState::Connected);
    // An envelope can be received a moment before its hook has run, so the count gets up to about
    // a second to catch up.
    for (int wait = 0; wait < 1000 && woken.load() < 2; ++wait)
      std::this_thread::sleep_for(1ms);
    EXPECT_EQ(woken.load(), 2) << "connecting and connected";
    // The hook refers to the local counter and must be taken off before that counter goes out of
    // scope.
    second.events().set_waker({});

    // This page was not read until now, so its first envelope is still the Idle one from its
    // subscription, although the engine is connected by this time.
    auto greeting = next(third, 1s);
    ASSERT_TRUE(greeting);
    // Thread 0 and turn 0 mark an envelope that concerns the page as a whole and no single chat.
    EXPECT_EQ(greeting->chat, (protocol::ChatId{3, 0}));
    EXPECT_EQ(greeting->turn, 0u);
    EXPECT_EQ(greeting->event, protocol::Event(event::Connection{EngineState::Idle, std::nullopt, std::nullopt}));
    client::Page fourth = client.subscribe();
    auto current = next(fourth, 1s);
    ASSERT_TRUE(current);
    EXPECT_EQ(std::get<event::Connection>(current->event).state, EngineState::Connected)
        << "a new page starts from the current state";

    // A closed page refuses commands and yields what it held, then its end.
    EXPECT_EQ(first.send(command::Reconnect{}).error().message, "This project has been closed.");
    // The page was closed before the reconnect, so the Idle greeting is the one envelope it holds;
    // the next read reports the end.
    ASSERT_TRUE(first.events().try_recv());
    EXPECT_EQ(first.events().try_recv().error(), runtime::RecvFailure::Closed);
    // Closing a page a second time must do no harm.
    first.close();
  }
  // Stands after the inner scope on purpose: the loop ends once the client and its pages are gone,
  // and waiting while they live would run into the 30-second failure.
  finish();
}

TEST_F(ClientTest, NothingStartsBeforeAStartingCommandAndIdleCommandsAreAnswered) {
  {
    client::Client client = start("normal");
    client::Page page = client.subscribe();
    // Takes the Idle greeting off the queue, so that the comparison below starts at the first
    // answer.
    ASSERT_TRUE(next(page));
    const std::uint64_t id = page.id();
    command::Steer steer;
    steer.chat = {id, 4};
    steer.turn = 2;
    steer.request = 9;
    command::Respond respond;
    respond.chat = {id, 4};
    respond.turn = 2;
    respond.request_id = "r1";
    ASSERT_TRUE(page.send(command::Stop{{id, 4}}));
    ASSERT_TRUE(page.send(steer));
    ASSERT_TRUE(page.send(respond));
    ASSERT_TRUE(page.send(command::AccountSignIn{id, protocol::Provider::Claude, "/accounts/work"}));
    ASSERT_TRUE(page.send(command::AccountCode{id, "1234"}));
    ASSERT_TRUE(page.send(command::AccountCheck{id, protocol::Provider::Codex, std::nullopt}));
    ASSERT_TRUE(page.send(command::ReadLimits{id, protocol::Provider::Codex, std::nullopt}));
    // Answered after whatever the readings were answered with.
    command::Steer last = steer;
    // A different request number tells this answer from the first steer's, and its arrival shows
    // that the commands in between have been dealt with.
    last.request = 10;
    ASSERT_TRUE(page.send(last));

    const std::string off = "The local engine is disconnected.";
    // Answers come in the order of the commands. The sign-in failure appears twice: once for the
    // sign-in, once for the code. The code names no folder, so the client must still know the one
    // from the sign-in that failed.
    std::vector<Envelope> expected = {
        {{id, 4}, 2, event::SteerResult{9, off + " The message is still queued."}},
        {{id, 4}, 2, event::RequestFailed{"r1", off}},
        {{id, 0}, 0, event::AccountSignIn{"/accounts/work", protocol::sign_in::Failed{off}}},
        {{id, 0}, 0, event::AccountSignIn{"/accounts/work", protocol::sign_in::Failed{off}}},
        {{id, 4}, 2, event::SteerResult{10, off + " The message is still queued."}},
    };
    // Uses plain `next`, which skips nothing: an unexpected envelope, such as a Connecting state,
    // would fail the comparison.
    for (const Envelope& want : expected) {
      auto got = next(page, 5s);
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, want);
    }
    // A stop has no answer, and the background readings (the account check
    // and the plan limits, asked again later) are not told of a lost engine
    // when none has been started yet.
    EXPECT_FALSE(next(page, 50ms)) << "stop has no answer";
  }
  // The journal is checked after the connection thread has ended, when no late start can create it
  // any more.
  finish();
  EXPECT_FALSE(std::filesystem::exists(journal_path()));
}

TEST_F(ClientTest, ATurnRunsThroughTheEngineAndTheTurnFilterDropsRepeats) {
  std::uint64_t id = 0;
  {
    client::Client client = start("normal");
    client::Page page = client.subscribe();
    id = page.id();
    EXPECT_EQ(next_connection(page).state, EngineState::Idle);

    // (thread, turn): repeats and older turns of a chat are dropped, yet
    // every call succeeds; another chat keeps its own count.
    const std::pair<std::uint64_t, std::uint64_t> sends[] = {{1, 5}, {1, 5}, {1, 4}, {1, 6}, {2, 5}};
    // In order: (1,5) passes, its repeat and (1,4) are dropped, (1,6) is higher and passes, (2,5)
    // is the first of its chat and passes. That leaves three turns to finish.
    for (auto [thread, turn] : sends)
      ASSERT_TRUE(page.send(send_command(id, thread, turn)));
    EXPECT_EQ(next_connection(page).state, EngineState::Connecting);
    auto connected = next_connection(page);
    EXPECT_EQ(connected.state, EngineState::Connected);
    EXPECT_TRUE(connected.pid.has_value());

    std::vector<std::pair<std::uint64_t, std::uint64_t>> finished;
    for (int index = 0; index < 3; ++index) {
      // `next_of` skips whatever else the turns produce, so only their ends are collected, in the
      // order they arrive.
      auto done = next_of<event::Done>(page);
      ASSERT_TRUE(done);
      EXPECT_EQ(done->second.status, protocol::TurnStatus::Completed);
      finished.emplace_back(done->first.chat.thread, done->first.turn);
    }
    EXPECT_EQ(finished, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 5}, {1, 6}, {2, 5}}));

    // A rewind keeps the chat's count, as the chat goes on counting
    // upwards: a lower turn is still dropped, the next one is sent.
    command::Rewind rewind;
    rewind.chat = {id, 1};
    rewind.session = "s";
    rewind.before = "m";
    ASSERT_TRUE(page.send(rewind));
    // Chat 1 stands at turn 6, so turn 2 is dropped and turn 7 passes. Had the rewind cleared the
    // count, turn 2 would run and its end would be the one read next.
    ASSERT_TRUE(page.send(send_command(id, 1, 2)));
    ASSERT_TRUE(page.send(send_command(id, 1, 7)));
    auto again = next_of<event::Done>(page);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->first.turn, 7u);
  }
  finish();
  // Counted after `finish`, when the journal is complete: turns 5 and 6 of chat 1, turn 5 of chat
  // 2 and turn 7 after the rewind make four.
  std::size_t sends = 0;
  for (const std::string& line : journal())
    sends += line.starts_with("{\"type\":\"send\"") ? 1 : 0;
  EXPECT_EQ(sends, 4u);
  ASSERT_FALSE(journal().empty());
  // The test sent no reconnect; the client itself opens the run with this line as its handshake,
  // ahead of the send that started the engine.
  EXPECT_EQ(journal().front(), "{\"type\":\"reconnect\"}");
  EXPECT_EQ(journal().back(), "{\"type\":\"shutdown\"}") << "the last handle's end asks the engine to end";
}

TEST_F(ClientTest, AfterTheLoopEndsSendsFail) {
  client::Client client = start("normal");
  ASSERT_TRUE(client.send(command::Shutdown{}));
  // The failure is certain only once the thread has ended; until then a send could still be taken
  // into the queue.
  ASSERT_TRUE(m_end->wait());
  EXPECT_EQ(client.send(command::Reconnect{}).error().message, "The local engine connection is closed.");
  // The failed send still records turn 3 for its chat. The same turn on the next line is therefore
  // dropped by the filter, which counts as success, and does not reach the closed connection.
  ASSERT_TRUE(client.send(send_command(1, 1, 3)).error().message == "The local engine connection is closed.");
  EXPECT_TRUE(client.send(send_command(1, 1, 3))) << "a send dropped by its turn still succeeds";
}

// How a run fails, from the first line on.
struct FailureCase {
  // Handed to `start`, which passes it to the fake engine through the environment.
  const char* mode;
  // One test compares this as a prefix, as decoding errors go on with details; the broken-engine
  // test compares it as the whole message.
  const char* message_start;
};

TEST_F(ClientTest, AFailedRunReportsItsMessageToThePageAndFailsTheTurn) {
  const FailureCase cases[] = {
      {"incompatible", "The local engine uses an incompatible protocol. Rebuild both applications."},
      {"garbage", "Invalid engine response: "},
      {"not_utf8", "stream did not contain valid UTF-8"},
      {"crash_after_send", k_unsent.data()},
  };
  for (const FailureCase& one : cases) {
    SCOPED_TRACE(one.mode);
    // The old object is already marked by the previous case, and `finish` would return at once.
    // The new one must be in place before `start`, which copies the pointer into its options.
    m_end = std::make_shared<ThreadEnd>();
    {
      client::Client client = start(one.mode);
      client::Page page = client.subscribe();
      EXPECT_EQ(next_connection(page).state, EngineState::Idle);
      ASSERT_TRUE(page.send(send_command(page.id(), 7, 1)));
      EXPECT_EQ(next_connection(page).state, EngineState::Connecting);
      event::Connection state = next_connection(page);
      // Whether Connected is seen depends on the case: a run can fail in the handshake or after
      // it, so that state is accepted but not required.
      if (state.state == EngineState::Connected)
        state = next_connection(page);
      EXPECT_EQ(state.state, EngineState::Disconnected);
      // A disconnected state must not go on naming the process that is gone.
      EXPECT_EQ(state.pid, std::nullopt);
      ASSERT_TRUE(state.error);
      EXPECT_TRUE(state.error->starts_with(one.message_start)) << *state.error;
      // The page hears of the lost connection first and of the failed turn after it; both carry
      // the same error text.
      auto done = next_of<event::Done>(page);
      ASSERT_TRUE(done);
      EXPECT_EQ(done->first.chat, (protocol::ChatId{page.id(), 7}));
      EXPECT_EQ(done->first.turn, 1u);
      EXPECT_EQ(done->second, (event::Done{protocol::TurnStatus::Failed, state.error}));
    }
    finish();
  }
  // The faulty line went to the log, cut to 1 KiB.
  std::ifstream log(m_folder / "data" / "logs" / "engine.log");
  // All four cases wrote to the same log, since the data folder belongs to the test. The search
  // picks out the line of the garbage case.
  std::string logged;
  for (std::string line; std::getline(log, line);) {
    if (line.find("this is not json") != std::string::npos)
      logged = line;
  }
  ASSERT_FALSE(logged.empty());
  auto zs = std::count(logged.begin(), logged.end(), 'z');
  // The limit covers the engine's whole line, including its 17-character start "this is not json
  // ". With 1024 bytes kept, 1024 - 17 = 1007 of the z's remain.
  EXPECT_EQ(zs, static_cast<long>(client::k_logged_line_limit - std::string_view("this is not json ").size()));
}

// A broken engine ends the run even when neither its output nor its
// process says so the way a crash does.
TEST_F(ClientTest, ABrokenEngineIsNoticedAndTheTurnFails) {
  const FailureCase cases[] = {
      // 16 MiB and more without a line feed: kept, the line would fill the
      // memory and never be delivered.
      {"endless_line", "The local engine sent a line longer than 16 MiB."},
      // Dead, while a process it left holds its output open: no end of file.
      {"orphan_output", k_unsent.data()},
  };
  for (const FailureCase& one : cases) {
    SCOPED_TRACE(one.mode);
    m_end = std::make_shared<ThreadEnd>();
    {
      // The grace after the engine's end runs on the real clock.
      client::Client client = start(one.mode, true);
      client::Page page = client.subscribe();
      EXPECT_EQ(next_connection(page).state, EngineState::Idle);
      ASSERT_TRUE(page.send(send_command(page.id(), 3, 1)));
      EXPECT_EQ(next_connection(page).state, EngineState::Connecting);
      // Unlike the failures at the first line, these come after a good handshake, so Connected is
      // required here.
      EXPECT_EQ(next_connection(page).state, EngineState::Connected);
      event::Connection state = next_connection(page);
      EXPECT_EQ(state.state, EngineState::Disconnected);
      EXPECT_EQ(state.error, one.message_start);
      auto done = next_of<event::Done>(page);
      ASSERT_TRUE(done);
      EXPECT_EQ(done->first.chat, (protocol::ChatId{page.id(), 3}));
      EXPECT_EQ(done->second, (event::Done{protocol::TurnStatus::Failed, state.error}));
    }
    // Waits without `finish`, as this client runs on the real clock and moving the manual one
    // would have no effect on it.
    ASSERT_TRUE(m_end->wait());
  }
}

// A request whose answer the engine never gave, and the answer that stands
// in for it once the engine is gone.
struct Unanswered {
  // Names the request that the fake engine is to leave unanswered; it is passed on through the
  // environment.
  const char* kind;
  // A function and not a ready command, because the page's number is known only after subscribing.
  // The lambdas capture nothing, which lets them convert to a plain pointer.
  protocol::Command (*command)(std::uint64_t page);
  // The thread the answer is addressed to: 0 for requests of the page, the chat's own thread for a
  // fork.
  std::uint64_t thread;
  protocol::Event answer;
};

TEST_F(ClientTest, EveryRequestStillWaitingIsAnsweredWhenTheEngineDies) {
  const std::string gone(k_unsent);
  const std::filesystem::path folder = "/accounts/a";
  const Unanswered cases[] = {
      {"list_sessions",
       [](std::uint64_t page) -> protocol::Command {
         return command::ListSessions{page, 3, protocol::Provider::Claude, "/tmp", {}};
       },
       0, event::SessionsListed{3, {}, gone}},
      {"open_session",
       [](std::uint64_t page) -> protocol::Command {
         return command::OpenSession{page, 3, protocol::Provider::Claude, "/tmp", "s1"};
       },
       0, event::SessionOpened{3, std::nullopt, {}, gone}},
      {"list_folders", [](std::uint64_t page) -> protocol::Command { return command::ListFolders{page, 3}; }, 0,
       event::FoldersListed{3, {}}},
      {"check_providers",
       [](std::uint64_t page) -> protocol::Command { return command::CheckProviders{page, 3, "/tmp", {}}; }, 0,
       event::ProviderCheckFailed{3, gone}},
      {"check_capabilities",
       [](std::uint64_t page) -> protocol::Command {
         return command::CheckCapabilities{page, 3, protocol::Provider::Claude, "/tmp"};
       },
       0, event::CapabilitiesChecked{3, protocol::CapabilityCatalog{{}, {gone}}}},
      {"read_limits",
       [](std::uint64_t page) -> protocol::Command {
         return command::ReadLimits{page, protocol::Provider::Codex, "/accounts/a"};
       },
       0, event::LimitsRead{protocol::Provider::Codex, folder, {}, gone, 0}},
      {"account_check",
       [](std::uint64_t page) -> protocol::Command {
         return command::AccountCheck{page, protocol::Provider::Codex, "/accounts/a"};
       },
       0, event::AccountChecked{protocol::Provider::Codex, folder, std::nullopt, {}}},
      {"account_sign_in",
       [](std::uint64_t page) -> protocol::Command {
         return command::AccountSignIn{page, protocol::Provider::Codex, "/accounts/a"};
       },
       0, event::AccountSignIn{folder, protocol::sign_in::Failed{gone}}},
      {"fork",
       [](std::uint64_t page) -> protocol::Command {
         return command::Fork{{page, 5}, protocol::Provider::Claude, "/tmp", "s1", "m1"};
       },
       5, event::Forked{std::nullopt, gone}},
  };
  for (const Unanswered& one : cases) {
    SCOPED_TRACE(one.kind);
    ::setenv("TAVROLITH_FAKE_ENGINE_KIND", one.kind, 1);
    m_end = std::make_shared<ThreadEnd>();
    {
      client::Client client = start("unanswered");
      client::Page page = client.subscribe();
      EXPECT_EQ(next_connection(page).state, EngineState::Idle);
      // Some of these start no engine by themselves.
      ASSERT_TRUE(page.send(command::Reconnect{}));
      EXPECT_EQ(next_connection(page).state, EngineState::Connecting);
      EXPECT_EQ(next_connection(page).state, EngineState::Connected);
      // The request is sent only after Connected has been read, so it reaches a running engine and
      // is not refused for want of one.
      ASSERT_TRUE(page.send(one.command(page.id())));
      event::Connection state = next_connection(page);
      EXPECT_EQ(state.state, EngineState::Disconnected);
      EXPECT_EQ(state.error, gone);
      auto answer = next(page, 5s);
      ASSERT_TRUE(answer) << "the request still waits";
      // The turn is 0 even for the fork, which belongs to a chat but to none of its turns.
      EXPECT_EQ(*answer, (Envelope{{page.id(), one.thread}, 0, one.answer}));
      EXPECT_FALSE(next(page, 50ms));
    }
    finish();
  }
  ::unsetenv("TAVROLITH_FAKE_ENGINE_KIND");
}

TEST_F(ClientTest, ARequestTheEngineAnsweredIsNotAnsweredAgain) {
  ::setenv("TAVROLITH_FAKE_ENGINE_KIND", "stop", 1);
  {
    client::Client client = start("unanswered");
    client::Page page = client.subscribe();
    const std::uint64_t id = page.id();
    EXPECT_EQ(next_connection(page).state, EngineState::Idle);
    ASSERT_TRUE(page.send(command::Reconnect{}));
    EXPECT_EQ(next_connection(page).state, EngineState::Connecting);
    EXPECT_EQ(next_connection(page).state, EngineState::Connected);
    // Sends one command and takes the given number of envelopes off the page, so each request is
    // settled before the next one goes out. The assertions leave only the lambda when they fail,
    // not the test.
    auto answered = [&](const protocol::Command& command, std::size_t answers) {
      ASSERT_TRUE(page.send(command));
      for (std::size_t i = 0; i < answers; ++i)
        ASSERT_TRUE(next(page, 5s)) << "answer " << i;
    };
    // Two equal requests in flight are two answers.
    answered(command::ListFolders{id, 1}, 1);
    // Equal to the request before it. If its answer were not matched to it, a leftover entry would
    // show up as an extra envelope after the engine's end.
    answered(command::ListFolders{id, 1}, 1);
    answered(command::ListSessions{id, 2, protocol::Provider::Claude, "/tmp", {}}, 1);
    answered(command::OpenSession{id, 3, protocol::Provider::Claude, "/tmp", "s1"}, 1);
    answered(command::ReadLimits{id, protocol::Provider::Codex, std::nullopt}, 1);
    answered(command::AccountCheck{id, protocol::Provider::Codex, std::nullopt}, 1);
    answered(command::CheckCapabilities{id, 4, protocol::Provider::Claude, "/tmp"}, 1);
    // A sign-in waits through its steps until its last one, or its cancel.
    answered(command::AccountSignIn{id, protocol::Provider::Claude, "/accounts/done"}, 1);
    // The second step of the "/accounts/done" sign-in: after this envelope it no longer waits.
    answered(command::AccountCode{id, "1234"}, 1);
    answered(command::AccountSignIn{id, protocol::Provider::Claude, "/accounts/cancelled"}, 1);
    // No envelope is read for the cancel, yet it must end the wait of "/accounts/cancelled", or
    // that folder would get a failure at the end.
    ASSERT_TRUE(page.send(command::AccountCancel{id}));
    // Left open on purpose: its first step is read, but neither a code nor a cancel follows, so
    // this is the one request still waiting.
    answered(command::AccountSignIn{id, protocol::Provider::Claude, "/accounts/open"}, 1);

    // The stop is what this engine run ends on. It has no answer of its own and so adds nothing to
    // what is expected below.
    ASSERT_TRUE(page.send(command::Stop{{id, 1}}));
    auto state = next_connection(page);
    EXPECT_EQ(state.state, EngineState::Disconnected);
    auto open = next(page, 5s);
    ASSERT_TRUE(open);
    const protocol::SignInStep failed = protocol::sign_in::Failed{std::string(k_unsent)};
    EXPECT_EQ(*open, (Envelope{{id, 0}, 0, event::AccountSignIn{"/accounts/open", failed}}));
    EXPECT_FALSE(next(page, 100ms)) << "everything else had its answer";
  }
  finish();
  ::unsetenv("TAVROLITH_FAKE_ENGINE_KIND");
}

// The thread that builds the connection's runtime, and would report that
// it cannot be built, carries the connection thread's name, as the worker
// the loop runs on does: a crash log names the connection either way.
TEST_F(ClientTest, TheThreadThatHostsTheRuntimeBearsTheConnectionThreadsName) {
  // Shared between this thread and the callback, which runs on the connection thread; the
  // callback's copy keeps the string alive there.
  auto seen = std::make_shared<std::string>();
  client::ClientOptions options;
  options.engine = m_folder / "no-such-engine";
  options.clock = m_clock;
  options.on_thread_end = [end = m_end, seen] {
    *seen = thread_name();
    // The end is marked after the name is stored, so the name is complete by the time `finish`
    // returns and it is read.
    end->mark();
  };
  { client::Client client = client::Client::start(std::move(options)); }
  finish();
  EXPECT_EQ(*seen, "tavrolith-engine-client");
}

TEST_F(ClientTest, AMissingEngineFailsTheFirstSend) {
  ::setenv("TAVROLITH_FAKE_ENGINE", "normal", 1);
  // Built by hand because `start` would put in the path of the fake engine.
  client::ClientOptions options;
  options.engine = m_folder / "no-such-engine";
  options.clock = m_clock;
  options.on_thread_end = [end = m_end] { end->mark(); };
  {
    client::Client client = client::Client::start(std::move(options));
    client::Page page = client.subscribe();
    EXPECT_EQ(next_connection(page).state, EngineState::Idle);
    ASSERT_TRUE(page.send(send_command(page.id(), 1, 1)));
    // Connecting is announced before the process is started, so it is seen even when that start
    // fails.
    EXPECT_EQ(next_connection(page).state, EngineState::Connecting);
    auto state = next_connection(page);
    EXPECT_EQ(state.state, EngineState::Disconnected);
    ASSERT_TRUE(state.error);
    // Only the beginning is fixed; the reason after the colon is not part of the expectation.
    EXPECT_TRUE(state.error->starts_with("Could not start the local engine: ")) << *state.error;
    auto done = next_of<event::Done>(page);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->second.error, state.error);
  }
  finish();
}

TEST_F(ClientTest, SilenceFailsTheConnectionCheckAfterFiveSeconds) {
  {
    client::Client client = start("silent");
    client::Page page = client.subscribe();
    EXPECT_EQ(next_connection(page).state, EngineState::Idle);
    ASSERT_TRUE(page.send(command::Reconnect{}));
    EXPECT_EQ(next_connection(page).state, EngineState::Connecting);
    // The handshake's limit is armed once "reconnect" is written.
    auto armed = std::chrono::steady_clock::now() + 20s;
    // Time moved before the limit is armed would not count towards it, and the check would then
    // expire later than expected. The loop waits until the next deadline lies exactly one
    // handshake limit ahead, for at most 20 real seconds.
    while (m_clock->next_deadline() != m_clock->now() + client::k_handshake_limit &&
           std::chrono::steady_clock::now() < armed)
      std::this_thread::sleep_for(1ms);
    // 4900 ms stay below the limit of five seconds; the further 100 ms reach it exactly.
    m_clock->advance(4900ms);
    EXPECT_FALSE(next(page, 200ms)) << "still within the limit";
    m_clock->advance(100ms);
    auto state = next_connection(page);
    EXPECT_EQ(state.state, EngineState::Disconnected);
    EXPECT_EQ(state.error, "The local engine did not respond to its connection check.");
  }
  finish();
}

TEST_F(ClientTest, SilenceOnTheRealClockTakesFiveSeconds) {
  {
    client::Client client = start("silent", true);
    client::Page page = client.subscribe();
    EXPECT_EQ(next_connection(page).state, EngineState::Idle);
    // Taken before the command is sent, so the measured span holds the whole limit and a slow
    // machine can only lengthen it.
    auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(page.send(command::Reconnect{}));
    EXPECT_EQ(next_connection(page).state, EngineState::Connecting);
    auto state = next_connection(page);
    EXPECT_EQ(state.error, "The local engine did not respond to its connection check.");
    EXPECT_GE(std::chrono::steady_clock::now() - began, 5s);
  }
  ASSERT_TRUE(m_end->wait());
}

TEST_F(ClientTest, ShutdownKillsAnEngineThatStaysAfterTwoSeconds) {
  // Declared outside the scope because the process is probed after the client and its page are
  // gone.
  std::uint32_t pid = 0;
  {
    client::Client client = start("ignore_shutdown");
    client::Page page = client.subscribe();
    EXPECT_EQ(next_connection(page).state, EngineState::Idle);
    ASSERT_TRUE(page.send(command::Reconnect{}));
    EXPECT_EQ(next_connection(page).state, EngineState::Connecting);
    auto connected = next_connection(page);
    ASSERT_EQ(connected.state, EngineState::Connected);
    pid = connected.pid.value_or(0);
    // Process number 0 would make `kill` below address the test's own process group, which exists,
    // and the probe would never report the engine gone.
    ASSERT_NE(pid, 0u);
  }
  // The result is manual time, so the two seconds of patience are measured without waiting for
  // them in full.
  runtime::Duration waited = finish();
  EXPECT_GE(waited, 2s);
  // `finish` moves in steps of 10 ms and may go a few steps too far before it notices the end; 100
  // ms allow ten of them.
  EXPECT_LE(waited, 2s + 100ms);
  // The engine was killed; its exit is collected in the background.
  bool gone = false;
  for (int attempt = 0; attempt < 200 && !gone; ++attempt) {
    // Signal 0 delivers nothing and only asks whether the process exists. A killed child still
    // exists until its exit is collected, hence the repeated attempts over about two seconds.
    gone = ::kill(static_cast<pid_t>(pid), 0) != 0;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone);
  // The engine was asked to end before it was killed: the request is in its journal although it
  // was ignored.
  EXPECT_EQ(journal().back(), "{\"type\":\"shutdown\"}");
}

TEST_F(ClientTest, AnEngineThatStopsReadingFailsItsWritesAfterTenSeconds) {
  {
    client::Client client = start("deaf");
    client::Page page = client.subscribe();
    EXPECT_EQ(next_connection(page).state, EngineState::Idle);
    ASSERT_TRUE(page.send(command::Reconnect{}));
    EXPECT_EQ(next_connection(page).state, EngineState::Connecting);
    EXPECT_EQ(next_connection(page).state, EngineState::Connected);
    command::Send big = send_command(page.id(), 1, 1);
    // 1 MiB of text is more than the pipe to the engine takes in, so the write stays unfinished
    // while nobody reads.
    big.text.assign(1 << 20, 'x');
    ASSERT_TRUE(page.send(big));
    // The writer's time limit is pending once the pipe is full.
    ASSERT_TRUE(m_clock->wait_for_alarms(1));
    // The limit has to be pending before the clock moves; only then do these ten seconds use it
    // up.
    m_clock->advance(10s);
    auto state = next_connection(page);
    EXPECT_EQ(state.state, EngineState::Disconnected);
    EXPECT_EQ(state.error, "Provider stopped reading input");
    auto done = next_of<event::Done>(page);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->second.error, "Provider stopped reading input");
  }
  finish();
}

TEST_F(ClientTest, ACommandThatCannotBeWrittenFailsAlone) {
  {
    client::Client client = start("normal");
    client::Page page = client.subscribe();
    EXPECT_EQ(next_connection(page).state, EngineState::Idle);
    command::Send bad = send_command(page.id(), 1, 1);
    // The byte 0xFF occurs in no valid UTF-8 text, so this path cannot be put into a command line
    // for the engine.
    bad.cwd = std::string("/tmp/\xff");
    const std::string error = "path contains invalid UTF-8 characters";

    // While no engine runs: no engine starts for it.
    ASSERT_TRUE(page.send(bad));
    // The very next envelope has to be the failed turn; an engine started for this command would
    // show a Connecting state first.
    auto refused = next(page, 5s);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->event, protocol::Event(event::Done{protocol::TurnStatus::Failed, error}));

    // While one runs: the connection stays up and the next turn runs.
    ASSERT_TRUE(page.send(command::Reconnect{}));
    EXPECT_EQ(next_connection(page).state, EngineState::Connecting);
    EXPECT_EQ(next_connection(page).state, EngineState::Connected);
    // Turn 1 was recorded for this chat although it failed. Sent again under the same number it
    // would be dropped without an answer.
    bad.turn = 2;
    ASSERT_TRUE(page.send(bad));
    ASSERT_TRUE(page.send(send_command(page.id(), 1, 3)));
    // Read with `next` so that nothing is skipped: a Disconnected state ahead of the failed turn
    // would show up here.
    auto failed = next(page, 5s);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->turn, 2u);
    EXPECT_EQ(failed->event, protocol::Event(event::Done{protocol::TurnStatus::Failed, error}));
    auto done = next_of<event::Done>(page);
    ASSERT_TRUE(done);
    // The turn sent right behind the bad one completes, so the failure took nothing else with it.
    EXPECT_EQ(done->first.turn, 3u);
    EXPECT_EQ(done->second.status, protocol::TurnStatus::Completed);
  }
  finish();
}

TEST_F(ClientTest, AFailureAnswersOnlyWhatStillWaits) {
  {
    client::Client client = start("no_answer");
    client::Page page = client.subscribe();
    const std::uint64_t id = page.id();
    EXPECT_EQ(next_connection(page).state, EngineState::Idle);
    ASSERT_TRUE(page.send(send_command(id, 1, 1)));
    ASSERT_TRUE(page.send(send_command(id, 2, 1)));
    command::CheckProviders check;
    check.page = id;
    check.check = 4;
    ASSERT_TRUE(page.send(check));
    // Closing chat 1 removes its turn from those that wait, so the engine's end leaves nothing to
    // report for it.
    ASSERT_TRUE(page.send(command::CloseChat{{id, 1}}));
    // A stop does not settle a turn by itself: chat 2 still waits for its end and gets the failure
    // below.
    ASSERT_TRUE(page.send(command::Stop{{id, 2}}));
    EXPECT_EQ(next_connection(page).state, EngineState::Connecting);
    EXPECT_EQ(next_connection(page).state, EngineState::Connected);
    auto state = next_connection(page);
    EXPECT_EQ(state.error, k_unsent);
    // The order is part of the expectation: first the state, then the provider check, then the
    // turn that is still open.
    auto check_failed = next(page);
    ASSERT_TRUE(check_failed);
    EXPECT_EQ(check_failed->event, protocol::Event(event::ProviderCheckFailed{4, std::string(k_unsent)}));
    auto done = next(page);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->chat, (protocol::ChatId{id, 2})) << "the closed chat is not answered";
    EXPECT_FALSE(next(page, 100ms));
  }
  finish();
}

TEST_F(ClientTest, AFullPageHoldsBackTheEngineButNotTheCommands) {
  {
    // The last argument reaches the fake engine as its count; here it is the number of texts for a
    // turn.
    client::Client client = start("flood", false, 400);
    client::Page slow = client.subscribe();
    client::Page other = client.subscribe();
    EXPECT_EQ(next_connection(slow).state, EngineState::Idle);
    EXPECT_EQ(next_connection(other).state, EngineState::Idle);
    ASSERT_TRUE(slow.send(send_command(slow.id(), 1, 1)));
    // Connecting, connected and then texts until the page holds the limit.
    auto deadline = std::chrono::steady_clock::now() + 20s;
    // The slow page is deliberately left unread after its greeting, so its queue grows up to the
    // limit.
    while (slow.events().len() < client::k_backlog_limit && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
    ASSERT_EQ(slow.events().len(), client::k_backlog_limit);
    // Moves both the manual clock and real time on, which gives the connection repeated chances to
    // deliver more; the length must not change.
    for (int round = 0; round < 5; ++round) {
      m_clock->advance(10ms);
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(slow.events().len(), client::k_backlog_limit) << "reading stops at the limit";

    // Commands still reach the engine; its answers wait behind the backlog.
    ASSERT_TRUE(other.send(send_command(other.id(), 1, 1)));
    // The journal shows what the engine received, whether or not its answers get through, so it
    // can prove the delivery while reading is held back.
    auto sent = [&] {
      for (const std::string& line : journal()) {
        if (line.find("\"page\":" + std::to_string(other.id())) != std::string::npos)
          return true;
      }
      return false;
    };
    while (!sent() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(sent());
    // Engine output is read as one stream, so the other page's answers wait too. Its queue may
    // hold connection states but no event of its turn.
    while (auto envelope = other.events().try_recv())
      EXPECT_TRUE(std::holds_alternative<event::Connection>(envelope->event));

    // Draining the slow page lets everything through.
    std::size_t texts = 0;
    bool slow_done = false;
    std::optional<Envelope> other_done;
    // Both pages are drained in the same loop, since their events are mixed in the one stream. The
    // deadline is the one set at the beginning, 20 seconds for the whole test.
    while (!(slow_done && other_done) && std::chrono::steady_clock::now() < deadline) {
      while (auto envelope = slow.events().try_recv()) {
        texts += std::holds_alternative<event::Text>(envelope->event) ? 1 : 0;
        slow_done = slow_done || std::holds_alternative<event::Done>(envelope->event);
      }
      while (auto envelope = other.events().try_recv()) {
        if (std::holds_alternative<event::Done>(envelope->event))
          other_done = *envelope;
      }
      // The client's waits run on the manual clock and would not pass if the test stopped moving
      // it.
      m_clock->advance(10ms);
      std::this_thread::sleep_for(2ms);
    }
    // Holding back loses nothing: all 400 texts arrive, those queued before the pause and those
    // after it.
    EXPECT_EQ(texts, 400u);
    EXPECT_TRUE(slow_done);
    EXPECT_TRUE(other_done);
  }
  finish();
}

TEST_F(ClientTest, TheEngineLogKeepsTheStartLineAndOneMebibyteOfStandardError) {
  {
    // 1,500,000 bytes are more than the 1,048,576 of one mebibyte, so the log has to cut them off.
    client::Client client = start("stderr_flood", false, 1'500'000);
    client::Page page = client.subscribe();
    EXPECT_EQ(next_connection(page).state, EngineState::Idle);
    ASSERT_TRUE(page.send(command::Reconnect{}));
    EXPECT_EQ(next_connection(page).state, EngineState::Connecting);
    auto connected = next_connection(page);
    ASSERT_EQ(connected.state, EngineState::Connected);
    const auto log = m_folder / "data" / "logs" / "engine.log";
    auto deadline = std::chrono::steady_clock::now() + 20s;
    std::error_code error;
    while (std::filesystem::file_size(log, error) < client::k_stderr_log_limit &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    // Leaves time for bytes beyond the limit to arrive; without the pause a log that keeps growing
    // could be read at just the right size.
    std::this_thread::sleep_for(100ms);
    std::ifstream in(log);
    std::string first_line;
    // Takes the start line off, so that the rest is only what the engine wrote to its standard
    // error.
    std::getline(in, first_line);
    EXPECT_TRUE(first_line.ends_with(" engine " + std::to_string(*connected.pid) + " started")) << first_line;
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The limit applies to the engine's output alone; the start line does not use up any of it.
    EXPECT_EQ(rest.size(), client::k_stderr_log_limit);
    // The flood consists of this one letter, so any other byte would be foreign text, such as a
    // second log line, among it.
    EXPECT_EQ(rest.find_first_not_of('e'), std::string::npos);
    // The word `struct` is needed because a function of the same name hides the type.
    struct stat info{};
    ASSERT_EQ(::stat(log.c_str(), &info), 0);
    // The mask drops the file-type bits and leaves the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "logs are the owner's alone";
  }
  finish();
}

}  // namespace
}  // namespace engine::test

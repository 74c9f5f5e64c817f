// The envelope writer's batching, on a manual clock, writing into a real pipe.
#include "engine/server/writer.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/system.h"
#include "engine/base_names.h"
#include "engine/runtime/time.h"
#include "runtime/runtime_fixture.h"

namespace engine::server {
namespace {

using namespace std::chrono_literals;
using protocol::Envelope;
namespace event = protocol::event;

// The page picks the chat, so pieces with the same id but another page belong to a different
// conversation. The final true marks the text as a piece to append, which is what lets the writer
// join it to its neighbours.
Envelope text(std::string id, std::string body, std::uint64_t page = 1) {
  return Envelope{{page, 1}, 1, event::Text{std::move(id), std::move(body), true}};
}
Envelope done() { return Envelope{{1, 1}, 1, event::Done{protocol::TurnStatus::Completed, std::nullopt}}; }
Envelope activity(std::string id) {
  protocol::Activity a;
  a.id = std::move(id);
  return Envelope{{1, 1}, 1, event::Activity{a}};
}

// A writer on a manual clock whose output and diagnostics go to real pipes.
class WriterTest : public ::testing::Test {
 protected:
  // Both pipes are non-blocking so that drain can stop when nothing is left to read. The writer
  // gets bare descriptor numbers, and the fixture's pipes keep ownership, so they must stay open
  // for as long as the writer may write. m_pending is ready here although it is declared further
  // down, because member initialisers run before the constructor body.
  WriterTest() {
    m_output = MUST(system::pipe2(O_NONBLOCK));
    m_diagnostics = MUST(system::pipe2(O_NONBLOCK));
    auto [sender, receiver] = runtime::unbounded<Envelope>();
    m_sender.emplace(std::move(sender));
    WriterOptions options{m_output.write.get(), m_diagnostics.write.get(), 40ms};
    m_writer = m_runtime.runtime.spawn(run_writer(std::move(receiver), m_pending, options));
  }

  // The count goes up before the envelope is sent. The other way round, the writer could take the
  // envelope and count it off first, and the unsigned counter would wrap below zero.
  void send(Envelope envelope) {
    m_pending->fetch_add(1);
    ASSERT_TRUE(m_sender->send(std::move(envelope)));
  }

  // Waits until the writer has taken everything and waits on its batch's
  // deadline, so that advancing the clock is meaningful.
  void settle() {
    ASSERT_TRUE(runtime::test::eventually([&] { return m_pending->load() == 0; }));
    ASSERT_TRUE(runtime::test::eventually([&] { return m_runtime.clock->pending_alarms() >= 1; }));
  }

  static std::string drain(system::Fd& fd) {
    std::string out;
    char buffer[4096];
    for (;;) {
      // Zero means the write end is closed and a negative result usually that the pipe is empty
      // for now; either way the bytes gathered so far are returned, without waiting for more.
      ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
      if (got <= 0)
        return out;
      out.append(buffer, static_cast<std::size_t>(got));
    }
  }
  std::string output() { return drain(m_output.read); }
  std::string diagnostics() { return drain(m_diagnostics.read); }

  // Waits until at least `count` lines have been written.
  std::string wait_lines(std::size_t count) {
    // Reading empties the pipe, so the pieces of successive polls are gathered here. The result
    // may hold more lines than asked for, and fewer if the wait gives up.
    std::string all;
    EXPECT_TRUE(runtime::test::eventually([&] {
      all += output();
      return static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')) >= count;
    }));
    return all;
  }

  // Destroying the sender closes the queue, which is the writer's signal to write what it holds
  // and finish. The reset must come before the join, or the join would wait for a writer that is
  // still waiting for envelopes. The outer result tells whether the task ended, the inner one how.
  Result<void> close_and_join() {
    m_sender.reset();
    auto ended = m_writer.join_blocking();
    EXPECT_TRUE(ended);
    return ended ? *ended : failure("writer task failed");
  }

  runtime::test::ManualRuntime m_runtime;
  system::Pipe m_output;
  system::Pipe m_diagnostics;
  // Counts the envelopes sent but not yet taken; it is shared with the writer, which lowers it.
  std::shared_ptr<std::atomic<std::size_t>> m_pending = std::make_shared<std::atomic<std::size_t>>(0);
  std::optional<runtime::UnboundedSender<Envelope>> m_sender;
  runtime::JoinHandle<Result<void>> m_writer;
};

// Three envelopes with the same chat and id become one line whose text is the pieces in the order
// sent. The clock is manual, so nothing can be due before it is advanced by the full 40 ms.
TEST_F(WriterTest, StreamedPiecesWaitForTheDelayAndMerge) {
  send(text("a", "one "));
  send(text("a", "two "));
  send(text("a", "three"));
  settle();
  EXPECT_EQ(output(), "") << "held until the batch's delay has passed";
  m_runtime.clock->advance(40ms);
  std::string lines = wait_lines(1);
  EXPECT_EQ(lines, "{\"chat\":{\"page\":1,\"thread\":1},\"turn\":1,\"event\":{\"type\":\"text\",\"id\":\"a\",\"text\":"
                   "\"one two three\",\"append\":true}}\n");
  EXPECT_TRUE(close_and_join());
}

// No clock is advanced before the first wait, so only the done can have pushed the two texts out.
// They keep their order and stay separate, since they belong to different chats.
TEST_F(WriterTest, AnImmediateEventWritesEverythingHeldBeforeIt) {
  send(text("a", "x"));
  send(text("b", "y", 2));
  send(done());
  std::string lines = wait_lines(3);
  EXPECT_LT(lines.find("\"text\":\"x\""), lines.find("\"text\":\"y\""));
  EXPECT_LT(lines.find("\"text\":\"y\""), lines.find("\"done\""));
  send(text("a", "after"));
  send(activity("t"));
  send(text("a", "again"));
  // The clock has still not moved, so these two lines are "after" and the activity: an activity is
  // written at once too and takes the earlier text with it. The later "again" starts a new batch
  // and needs its own 40 ms.
  std::string more = wait_lines(2);
  EXPECT_NE(more.find("\"after\""), std::string::npos) << "not merged across the activity";
  settle();
  m_runtime.clock->advance(40ms);
  EXPECT_NE(wait_lines(1).find("\"again\""), std::string::npos);
  EXPECT_TRUE(close_and_join());
}

// The delay runs from the first piece of a batch, not from the latest. Here 30 + 15 = 45 ms have
// passed since "1" but only 15 ms since "2", so a deadline restarted by each piece would still be
// holding both.
TEST_F(WriterTest, ASteadyStreamIsStillWrittenEveryDelay) {
  send(text("a", "1"));
  settle();
  m_runtime.clock->advance(30ms);
  send(text("a", "2"));
  settle();
  m_runtime.clock->advance(15ms);
  // 45 ms after the first piece: the batch must go out although pieces keep coming.
  send(text("a", "3"));
  std::string lines = wait_lines(1);
  // The closing quote is left out of the search on purpose: "3" may or may not have joined the
  // batch before it was written, so both "12" and "123" are right.
  EXPECT_NE(lines.find("\"text\":\"12"), std::string::npos) << lines;
  EXPECT_TRUE(close_and_join());
}

TEST_F(WriterTest, HeldPiecesAreWrittenWhenTheQueueCloses) {
  send(text("a", "last words"));
  settle();
  // The clock never moves here, so closing the queue is the only thing that can release the text.
  // Output is read after the join, when the write is already complete, and needs no waiting.
  EXPECT_TRUE(close_and_join());
  EXPECT_NE(output().find("last words"), std::string::npos);
}

TEST_F(WriterTest, AnEnvelopeThatCannotBeWrittenGoesOutAsItsReplacement) {
  protocol::KnownFolder latin;
  latin.path = std::filesystem::path("/home/u/caf\xE9");
  protocol::KnownFolder plain;
  plain.path = std::filesystem::path("/home/u/web");
  send(Envelope{{3, 0}, 0, event::FoldersListed{7, {latin, plain}}});
  send(Envelope{{3, 0}, 0, event::LimitsRead{protocol::Provider::Codex, std::filesystem::path("/a/\xFF"), {}, {}, 0}});
  send(done());
  std::string lines = wait_lines(3);
  std::vector<Envelope> read;
  for (std::size_t start = 0; start < lines.size();) {
    const std::size_t end = lines.find('\n', start);
    // The view ends before the newline, so the decoder sees one bare envelope at a time.
    Result<Envelope> envelope = protocol::decode_envelope(std::string_view(lines).substr(start, end - start));
    ASSERT_TRUE(envelope) << envelope.error().message;
    read.push_back(std::move(*envelope));
    start = end + 1;
  }
  ASSERT_EQ(read.size(), 3u);
  // The list answers its request with the folders it can name.
  EXPECT_EQ(read[0], (Envelope{{3, 0}, 0, event::FoldersListed{7, {plain}}}));
  // The limits answer says why, for the folder as near as text can name it.
  const auto* limits = std::get_if<event::LimitsRead>(&read[1].event);
  ASSERT_TRUE(limits);
  EXPECT_EQ(limits->dir, std::filesystem::path("/a/\xEF\xBF\xBD"));
  EXPECT_EQ(limits->error, "The engine could not send an answer: path contains invalid UTF-8 characters.");
  EXPECT_EQ(read[2], done());
  // Two notes for three envelopes: the done could be written as it was. The reason is the same as
  // in the limits answer, which wraps it in a sentence and adds a full stop.
  EXPECT_EQ(diagnostics(), "Replaced an engine event that cannot be written: path contains invalid UTF-8 characters\n"
                           "Replaced an engine event that cannot be written: path contains invalid UTF-8 characters\n");
  EXPECT_TRUE(close_and_join());
}

// The replacement keeps the chat, the turn and the request number (2, 3, 4 and 5 below), so
// whoever asked can match the answer to the question. Kinds with a place for an error carry the
// reason there; the account answer in the table carries none, and a plain text turns into a failed
// done, which ends the turn.
TEST(WriterReplacement, EachKindAnswersWhatWaitsOnIt) {
  const std::string why = "The engine could not send an answer: bad.";
  const protocol::ChatId chat{4, 9};
  struct Case {
    const char* what;
    protocol::Event event;
    protocol::Event replacement;
  };
  const Case cases[] = {
      {"capabilities", event::CapabilitiesChecked{2, {}}, event::CapabilitiesChecked{2, {{}, {why}}}},
      {"providers", event::ProvidersChecked{3, {}}, event::ProviderCheckFailed{3, why}},
      {"sessions", event::SessionsListed{4, {}, std::nullopt}, event::SessionsListed{4, {}, why}},
      {"a session", event::SessionOpened{5, std::string("s"), {}, std::nullopt},
       event::SessionOpened{5, std::nullopt, {}, why}},
      {"a sign-in", event::AccountSignIn{"/acc/\xE9", protocol::sign_in::Failed{"x"}},
       event::AccountSignIn{"/acc/\xEF\xBF\xBD", protocol::sign_in::Failed{why}}},
      {"an account", event::AccountChecked{protocol::Provider::Claude, std::nullopt, std::nullopt, {}},
       event::AccountChecked{protocol::Provider::Claude, std::nullopt, std::nullopt, {}}},
      {"anything else ends the turn", event::Text{"t", "words", true}, event::Done{protocol::TurnStatus::Failed, why}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(unwritable_replacement(Envelope{chat, 6, c.event}, "bad"), (Envelope{chat, 6, c.replacement}));
  }
}

TEST_F(WriterTest, AFailedWriteEndsTheWriter) {
  // The engine ignores the signal so that the write fails where it is made.
  ::signal(SIGPIPE, SIG_IGN);
  // With the only read end closed, the next write fails with EPIPE, whose message is "Broken
  // pipe".
  m_output.read.reset();
  send(done());
  // The sender is still open at this point, so the writer can only have ended because of the
  // failed write.
  auto ended = m_writer.join_blocking();
  ASSERT_TRUE(ended);
  ASSERT_FALSE(*ended);
  EXPECT_NE(ended->error().message.find("Broken pipe"), std::string::npos) << ended->error().message;
}

}  // namespace
}  // namespace engine::server

namespace engine::server {
namespace {

// A clock that moves one millisecond every time it is read: time passes while
// the writer works through a queue that never runs empty.
class TickingClock final : public runtime::Clock {
 public:
  // The interface makes this a const call although it moves time, which is why the inner clock is
  // mutable. Time passes per reading, not per real millisecond, so the test does not depend on the
  // machine's speed.
  runtime::Instant now() const override {
    m_inner.advance(std::chrono::milliseconds(1));
    return m_inner.now();
  }
  std::unique_ptr<runtime::Alarm> alarm(runtime::Instant deadline,
                                        std::weak_ptr<runtime::detail::Waker> waker) override {
    // Alarms are set on the same inner clock that now() moves, so deadlines and readings share one
    // timeline.
    return m_inner.alarm(deadline, std::move(waker));
  }

 private:
  mutable runtime::ManualClock m_inner;
};

// All 200 pieces are queued before the writer starts, so it never has to wait for input. A writer
// that looked at its deadline only when the queue ran empty would put everything in one line.
TEST(WriterDeadlineTest, AQueueThatNeverEmptiesStillFlushesEveryDelay) {
  auto clock = std::make_shared<TickingClock>();
  runtime::Runtime runtime(runtime::RuntimeOptions{.clock = clock});
  system::Pipe output = MUST(system::pipe2(O_NONBLOCK));
  auto [sender, receiver] = runtime::unbounded<protocol::Envelope>();
  auto pending = std::make_shared<std::atomic<std::size_t>>(0);
  for (int i = 0; i < 200; ++i) {
    pending->fetch_add(1);
    ASSERT_TRUE(sender.send(protocol::Envelope{{1, 1}, 1, protocol::event::Text{"a", "x", true}}));
  }
  {
    // The sender moves into a local that dies at the brace, which closes the queue; otherwise
    // run_writer would wait for more after the last piece and never return.
    auto dropped = std::move(sender);
  }
  // Diagnostics share the output pipe, so a stray note would show up as a line that does not
  // decode and fail the test.
  WriterOptions options{output.write.get(), output.write.get(), std::chrono::milliseconds(40)};
  auto ended = runtime::test::run_guarded(runtime, run_writer(std::move(receiver), pending, options));
  ASSERT_TRUE(ended && *ended);
  std::string all;
  char buffer[65536];
  // The write end is still open, so the loop ends when the non-blocking read finds the pipe empty,
  // not at an end of file.
  for (ssize_t got; (got = ::read(output.read.get(), buffer, sizeof buffer)) > 0;)
    all.append(buffer, static_cast<std::size_t>(got));
  EXPECT_GE(std::count(all.begin(), all.end(), '\n'), 2) << "the 200 pieces must not all wait for one batch";
  std::size_t pieces = 0;
  for (std::size_t at = 0, next; (next = all.find('\n', at)) != std::string::npos; at = next + 1) {
    auto line = protocol::decode_envelope(std::string_view(all).substr(at, next - at));
    ASSERT_TRUE(line);
    // Each piece is a single "x", so the summed text length counts the pieces however they were
    // merged: lines of 150 and 50 letters would also give 200.
    pieces += std::get<protocol::event::Text>(line->event).text.size();
  }
  EXPECT_EQ(pieces, 200u) << "and none is lost";
}

}  // namespace
}  // namespace engine::server

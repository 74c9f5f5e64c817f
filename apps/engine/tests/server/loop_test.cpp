// The command loop in one process, end to end: commands go in through a real
// pipe, envelopes come out of another, and the page jobs are held by the test
// so that it decides when each one answers and can see which were aborted.
#include "engine/server/loop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/system.h"
#include "engine/base_names.h"
#include "engine/runtime/runtime.h"
#include "runtime/runtime_fixture.h"
#include "support/pipe_lines.h"

namespace engine::server {
namespace {

using namespace std::chrono_literals;
namespace command = protocol::command;
namespace event = protocol::event;
using protocol::Envelope;
using runtime::test::eventually;

// Whether `condition` comes to hold within `limit`: only for showing that
// something does not happen while the test holds the cause in place.
template <class Condition>
bool eventually_within(std::chrono::milliseconds limit, Condition condition) {
  auto give_up = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < give_up) {
    if (condition())
      return true;
    std::this_thread::sleep_for(1ms);
  }
  return condition();
}

constexpr std::string_view k_setup_busy = "Another setup action is still running.";
constexpr std::string_view k_sign_in_busy = "Another sign-in is still running. Finish or cancel it, then try again.";

// One job that the loop started, as the test sees it. Shared between the
// job's frame and the test thread.
struct JobRecord {
  explicit JobRecord(runtime::UnboundedSender<bool> go_ahead) : go(std::move(go_ahead)) {}

  std::string kind;
  std::uint64_t page = 0;
  std::uint64_t check = 0;
  runtime::UnboundedSender<bool> go;
  // Set at the end of a body that ran to its end.
  std::atomic<bool> completed{false};
  // Set once a lingering job has sent its last answer.
  std::atomic<bool> answered{false};
  // Set when the frame goes, by return or by abort.
  std::atomic<bool> ended{false};
  // Envelopes a session has handed to the loop.
  std::atomic<std::size_t> sent{0};

  // The test's go-ahead: the job answers and ends.
  void release() { (void)go.send(true); }
  bool aborted() const { return ended.load() && !completed.load(); }

  std::vector<std::string> codes() {
    std::lock_guard lock(mutex);
    return received_codes;
  }
  void add_code(std::string code) {
    std::lock_guard lock(mutex);
    received_codes.push_back(std::move(code));
  }

 private:
  std::mutex mutex;
  std::vector<std::string> received_codes;
};

// Lives in a job's frame: an abort destroys the frame without finishing the
// body, so only this destructor can tell that the frame is gone.
struct EndMark {
  std::shared_ptr<JobRecord> record;
  ~EndMark() { record->ended = true; }
};

struct Held {
  std::shared_ptr<JobRecord> record;
  runtime::Receiver<bool> go;
};

// Jobs that wait for the test's go-ahead before they answer. Sign-ins take
// codes until their queue closes, then wait for the go-ahead; a session sends
// a burst of status envelopes, then follows its command queue until it closes.
class HeldJobs final : public Jobs {
 public:
  std::size_t session_burst = 0;
  // Setup actions and sign-ins that, once they have answered, wind down only
  // at a second go-ahead: a task that is still ending after its last answer.
  bool linger = false;

  std::shared_ptr<JobRecord> find(std::string_view kind, std::uint64_t page, std::uint64_t check = 0) {
    std::lock_guard lock(m_mutex);
    for (auto& record : m_records)
      if (record->kind == kind && record->page == page && record->check == check)
        return record;
    return nullptr;
  }
  // The job once it has started (null, with a failure, if it never does).
  std::shared_ptr<JobRecord> started(std::string_view kind, std::uint64_t page, std::uint64_t check = 0) {
    std::shared_ptr<JobRecord> found;
    EXPECT_TRUE(eventually([&] { return (found = find(kind, page, check)) != nullptr; }))
        << kind << " for page " << page << " check " << check << " never started";
    return found;
  }
  std::size_t count(std::string_view kind) {
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(
        std::count_if(m_records.begin(), m_records.end(), [&](const auto& r) { return r->kind == kind; }));
  }
  // Records of one kind in start order.
  std::vector<std::shared_ptr<JobRecord>> all(std::string_view kind) {
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<JobRecord>> out;
    for (auto& record : m_records)
      if (record->kind == kind)
        out.push_back(record);
    return out;
  }
  void release_all() {
    std::lock_guard lock(m_mutex);
    for (auto& record : m_records)
      record->release();
  }

  boost::asio::awaitable<void> session(SessionStart start, runtime::Sender<Envelope> to_loop) override {
    Held held = add("session", start.chat.page, start.chat.thread);
    EndMark mark{held.record};
    if (start.previous) {
      runtime::Join<void> previous = start.previous->join();
      auto ended = co_await std::move(previous);
      (void)ended;
    }
    runtime::Recv<protocol::Command> first_command = start.commands.recv();
    std::optional<protocol::Command> first = co_await std::move(first_command);
    if (!first)
      co_return;
    std::uint64_t turn = std::get<command::Send>(*first).turn;
    for (std::size_t i = 0; i < session_burst; ++i) {
      Envelope status{start.chat, turn, event::Status{std::to_string(i)}};
      runtime::Send<Envelope> sending = to_loop.send(std::move(status));
      auto sent = co_await std::move(sending);
      if (!sent)
        co_return;
      held.record->sent.fetch_add(1);
    }
    for (;;) {
      runtime::Recv<protocol::Command> next_command = start.commands.recv();
      std::optional<protocol::Command> next = co_await std::move(next_command);
      if (!next)
        break;
    }
    held.record->completed = true;
  }

  boost::asio::awaitable<void> rewind(RewindStart start, Outgoing out) override {
    return m_unsupported.rewind(std::move(start), std::move(out));
  }

  boost::asio::awaitable<void> check_capabilities(command::CheckCapabilities c,
                                                  runtime::Sender<Envelope> to_loop) override {
    Held held = add("check_capabilities", c.page, c.check);
    EndMark mark{held.record};
    runtime::Recv<bool> waiting = held.go.recv();
    std::optional<bool> go = co_await std::move(waiting);
    if (go) {
      Envelope answer = page_answer(c.page, event::CapabilitiesChecked{c.check, {}});
      runtime::Send<Envelope> sending = to_loop.send(std::move(answer));
      auto sent = co_await std::move(sending);
      (void)sent;
    }
    held.record->completed = true;
  }

  boost::asio::awaitable<void> check_providers(command::CheckProviders c, runtime::Sender<Envelope> to_loop) override {
    Held held = add("check_providers", c.page, c.check);
    EndMark mark{held.record};
    runtime::Recv<bool> waiting = held.go.recv();
    std::optional<bool> go = co_await std::move(waiting);
    if (go) {
      Envelope answer = page_answer(c.page, event::ProvidersChecked{c.check, {}});
      runtime::Send<Envelope> sending = to_loop.send(std::move(answer));
      auto sent = co_await std::move(sending);
      (void)sent;
    }
    held.record->completed = true;
  }

  boost::asio::awaitable<void> list_sessions(command::ListSessions c, Outgoing out) override {
    Held held = add("list_sessions", c.page, c.check);
    EndMark mark{held.record};
    runtime::Recv<bool> waiting = held.go.recv();
    std::optional<bool> go = co_await std::move(waiting);
    if (go)
      (void)out.send(page_answer(c.page, event::SessionsListed{c.check, {}, std::nullopt}));
    held.record->completed = true;
  }

  boost::asio::awaitable<void> open_session(command::OpenSession c, Outgoing out) override {
    Held held = add("open_session", c.page, c.check);
    EndMark mark{held.record};
    runtime::Recv<bool> waiting = held.go.recv();
    std::optional<bool> go = co_await std::move(waiting);
    if (go)
      (void)out.send(page_answer(c.page, event::SessionOpened{c.check, std::nullopt, {}, std::nullopt}));
    held.record->completed = true;
  }

  boost::asio::awaitable<void> list_folders(command::ListFolders c, Outgoing out) override {
    Held held = add("list_folders", c.page, c.check);
    EndMark mark{held.record};
    runtime::Recv<bool> waiting = held.go.recv();
    std::optional<bool> go = co_await std::move(waiting);
    if (go)
      (void)out.send(page_answer(c.page, event::FoldersListed{c.check, {}}));
    held.record->completed = true;
  }

  boost::asio::awaitable<void> fork(command::Fork c, Outgoing out) override {
    return m_unsupported.fork(std::move(c), std::move(out));
  }

  // Numbered by start order within the page, so that the test can tell a
  // second action from the first.
  boost::asio::awaitable<void> provider_action(command::ProviderAction c, Outgoing out) override {
    Held held = add("provider_action", c.page, count("provider_action"));
    EndMark mark{held.record};
    runtime::Recv<bool> waiting = held.go.recv();
    std::optional<bool> go = co_await std::move(waiting);
    if (go)
      (void)out.send(page_answer(c.page, event::ProviderActionDone{c.action, std::nullopt}));
    co_await wind_down(held);
    held.record->completed = true;
  }

  boost::asio::awaitable<void> account_sign_in(command::AccountSignIn c, runtime::Receiver<std::string> codes,
                                               Outgoing out) override {
    Held held = add("account_sign_in", c.page, count("account_sign_in"));
    EndMark mark{held.record};
    // A lingering sign-in answers while its codes queue is still open.
    while (!linger) {
      runtime::Recv<std::string> next_code = codes.recv();
      std::optional<std::string> code = co_await std::move(next_code);
      if (!code)
        break;
      held.record->add_code(std::move(*code));
    }
    // A real sign-in still has its program to end after the queue closes:
    // held here, so that only an abort or the test's go-ahead ends it.
    runtime::Recv<bool> waiting = held.go.recv();
    std::optional<bool> go = co_await std::move(waiting);
    (void)go;
    (void)out.send(page_answer(c.page, event::AccountSignIn{c.dir, protocol::sign_in::Failed{"queue closed"}}));
    co_await wind_down(held);
    held.record->completed = true;
  }

  boost::asio::awaitable<void> account_check(command::AccountCheck c, Outgoing out) override {
    return m_unsupported.account_check(std::move(c), std::move(out));
  }
  boost::asio::awaitable<void> read_limits(command::ReadLimits c, Outgoing out) override {
    return m_unsupported.read_limits(std::move(c), std::move(out));
  }

 private:
  boost::asio::awaitable<void> wind_down(Held& held) {
    if (!linger)
      co_return;
    held.record->answered = true;
    runtime::Recv<bool> waiting = held.go.recv();
    std::optional<bool> go = co_await std::move(waiting);
    (void)go;
  }

  Held add(std::string_view kind, std::uint64_t page, std::uint64_t check) {
    auto [go, go_receiver] = runtime::unbounded<bool>();
    auto record = std::make_shared<JobRecord>(std::move(go));
    record->kind = std::string(kind);
    record->page = page;
    record->check = check;
    std::lock_guard lock(m_mutex);
    m_records.push_back(record);
    return Held{std::move(record), std::move(go_receiver)};
  }

  UnsupportedJobs m_unsupported;
  std::mutex m_mutex;
  std::vector<std::shared_ptr<JobRecord>> m_records;
};

template <class E>
const E* as(const Envelope& envelope) {
  return std::get_if<E>(&envelope.event);
}

std::string describe(const std::vector<Envelope>& envelopes) {
  std::string out;
  for (const Envelope& envelope : envelopes) {
    std::string line;
    (void)protocol::encode_envelope(line, envelope);
    out += line + "\n";
  }
  return out;
}

// The loop on a real runtime, fed through a pipe, writing into a pipe.
class LoopTest : public ::testing::Test {
 protected:
  void start(LoopOptions options = {}) {
    m_input = MUST(system::pipe2());
    m_output = MUST(system::pipe2());
    m_diagnostics = MUST(system::pipe2());
    // Only the test's ends are non-blocking: the loop's writer must stall
    // on a full pipe as it would on a slow desktop.
    ASSERT_EQ(::fcntl(m_output.read.get(), F_SETFL, O_NONBLOCK), 0);
    ASSERT_EQ(::fcntl(m_diagnostics.read.get(), F_SETFL, O_NONBLOCK), 0);
    options.input_fd = m_input.read.get();
    options.diagnostics_fd = m_diagnostics.write.get();
    options.writer.output_fd = m_output.write.get();
    options.writer.diagnostics_fd = m_diagnostics.write.get();
    m_run = m_runtime.spawn(run(m_jobs, options));
  }

  void TearDown() override {
    if (m_run.valid())
      finish();
  }

  void send(const protocol::Command& c) {
    std::string line = MUST(protocol::encode_command(c));
    line += '\n';
    ASSERT_TRUE(system::write_all(m_input.write.get(), line));
  }

  void close_input() { m_input.write.reset(); }

  // Reads envelopes until one satisfies `last`; returns those before it and
  // keeps the match in `matched`. A hang-guard expiry fails the test.
  template <class Predicate>
  std::vector<Envelope> read_until(Predicate last, Envelope* matched = nullptr) {
    std::vector<Envelope> before;
    auto give_up = std::chrono::steady_clock::now() + runtime::test::hang_guard;
    for (;;) {
      while (auto line = test::take_line(m_read_buffer)) {
        Result<Envelope> decoded = protocol::decode_envelope(*line);
        if (!decoded) {
          ADD_FAILURE() << "not an envelope: " << *line << ": " << decoded.error().message;
          continue;
        }
        if (last(*decoded)) {
          if (matched)
            *matched = std::move(*decoded);
          return before;
        }
        before.push_back(std::move(*decoded));
      }
      if (std::chrono::steady_clock::now() > give_up) {
        ADD_FAILURE() << "the awaited envelope never came; read instead:\n" << describe(before);
        return before;
      }
      test::fill(m_output, m_read_buffer);
    }
  }

  // A `reconnect` goes through the loop behind every command written before
  // it, and its answer through the writer behind every answer the loop gave
  // before: so what comes before the answer is all those commands caused.
  std::vector<Envelope> through_reconnect() {
    send(command::Reconnect{});
    return read_until([](const Envelope& e) { return as<event::Connection>(e) != nullptr; });
  }

  // A capability check on a page of its own whose answer follows, on the one
  // session channel, every check answer already sent: so what comes before it
  // is all those answers let through. Jobs released before must have
  // completed their send.
  std::vector<Envelope> through_check_channel() {
    std::uint64_t check = ++m_marker_check;
    send(command::CheckCapabilities{k_marker_page, check, protocol::Provider::Codex, "/tmp"});
    std::shared_ptr<JobRecord> marker = m_jobs.started("check_capabilities", k_marker_page, check);
    if (!marker)
      return {};
    marker->release();
    return read_until([&](const Envelope& e) {
      auto* checked = as<event::CapabilitiesChecked>(e);
      return checked && e.chat.page == k_marker_page && checked->check == check;
    });
  }

  // Releases a held job and waits until its answer has been handed on.
  static void answer(const std::shared_ptr<JobRecord>& job) {
    ASSERT_TRUE(job);
    job->release();
    ASSERT_TRUE(eventually([&] { return job->completed.load(); }));
  }

  // Ends the input, lets every held job answer and waits for the loop,
  // reading its output meanwhile so that the writer never stalls.
  void finish() {
    close_input();
    m_jobs.release_all();
    auto give_up = std::chrono::steady_clock::now() + runtime::test::hang_guard;
    while (!m_run.wait_blocking_for(1ms)) {
      std::string ignored;
      test::fill(m_output, ignored);
      if (std::chrono::steady_clock::now() > give_up) {
        ADD_FAILURE() << "the loop did not end within the hang guard";
        m_runtime.shutdown();
        break;
      }
    }
    runtime::JoinResult<Result<void>> ended = m_run.join_blocking();
    m_run = {};
    ASSERT_TRUE(ended) << ended.error().message;
    EXPECT_TRUE(*ended) << ended->error().message;
    std::string diagnostics;
    test::fill(m_diagnostics, diagnostics);
    EXPECT_EQ(diagnostics, "");
  }

  static constexpr std::uint64_t k_marker_page = 999;

  HeldJobs m_jobs;
  system::Pipe m_input;
  system::Pipe m_output;
  system::Pipe m_diagnostics;
  runtime::Runtime m_runtime;
  runtime::JoinHandle<Result<void>> m_run;

 private:
  std::string m_read_buffer;
  std::uint64_t m_marker_check = 0;
};

// ---------------------------------------------------------------------------
// Checks: only the latest request of a page is answered.

TEST_F(LoopTest, OnlyTheLatestCheckOfAPageIsAnsweredWhicheverJobAnswersFirst) {
  start();
  using protocol::Provider;
  send(command::CheckProviders{1, 1, "/tmp", {}});
  send(command::CheckProviders{1, 2, "/tmp", {}});
  send(command::CheckProviders{2, 1, "/tmp", {}});
  send(command::CheckProviders{2, 2, "/tmp", {}});
  send(command::CheckCapabilities{3, 1, Provider::Claude, "/tmp"});
  send(command::CheckCapabilities{3, 2, Provider::Claude, "/tmp"});
  // Every check has reached the loop before any answers: an answer that
  // overtook a later check of its page would rightly be the latest one then.
  ASSERT_TRUE(eventually([&] {
    return m_jobs.count("check_providers") == 4 && m_jobs.count("check_capabilities") == 2;
  }));

  // Page 1: the newer check answers first, the older one after it.
  answer(m_jobs.started("check_providers", 1, 2));
  answer(m_jobs.started("check_providers", 1, 1));
  // Page 2: the older check answers first.
  answer(m_jobs.started("check_providers", 2, 1));
  answer(m_jobs.started("check_providers", 2, 2));
  // Capabilities: the older check answers first.
  answer(m_jobs.started("check_capabilities", 3, 1));
  answer(m_jobs.started("check_capabilities", 3, 2));

  std::vector<Envelope> out = through_check_channel();
  ASSERT_EQ(out.size(), 3u) << describe(out);
  EXPECT_EQ(out[0], page_answer(1, event::ProvidersChecked{2, {}}));
  EXPECT_EQ(out[1], page_answer(2, event::ProvidersChecked{2, {}}));
  EXPECT_EQ(out[2], page_answer(3, event::CapabilitiesChecked{2, {}}));
  // A replaced check is detached, not aborted: it still ran to its end.
  EXPECT_FALSE(m_jobs.find("check_providers", 1, 1)->aborted());
  EXPECT_FALSE(m_jobs.find("check_capabilities", 3, 1)->aborted());
}

TEST_F(LoopTest, ACheckIsAnsweredAtMostOnceEvenWhenItsNumberIsRepeated) {
  start();
  // The same check number asked twice for one page: both jobs answer, the
  // first answer uses up the page's entry and the second is dropped.
  send(command::CheckProviders{4, 7, "/tmp", {}});
  std::shared_ptr<JobRecord> first = m_jobs.started("check_providers", 4, 7);
  ASSERT_TRUE(first);
  send(command::CheckProviders{4, 7, "/tmp", {}});
  ASSERT_TRUE(eventually([&] { return m_jobs.count("check_providers") == 2; }));
  answer(first);
  m_jobs.release_all();
  ASSERT_TRUE(eventually([&] {
    auto jobs = m_jobs.all("check_providers");
    return jobs.size() == 2 && jobs[0]->completed && jobs[1]->completed;
  }));
  std::vector<Envelope> out = through_check_channel();
  ASSERT_EQ(out.size(), 1u) << describe(out);
  EXPECT_EQ(out[0], page_answer(4, event::ProvidersChecked{7, {}}));
}

TEST_F(LoopTest, ClosingAPageDropsTheAnswersOfItsRunningChecks) {
  start();
  send(command::CheckProviders{6, 1, "/tmp", {}});
  send(command::CheckCapabilities{6, 1, protocol::Provider::Codex, "/tmp"});
  std::shared_ptr<JobRecord> providers = m_jobs.started("check_providers", 6, 1);
  std::shared_ptr<JobRecord> capabilities = m_jobs.started("check_capabilities", 6, 1);
  send(command::ClosePage{6});
  // Once the reconnect is answered, the close was handled.
  std::vector<Envelope> before_close = through_reconnect();
  EXPECT_TRUE(before_close.empty()) << describe(before_close);

  answer(providers);
  answer(capabilities);
  std::vector<Envelope> out = through_check_channel();
  EXPECT_TRUE(out.empty()) << describe(out);
  // Closing a page lets its checks run on; only their answers are dropped.
  EXPECT_FALSE(providers->aborted());
  EXPECT_FALSE(capabilities->aborted());
}

// ---------------------------------------------------------------------------
// History jobs: one per page, the latest.

TEST_F(LoopTest, ANewHistoryJobAbortsThePagesRunningOne) {
  start();
  using protocol::Provider;
  send(command::ListSessions{3, 1, Provider::Codex, "/tmp", {}});
  std::shared_ptr<JobRecord> listing = m_jobs.started("list_sessions", 3, 1);
  send(command::OpenSession{3, 2, Provider::Codex, "/tmp", "s-1"});
  std::shared_ptr<JobRecord> opening = m_jobs.started("open_session", 3, 2);
  ASSERT_TRUE(listing && opening);
  ASSERT_TRUE(eventually([&] { return listing->ended.load(); }));
  EXPECT_TRUE(listing->aborted());

  // Another page's history job is not touched.
  send(command::ListSessions{8, 1, Provider::Codex, "/tmp", {}});
  std::shared_ptr<JobRecord> other_page = m_jobs.started("list_sessions", 8, 1);

  listing->release();
  answer(opening);
  std::vector<Envelope> out = through_reconnect();
  ASSERT_EQ(out.size(), 1u) << describe(out);
  EXPECT_EQ(out[0], page_answer(3, event::SessionOpened{2, std::nullopt, {}, std::nullopt}));

  // Twice the same kind: the first listing is aborted as well.
  send(command::ListSessions{3, 3, Provider::Codex, "/tmp", {}});
  std::shared_ptr<JobRecord> third = m_jobs.started("list_sessions", 3, 3);
  send(command::ListSessions{3, 4, Provider::Codex, "/tmp", {}});
  std::shared_ptr<JobRecord> fourth = m_jobs.started("list_sessions", 3, 4);
  ASSERT_TRUE(third && fourth);
  ASSERT_TRUE(eventually([&] { return third->ended.load(); }));
  EXPECT_TRUE(third->aborted());
  third->release();
  answer(fourth);
  answer(other_page);
  out = through_reconnect();
  ASSERT_EQ(out.size(), 2u) << describe(out);
  EXPECT_EQ(out[0], page_answer(3, event::SessionsListed{4, {}, std::nullopt}));
  EXPECT_EQ(out[1], page_answer(8, event::SessionsListed{1, {}, std::nullopt}));
}

TEST_F(LoopTest, ClosingAPageAbortsItsHistoryJob) {
  start();
  send(command::ListSessions{5, 1, protocol::Provider::Codex, "/tmp", {}});
  std::shared_ptr<JobRecord> listing = m_jobs.started("list_sessions", 5, 1);
  ASSERT_TRUE(listing);
  send(command::ClosePage{5});
  ASSERT_TRUE(eventually([&] { return listing->ended.load(); }));
  EXPECT_TRUE(listing->aborted());
  listing->release();
  std::vector<Envelope> out = through_reconnect();
  EXPECT_TRUE(out.empty()) << describe(out);
}

// ---------------------------------------------------------------------------
// Setup actions.

TEST_F(LoopTest, ASecondAntigravityActionIsRefusedWhileTheFirstRuns) {
  start();
  using protocol::Provider;
  using Action = protocol::ProviderAction;
  send(command::ProviderAction{2, Provider::Antigravity, Action::Install});
  std::shared_ptr<JobRecord> first = m_jobs.started("provider_action", 2, 0);
  ASSERT_TRUE(first);
  send(command::ProviderAction{2, Provider::Antigravity, Action::SignIn});
  // Another page is not busy.
  send(command::ProviderAction{3, Provider::Antigravity, Action::Install});
  std::shared_ptr<JobRecord> other_page = m_jobs.started("provider_action", 3, 1);
  std::vector<Envelope> out = through_reconnect();
  ASSERT_EQ(out.size(), 1u) << describe(out);
  EXPECT_EQ(out[0], page_answer(2, event::ProviderActionDone{Action::SignIn, std::string(k_setup_busy)}));
  EXPECT_FALSE(first->ended.load()) << "a refusal must not disturb the running action";

  answer(first);
  answer(other_page);
  out = through_reconnect();
  ASSERT_EQ(out.size(), 2u) << describe(out);
  EXPECT_EQ(out[0], page_answer(2, event::ProviderActionDone{Action::Install, std::nullopt}));
  EXPECT_EQ(out[1], page_answer(3, event::ProviderActionDone{Action::Install, std::nullopt}));

  // Once the first has ended a new action starts.
  send(command::ProviderAction{2, Provider::Antigravity, Action::SignOut});
  std::shared_ptr<JobRecord> third = m_jobs.started("provider_action", 2, 2);
  answer(third);
  out = through_reconnect();
  ASSERT_EQ(out.size(), 1u) << describe(out);
  EXPECT_EQ(out[0], page_answer(2, event::ProviderActionDone{Action::SignOut, std::nullopt}));
}

// The desktop may send the next action as soon as it reads the last answer
// of one, while that job's task is still ending on another thread.
TEST_F(LoopTest, AnActionOrSignInThatHasAnsweredNoLongerHoldsItsPage) {
  m_jobs.linger = true;
  start();
  using protocol::Provider;
  using Action = protocol::ProviderAction;
  send(command::ProviderAction{2, Provider::Antigravity, Action::Install});
  send(command::AccountSignIn{2, Provider::Codex, "/tmp/acct-a"});
  std::shared_ptr<JobRecord> action = m_jobs.started("provider_action", 2, 0);
  std::shared_ptr<JobRecord> sign_in = m_jobs.started("account_sign_in", 2, 0);
  ASSERT_TRUE(action && sign_in);
  action->release();
  sign_in->release();
  ASSERT_TRUE(eventually([&] { return action->answered.load() && sign_in->answered.load(); }));
  std::vector<Envelope> out = through_reconnect();
  ASSERT_EQ(out.size(), 2u) << describe(out);
  ASSERT_FALSE(action->ended.load());
  ASSERT_FALSE(sign_in->ended.load());

  send(command::ProviderAction{2, Provider::Antigravity, Action::SignIn});
  send(command::AccountSignIn{2, Provider::Codex, "/tmp/acct-b"});
  EXPECT_TRUE(m_jobs.started("provider_action", 2, 1)) << "the answered action still held the page";
  EXPECT_TRUE(m_jobs.started("account_sign_in", 2, 1)) << "the answered sign-in still held the page";
  out = through_reconnect();
  EXPECT_TRUE(out.empty()) << describe(out);
  action->release();
  sign_in->release();
  EXPECT_TRUE(eventually([&] { return action->completed.load() && sign_in->completed.load(); }));
}

TEST_F(LoopTest, ActionsForOtherAgentsAreAnsweredAtOnceAndStartNothing) {
  start();
  using protocol::Provider;
  using Action = protocol::ProviderAction;
  send(command::ProviderAction{4, Provider::Codex, Action::SignOut});
  send(command::ProviderAction{4, Provider::Cursor, Action::Install});
  std::vector<Envelope> out = through_reconnect();
  ASSERT_EQ(out.size(), 2u) << describe(out);
  EXPECT_EQ(out[0], page_answer(4, event::ProviderActionDone{Action::SignOut, "Codex is set up from its own CLI."}));
  EXPECT_EQ(out[1], page_answer(4, event::ProviderActionDone{Action::Install, "Cursor is set up from its own CLI."}));
  EXPECT_EQ(m_jobs.count("provider_action"), 0u);
}

TEST_F(LoopTest, ClosingAPageAbortsItsSetupActionAndFreesThePage) {
  start();
  using Action = protocol::ProviderAction;
  send(command::ProviderAction{7, protocol::Provider::Antigravity, Action::Install});
  std::shared_ptr<JobRecord> action = m_jobs.started("provider_action", 7, 0);
  ASSERT_TRUE(action);
  send(command::ClosePage{7});
  ASSERT_TRUE(eventually([&] { return action->ended.load(); }));
  EXPECT_TRUE(action->aborted());
  std::vector<Envelope> out = through_reconnect();
  EXPECT_TRUE(out.empty()) << describe(out);
}

// ---------------------------------------------------------------------------
// Sign-ins.

TEST_F(LoopTest, SignInIsRefusedWhileRunningTakesValidCodesAndCanBeCancelled) {
  start();
  using protocol::Provider;
  // A code before any sign-in of the page goes nowhere and is not answered.
  send(command::AccountCode{1, "early"});
  send(command::AccountSignIn{1, Provider::Codex, "/tmp/acct-a"});
  std::shared_ptr<JobRecord> first = m_jobs.started("account_sign_in", 1, 0);
  ASSERT_TRUE(first);

  send(command::AccountSignIn{1, Provider::Claude, "/tmp/acct-b"});
  std::vector<Envelope> out = through_reconnect();
  ASSERT_EQ(out.size(), 1u) << describe(out);
  EXPECT_EQ(out[0], page_answer(1, event::AccountSignIn{"/tmp/acct-b",
                                                         protocol::sign_in::Failed{std::string(k_sign_in_busy)}}));
  EXPECT_FALSE(first->ended.load()) << "a refusal must not disturb the running sign-in";

  send(command::AccountCode{1, ""});
  send(command::AccountCode{1, "12\n34"});
  send(command::AccountCode{1, "   "});
  send(command::AccountCode{1, "  pasted-code  "});
  send(command::AccountCode{2, "other-page"});
  send(command::AccountCode{1, "last"});
  ASSERT_TRUE(eventually([&] { return first->codes().size() >= 2; }));
  EXPECT_EQ(first->codes(), (std::vector<std::string>{"pasted-code", "last"}));

  send(command::AccountCancel{1});
  ASSERT_TRUE(eventually([&] { return first->ended.load(); }));
  EXPECT_TRUE(first->aborted());

  // The cancelled entry is gone: a new sign-in starts at once, unrefused.
  send(command::AccountSignIn{1, Provider::Codex, "/tmp/acct-c"});
  out = through_reconnect();
  EXPECT_TRUE(out.empty()) << describe(out);
  std::shared_ptr<JobRecord> second = m_jobs.started("account_sign_in", 1, 1);
  ASSERT_TRUE(second);
  send(command::AccountCode{1, "for-the-new-one"});
  ASSERT_TRUE(eventually([&] { return !second->codes().empty(); }));
  EXPECT_EQ(second->codes(), std::vector<std::string>{"for-the-new-one"});
  EXPECT_EQ(first->codes().size(), 2u);
}

TEST_F(LoopTest, ClosingAPageAbortsItsSignIn) {
  start();
  send(command::AccountSignIn{9, protocol::Provider::Codex, "/tmp/acct"});
  std::shared_ptr<JobRecord> sign_in = m_jobs.started("account_sign_in", 9, 0);
  ASSERT_TRUE(sign_in);
  send(command::ClosePage{9});
  ASSERT_TRUE(eventually([&] { return sign_in->ended.load(); }));
  EXPECT_TRUE(sign_in->aborted());
  send(command::AccountCode{9, "late"});
  std::vector<Envelope> out = through_reconnect();
  EXPECT_TRUE(out.empty()) << describe(out);
  EXPECT_TRUE(sign_in->codes().empty());
}

// ---------------------------------------------------------------------------
// Back-pressure and the end of input.

TEST_F(LoopTest, CommandsAreHandledWhileTheOutputIsNotReadAndNothingIsLost) {
  constexpr std::size_t k_burst = 400;
  m_jobs.session_burst = k_burst;
  // A small pipe (a few dozen lines fill it, and the writer stalls), a small
  // session channel and a small limit: the burst is far more than all of them
  // hold together.
  LoopOptions options;
  options.backpressure_limit = 4;
  options.session_channel_capacity = 8;
  start(options);
  ASSERT_GT(::fcntl(m_output.write.get(), F_SETPIPE_SZ, 4096), 0);

  command::Send message;
  message.chat = {1, 1};
  message.turn = 1;
  message.cwd = "/tmp";
  message.text = "flood";
  send(message);
  std::shared_ptr<JobRecord> session = m_jobs.started("session", 1, 1);
  ASSERT_TRUE(session);
  ASSERT_TRUE(eventually([&] { return session->sent.load() >= 30; }));

  // Nobody reads the output, yet commands are handled: the reconnect is
  // answered (into the writer's queue) and a job starts.
  send(command::Reconnect{});
  send(command::ListFolders{5, 1});
  std::shared_ptr<JobRecord> folders = m_jobs.started("list_folders", 5, 1);
  ASSERT_TRUE(folders);
  // The session is held back rather than its envelopes piling up: it cannot
  // get its burst out while nobody reads.
  EXPECT_FALSE(eventually_within(200ms, [&] { return session->sent.load() == k_burst; }))
      << "the loop kept taking envelopes while the writer was stalled";

  // Now read: every status arrives, once, in order, and the reconnect answer
  // among them.
  std::size_t next_status = 0;
  bool connected = false;
  (void)read_until([&](const Envelope& e) {
    if (auto* status = as<event::Status>(e)) {
      EXPECT_EQ(e.chat, (protocol::ChatId{1, 1}));
      EXPECT_EQ(status->text, std::to_string(next_status));
      ++next_status;
    } else if (as<event::Connection>(e)) {
      connected = true;
    } else {
      ADD_FAILURE() << "unexpected envelope";
    }
    return next_status == k_burst && connected;
  });
  EXPECT_EQ(next_status, k_burst);
  EXPECT_TRUE(connected);

  answer(folders);
  Envelope listed;
  std::vector<Envelope> before = read_until([](const Envelope& e) { return as<event::FoldersListed>(e); }, &listed);
  EXPECT_TRUE(before.empty()) << describe(before);
  EXPECT_EQ(listed, page_answer(5, event::FoldersListed{1, {}}));
}

TEST_F(LoopTest, EndOfInputWaitsForADetachedJobAndWritesItsAnswer) {
  start();
  send(command::ListFolders{4, 9});
  std::shared_ptr<JobRecord> folders = m_jobs.started("list_folders", 4, 9);
  send(command::AccountSignIn{4, protocol::Provider::Codex, "/tmp/acct"});
  std::shared_ptr<JobRecord> sign_in = m_jobs.started("account_sign_in", 4, 0);
  ASSERT_TRUE(folders && sign_in);

  close_input();
  // The shut-down aborts page jobs first; once the sign-in is gone the loop
  // is past reading.
  ASSERT_TRUE(eventually([&] { return sign_in->ended.load(); }));
  EXPECT_TRUE(sign_in->aborted());
  EXPECT_FALSE(m_run.wait_blocking_for(200ms)) << "the loop ended while a job could still answer";

  folders->release();
  ASSERT_TRUE(m_run.wait_blocking_for(runtime::test::hang_guard));
  runtime::JoinResult<Result<void>> ended = m_run.join_blocking();
  m_run = {};
  ASSERT_TRUE(ended);
  EXPECT_TRUE(*ended) << ended->error().message;
  Envelope listed;
  std::vector<Envelope> before = read_until([](const Envelope& e) { return as<event::FoldersListed>(e); }, &listed);
  EXPECT_TRUE(before.empty()) << describe(before);
  EXPECT_EQ(listed, page_answer(4, event::FoldersListed{9, {}}));
}


// A line that is not UTF-8 ends the loop with the read error, after the same
// shut-down as the end of input: the page jobs are aborted, every session's
// queue is closed and its end awaited, and what was answered before still
// reaches the output.
TEST_F(LoopTest, AnInputErrorShutsDownLikeTheEndOfInputThenFails) {
  start();
  command::Send message;
  message.chat = {3, 1};
  message.turn = 1;
  message.cwd = "/tmp";
  message.text = "hello";
  send(message);
  std::shared_ptr<JobRecord> session = m_jobs.started("session", 3, 1);
  send(command::AccountSignIn{3, protocol::Provider::Codex, "/tmp/acct"});
  std::shared_ptr<JobRecord> sign_in = m_jobs.started("account_sign_in", 3, 0);
  send(command::CheckCapabilities{3, 4, protocol::Provider::Codex, "/tmp"});
  std::shared_ptr<JobRecord> capabilities = m_jobs.started("check_capabilities", 3, 4);
  send(command::CheckProviders{3, 5, "/tmp", {}});
  std::shared_ptr<JobRecord> providers = m_jobs.started("check_providers", 3, 5);
  ASSERT_TRUE(session && sign_in && capabilities && providers);
  send(command::Reconnect{});

  ASSERT_TRUE(system::write_all(m_input.write.get(), std::string_view("{\"type\":\"re\xff\"}\n")));
  ASSERT_TRUE(m_run.wait_blocking_for(runtime::test::hang_guard));
  runtime::JoinResult<Result<void>> ended = m_run.join_blocking();
  m_run = {};
  ASSERT_TRUE(ended) << ended.error().message;
  ASSERT_FALSE(*ended);
  EXPECT_EQ(ended->error().message, "stream did not contain valid UTF-8");

  struct Ending {
    const char* job;
    std::shared_ptr<JobRecord> record;
    bool aborted;
  };
  const Ending endings[] = {
      {"the sign-in", sign_in, true},
      {"the capability check", capabilities, true},
      {"the provider check", providers, true},
      // Its queue closed, the session ran to its own end within the grace.
      {"the session", session, false},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.job);
    EXPECT_TRUE(e.record->ended.load()) << "still running after the loop ended";
    EXPECT_EQ(e.record->aborted(), e.aborted);
  }
  std::vector<Envelope> before = read_until([](const Envelope& e) { return as<event::Connection>(e) != nullptr; });
  EXPECT_TRUE(before.empty()) << describe(before);
}

}  // namespace
}  // namespace engine::server

// The command loop and its page-job tables.
#include "engine/server/loop.h"

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <unistd.h>

#include "engine/accounts/valid_code.h"
#include "engine/antigravity/scratch.h"
#include "base/system.h"
#include "base/text.h"
#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/select.h"
#include "engine/runtime/time.h"
#include "engine/server/input.h"
#include "engine/server/registry.h"

namespace engine::server {

namespace command = protocol::command;
namespace event = protocol::event;
using protocol::Envelope;

namespace {

constexpr std::string_view k_setup_busy = "Another setup action is still running.";
constexpr std::string_view k_sign_in_busy = "Another sign-in is still running. Finish or cancel it, then try again.";
constexpr std::string_view k_output_closed = "The engine output closed";
constexpr std::string_view k_input_lost = "The engine's input reader stopped.";
// How many queued session envelopes one turn of the loop takes at most.
constexpr std::size_t k_session_drain = 64;

struct Check {
  std::uint64_t check = 0;
  runtime::JoinHandle<void> task;
};

// A setup action or a sign-in: one at a time per page. It counts as ended
// once its last answer is queued, even while its task is still winding down,
// since the desktop may send the next one as soon as it reads that answer.
struct PageAction {
  runtime::JoinHandle<void> task;
  std::shared_ptr<std::atomic<bool>> answered = std::make_shared<std::atomic<bool>>(false);

  bool busy() const { return !answered->load() && !task.is_finished(); }
};

struct SignIn : PageAction {
  runtime::UnboundedSender<std::string> codes;
};

// Holds an aborted sign-in's code channel open until its task has ended.
// The abort reaches the dialogue at its next suspension point; a channel
// closed at once could wake the dialogue first, which would then report
// "Sign-in cancelled." and clean up, as it does when the loop itself ends,
// where a cancel from the page sends nothing more and keeps the working
// folder for the next sign-in.
boost::asio::awaitable<void> hold_until_ended(SignIn sign_in) {
  // A named local: g++ 12 mishandles class temporaries in a co_await operand.
  runtime::Join<void> end = sign_in.task.join();
  auto ended = co_await std::move(end);
  (void)ended;
}

// Aborts a sign-in from outside; see hold_until_ended.
void abort_sign_in(SignIn sign_in) {
  sign_in.task.abort();
  runtime::spawn(hold_until_ended(std::move(sign_in))).detach();
}

bool ends_setup_action(const Envelope& envelope) {
  return std::holds_alternative<event::ProviderActionDone>(envelope.event);
}

bool ends_sign_in(const Envelope& envelope) {
  const auto* step = std::get_if<event::AccountSignIn>(&envelope.event);
  return step && (std::holds_alternative<protocol::sign_in::Done>(step->step) ||
                  std::holds_alternative<protocol::sign_in::Failed>(step->step));
}

// The copy of `out` that marks `action` ended when `ends` sees its last answer.
Outgoing watching(const Outgoing& out, const PageAction& action, bool (*ends)(const Envelope&)) {
  return out.watched([answered = action.answered, ends](const Envelope& envelope) {
    if (ends(envelope))
      answered->store(true);
  });
}

// Everything the loop owns while it runs. Touched only by the loop's task.
class LoopState final : public TaskStarter {
 public:
  LoopState(Jobs& jobs, const LoopOptions& options, Outgoing outgoing, runtime::Sender<Envelope> to_loop)
      : m_jobs(jobs), m_options(options), m_outgoing(std::move(outgoing)), m_to_loop(std::move(to_loop)),
        m_registry(*this) {}

  runtime::JoinHandle<void> start_session(SessionStart start) override {
    return runtime::spawn(m_jobs.session(std::move(start), *m_to_loop));
  }
  runtime::JoinHandle<void> start_rewind(RewindStart start) override {
    return runtime::spawn(m_jobs.rewind(std::move(start), *m_outgoing));
  }

  void answer(Envelope envelope) {
    if (m_outgoing)
      (void)m_outgoing->send(std::move(envelope));
  }
  void answer(std::optional<Envelope> envelope) {
    if (envelope)
      answer(std::move(*envelope));
  }

  // Dispatches one command; true when it asks the loop to end.
  bool dispatch(protocol::Command command);
  // An envelope from a session or a check.
  void intake(Envelope envelope);
  // The page-job side of the shut-down: abort and await, without a limit.
  boost::asio::awaitable<void> stop_page_jobs();

  Registry& registry() { return m_registry; }
  // Lets go of the loop's own senders so that the writer's queue can close.
  void release_senders() {
    m_outgoing.reset();
    m_to_loop.reset();
  }

 private:
  void close_page(std::uint64_t page);

  Jobs& m_jobs;
  const LoopOptions& m_options;
  std::optional<Outgoing> m_outgoing;
  std::optional<runtime::Sender<Envelope>> m_to_loop;
  Registry m_registry;
  std::map<std::uint64_t, Check> m_capability_checks;
  std::map<std::uint64_t, Check> m_provider_checks;
  std::map<std::uint64_t, PageAction> m_setup_actions;
  std::map<std::uint64_t, SignIn> m_sign_ins;
  std::map<std::uint64_t, runtime::JoinHandle<void>> m_history_jobs;
};

bool LoopState::dispatch(protocol::Command command) {
  if (std::holds_alternative<command::Shutdown>(command))
    return true;
  std::visit(
      [&](auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, command::Reconnect>) {
          answer(Envelope{{0, 0}, 0,
                          event::Connection{protocol::EngineState::Connected, std::nullopt,
                                            static_cast<std::uint32_t>(::getpid())}});
        } else if constexpr (std::is_same_v<C, command::CheckCapabilities>) {
          std::uint64_t page = c.page, check = c.check;
          m_capability_checks[page] = Check{check, runtime::spawn(m_jobs.check_capabilities(std::move(c), *m_to_loop))};
        } else if constexpr (std::is_same_v<C, command::CheckProviders>) {
          std::uint64_t page = c.page, check = c.check;
          m_provider_checks[page] = Check{check, runtime::spawn(m_jobs.check_providers(std::move(c), *m_to_loop))};
        } else if constexpr (std::is_same_v<C, command::Send>) {
          answer(m_registry.send(std::move(c)));
        } else if constexpr (std::is_same_v<C, command::Stop>) {
          m_registry.stop(std::move(c));
        } else if constexpr (std::is_same_v<C, command::Steer>) {
          answer(m_registry.steer(std::move(c)));
        } else if constexpr (std::is_same_v<C, command::Respond>) {
          answer(m_registry.respond(std::move(c)));
        } else if constexpr (std::is_same_v<C, command::StopAgent>) {
          m_registry.stop_agent(std::move(c));
        } else if constexpr (std::is_same_v<C, command::ContextUsage>) {
          m_registry.context_usage(std::move(c));
        } else if constexpr (std::is_same_v<C, command::ClosePage>) {
          close_page(c.page);
        } else if constexpr (std::is_same_v<C, command::CloseChat>) {
          m_registry.close_chat(c.chat);
        } else if constexpr (std::is_same_v<C, command::Fork>) {
          runtime::spawn(m_jobs.fork(std::move(c), *m_outgoing)).detach();
        } else if constexpr (std::is_same_v<C, command::Rewind>) {
          answer(m_registry.rewind(std::move(c)));
        } else if constexpr (std::is_same_v<C, command::ListSessions> || std::is_same_v<C, command::OpenSession>) {
          std::uint64_t page = c.page;
          if (auto found = m_history_jobs.find(page); found != m_history_jobs.end()) {
            found->second.abort();
            m_history_jobs.erase(found);
          }
          if constexpr (std::is_same_v<C, command::ListSessions>)
            m_history_jobs.emplace(page, runtime::spawn(m_jobs.list_sessions(std::move(c), *m_outgoing)));
          else
            m_history_jobs.emplace(page, runtime::spawn(m_jobs.open_session(std::move(c), *m_outgoing)));
        } else if constexpr (std::is_same_v<C, command::ListFolders>) {
          runtime::spawn(m_jobs.list_folders(std::move(c), *m_outgoing)).detach();
        } else if constexpr (std::is_same_v<C, command::ProviderAction>) {
          std::uint64_t page = c.page;
          if (c.provider != protocol::Provider::Antigravity) {
            answer(page_answer(page, event::ProviderActionDone{
                                         c.action, fmt::format("{} is set up from its own CLI.",
                                                               protocol::display_name(c.provider))}));
            return;
          }
          if (auto found = m_setup_actions.find(page); found != m_setup_actions.end() && found->second.busy()) {
            answer(page_answer(page, event::ProviderActionDone{c.action, std::string(k_setup_busy)}));
            return;
          }
          PageAction action;
          Outgoing out = watching(*m_outgoing, action, ends_setup_action);
          action.task = runtime::spawn(m_jobs.provider_action(std::move(c), std::move(out)));
          m_setup_actions.insert_or_assign(page, std::move(action));
        } else if constexpr (std::is_same_v<C, command::AccountSignIn>) {
          std::uint64_t page = c.page;
          if (auto found = m_sign_ins.find(page); found != m_sign_ins.end() && found->second.busy()) {
            answer(page_answer(page, event::AccountSignIn{c.dir, protocol::sign_in::Failed{std::string(k_sign_in_busy)}}));
            return;
          }
          auto [codes, code_receiver] = runtime::unbounded<std::string>();
          SignIn sign_in{{}, std::move(codes)};
          Outgoing out = watching(*m_outgoing, sign_in, ends_sign_in);
          sign_in.task = runtime::spawn(m_jobs.account_sign_in(std::move(c), std::move(code_receiver), std::move(out)));
          m_sign_ins.insert_or_assign(page, std::move(sign_in));
        } else if constexpr (std::is_same_v<C, command::AccountCode>) {
          auto code = accounts::valid_code(c.code);
          auto found = m_sign_ins.find(c.page);
          if (code && found != m_sign_ins.end())
            (void)found->second.codes.send(std::move(*code));
        } else if constexpr (std::is_same_v<C, command::AccountCancel>) {
          if (auto found = m_sign_ins.find(c.page); found != m_sign_ins.end()) {
            abort_sign_in(std::move(found->second));
            m_sign_ins.erase(found);
          }
        } else if constexpr (std::is_same_v<C, command::AccountCheck>) {
          runtime::spawn(m_jobs.account_check(std::move(c), *m_outgoing)).detach();
        } else if constexpr (std::is_same_v<C, command::ReadLimits>) {
          runtime::spawn(m_jobs.read_limits(std::move(c), *m_outgoing)).detach();
        } else {
          static_assert(std::is_same_v<C, command::Shutdown>, "every command is dispatched");
        }
      },
      command);
  return false;
}

void LoopState::close_page(std::uint64_t page) {
  if (auto found = m_setup_actions.find(page); found != m_setup_actions.end()) {
    found->second.task.abort();
    m_setup_actions.erase(found);
  }
  if (auto found = m_sign_ins.find(page); found != m_sign_ins.end()) {
    abort_sign_in(std::move(found->second));
    m_sign_ins.erase(found);
  }
  // Checks run on; their answers no longer match a table entry and are dropped.
  m_capability_checks.erase(page);
  m_provider_checks.erase(page);
  if (auto found = m_history_jobs.find(page); found != m_history_jobs.end()) {
    found->second.abort();
    m_history_jobs.erase(found);
  }
  m_registry.close_page(page);
}

void LoopState::intake(Envelope envelope) {
  auto pass_check = [&](std::map<std::uint64_t, Check>& table, std::uint64_t check) {
    auto found = table.find(envelope.chat.page);
    if (found == table.end() || found->second.check != check)
      return;
    table.erase(found);
    answer(std::move(envelope));
  };
  if (auto* capabilities = std::get_if<event::CapabilitiesChecked>(&envelope.event)) {
    pass_check(m_capability_checks, capabilities->check);
    return;
  }
  if (auto* providers = std::get_if<event::ProvidersChecked>(&envelope.event)) {
    pass_check(m_provider_checks, providers->check);
    return;
  }
  if (m_registry.accept(envelope))
    answer(std::move(envelope));
}

boost::asio::awaitable<void> LoopState::stop_page_jobs() {
  // Joins are awaited from named locals: g++ 12 mishandles class temporaries
  // in a co_await operand.
  for (auto& [page, action] : m_setup_actions) {
    action.task.abort();
    runtime::Join<void> end = action.task.join();
    auto ended = co_await std::move(end);
    (void)ended;
  }
  m_setup_actions.clear();
  for (auto& [page, sign_in] : m_sign_ins) {
    sign_in.codes.close();
    sign_in.task.abort();
    runtime::Join<void> end = sign_in.task.join();
    auto ended = co_await std::move(end);
    (void)ended;
  }
  m_sign_ins.clear();
  for (auto* table : {&m_capability_checks, &m_provider_checks}) {
    for (auto& [page, check] : *table) {
      check.task.abort();
      runtime::Join<void> end = check.task.join();
      auto ended = co_await std::move(end);
      (void)ended;
    }
    table->clear();
  }
}

// The parser's message may repeat decoded text; its control characters are
// escaped, so that one bad line gives exactly one line of report.
void report_invalid(int fd, std::string_view message) {
  (void)system::write_all(fd, fmt::format("Invalid engine request: {}\n", unicode::escape_controls(message)));
}

// Whether a line the loop could not read may hold a pasted sign-in code: it
// names account_code, plainly or behind escapes.
bool may_hold_code(std::string_view line) {
  if (line.find("account_code") != std::string_view::npos)
    return true;
  auto tree = json::parse(line);
  if (!tree || !tree->is_object())
    return false;
  auto type = tree->find("type");
  return type != tree->end() && type->is_string() && *type == "account_code";
}

// The reader repeats the value it could not use, and in such a line that
// value may be the code: it is left out of the report, which otherwise reads
// as before.
std::string withhold_values(std::string_view message) {
  for (std::string_view prefix : {"invalid type: ", "invalid value: ", "unknown variant "}) {
    if (!message.starts_with(prefix))
      continue;
    // The expectation is the reader's own text and comes last, so the last
    // ", expected " is its start even when the value holds the same words.
    std::size_t expected = message.rfind(", expected ");
    if (expected == std::string_view::npos || expected < prefix.size())
      return fmt::format("{}(value not shown)", prefix);
    return fmt::format("{}(value not shown){}", prefix, message.substr(expected));
  }
  return std::string(message);
}

}  // namespace

boost::asio::awaitable<Result<void>> run(Jobs& jobs, LoopOptions options) {
  // Stale Antigravity scratch folders go in the background while the engine
  // starts.
  runtime::spawn_blocking([] { antigravity::sweep_stale(); }).detach();
  OutputQueue output = make_output_queue();
  runtime::JoinHandle<Result<void>> writer =
      runtime::spawn(run_writer(std::move(output.receiver), output.pending, options.writer));
  auto [to_loop, from_sessions] = runtime::bounded<Envelope>(options.session_channel_capacity);
  runtime::Receiver<InputItem> input = start_input_thread(options.input_fd);
  LoopState state(jobs, options, std::move(output.outgoing), std::move(to_loop));
  std::optional<std::string> failure;
  std::optional<std::string> input_failure;

  for (;;) {
    std::optional<runtime::Recv<Envelope>> from;
    std::optional<runtime::Sleep> recheck;
    if (output.pending->load(std::memory_order_relaxed) >= options.backpressure_limit)
      recheck.emplace(runtime::sleep(options.backpressure_recheck));
    else
      from.emplace(from_sessions.recv());
    // Each branch is a named local: g++ 12 mishandles class temporaries in a
    // co_await operand.
    runtime::Recv<InputItem> next_input = input.recv();
    runtime::Join<Result<void>> writer_end = writer.join();
    auto picked = co_await runtime::select(std::move(next_input), std::move(recheck), std::move(from),
                                           std::move(writer_end));
    if (picked.index() == 1)
      continue;
    if (picked.index() == 2) {
      std::optional<Envelope> envelope = std::get<2>(std::move(picked));
      // The loop holds a sender itself, so the channel never closes under it.
      if (envelope)
        state.intake(std::move(*envelope));
      // What else the sessions have queued is taken now, without another
      // wait each, as long as the writer keeps up; a bounded number, so the
      // desktop's commands are never kept waiting by a busy chat.
      for (std::size_t taken = 0; taken < k_session_drain &&
                                  output.pending->load(std::memory_order_relaxed) < options.backpressure_limit;
           ++taken) {
        runtime::TryRecvResult<Envelope> queued = from_sessions.try_recv();
        if (!queued)
          break;
        state.intake(std::move(*queued));
      }
      continue;
    }
    if (picked.index() == 3) {
      runtime::JoinResult<Result<void>> ended = std::get<3>(std::move(picked));
      if (!ended)
        failure = ended.error().message;
      else if (!*ended)
        failure = ended->error().message;
      else
        failure = std::string(k_output_closed);
      break;
    }
    std::optional<InputItem> item = std::get<0>(std::move(picked));
    if (!item) {
      input_failure = std::string(k_input_lost);
      break;
    }
    if (auto* error = std::get_if<InputError>(&*item)) {
      input_failure = error->message;
      break;
    }
    if (std::holds_alternative<InputEnd>(*item))
      break;
    const std::string& line = std::get<InputLine>(*item).text;
    auto command = protocol::decode_command(line);
    if (!command) {
      const std::string& message = command.error().message;
      report_invalid(options.diagnostics_fd, may_hold_code(line) ? withhold_values(message) : message);
      continue;
    }
    if (state.dispatch(std::move(*command)))
      break;
  }

  // Shut-down, whatever ended the loop: page jobs, then the sessions against
  // one shared deadline.
  co_await state.stop_page_jobs();
  std::vector<runtime::JoinHandle<void>> retiring = state.registry().take_retiring();
  runtime::Instant deadline = runtime::now() + options.shutdown_grace;
  for (runtime::JoinHandle<void>& task : retiring) {
    runtime::Join<void> end = task.join();
    auto ended = co_await runtime::timeout_at(deadline, std::move(end));
    (void)ended;
  }
  if (input_failure) {
    // A failed input still lets what was answered to the lines before it
    // reach the desktop: the loop lets go of its senders, so that the
    // writer's queue closes once the jobs already started (a folder list, a
    // fork) have answered too, and waits for the writer a bounded time.
    state.release_senders();
    runtime::Join<Result<void>> flushed = writer.join();
    auto written = co_await runtime::timeout_at(runtime::now() + options.failure_flush, std::move(flushed));
    (void)written;
    co_return engine::failure(*input_failure);
  }
  if (failure)
    co_return engine::failure(*failure);
  state.release_senders();
  runtime::Join<Result<void>> writer_done = writer.join();
  auto written = co_await std::move(writer_done);
  (void)written;
  co_return Result<void>();
}

}  // namespace engine::server

// The connection loop: the idle loop, one engine run (start, handshake, main
// loop, shutdown), and the reader, writer and standard-error tasks of a run.
#include "engine/client/connection.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/json/writer.h"
#include "base/stream_trace.h"
#include "engine/base_names.h"
#include "engine/client/client.h"
#include "engine/client/pending.h"
#include "engine/logs.h"
#include "engine/process/owned_child.h"
#include "engine/protocol/framing.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/select.h"
#include "engine/runtime/task.h"
#include "engine/runtime/time.h"
#include "engine/server/fd_stream.h"
#include "engine/server/input.h"
#include "engine/server/line_reader.h"
#include "engine/server/line_writer.h"

namespace engine::client {

namespace asio = boost::asio;
namespace command = protocol::command;
namespace event = protocol::event;
using protocol::Command;
using protocol::EngineState;
using protocol::Envelope;

namespace {

// One item of the engine's output: a line, nothing at its end, or the read
// error (text that is not UTF-8 included).
using LineItem = Result<std::optional<std::string>>;

// Lines read ahead of the loop; while the pages are backed up, the loop takes
// none and the reader stops once these are queued.
constexpr std::size_t k_read_ahead = 16;
// How often the end of an engine is looked for after "shutdown".
constexpr runtime::Duration k_exit_poll = std::chrono::milliseconds(10);

constexpr std::string_view k_no_handshake = "The local engine did not respond to its connection check.";
constexpr std::string_view k_handshake_ended = "The local engine disconnected during its connection check.";
constexpr std::string_view k_incompatible =
    "The local engine uses an incompatible protocol. Rebuild both applications.";
constexpr std::string_view k_stopped_reading = "The local engine stopped reading input";
constexpr std::string_view k_disconnected_unsent =
    "The local engine disconnected. Your last message was not automatically resent.";
constexpr std::string_view k_line_too_long = "The local engine sent a line longer than 16 MiB.";

enum class RunEnd { Failed, Shutdown };

// Commands that start an engine when none runs.
bool starts_engine(const Command& command) {
  return std::visit(
      [](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        return std::is_same_v<C, command::Reconnect> || std::is_same_v<C, command::CheckCapabilities> ||
               std::is_same_v<C, command::CheckProviders> || std::is_same_v<C, command::Send> ||
               std::is_same_v<C, command::Fork> || std::is_same_v<C, command::Rewind> ||
               std::is_same_v<C, command::ListSessions> || std::is_same_v<C, command::ListFolders> ||
               std::is_same_v<C, command::OpenSession> || std::is_same_v<C, command::ProviderAction>;
      },
      command);
}

// Everything one engine run holds. Dropping it kills the engine's group.
struct Run {
  Pending pending;
  std::optional<process::OwnedChild> child;
  runtime::Receiver<LineItem> lines;
  runtime::JoinHandle<void> reader;
  runtime::UnboundedSender<std::string> to_writer;
  runtime::JoinHandle<Result<void>> writer;
  // Ends when the engine's process has ended; none where the system cannot
  // watch a process, which leaves the end of its output as the only sign.
  runtime::JoinHandle<bool> exit_watch;
  // Set once the engine's process has ended: the last moment its output is
  // read.
  std::optional<runtime::Instant> exited_by;
};

}  // namespace

// `text` cut to at most `limit` bytes at a character boundary.
static std::string_view cut_text(std::string_view text, std::size_t limit) {
  if (text.size() <= limit)
    return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return text.substr(0, end);
}

// A faulty line ends the connection; the log keeps its start for whoever
// looks into why.
static void log_faulty_line(std::string_view line, std::string_view error) {
  auto log = logs::open("engine");
  if (!log)
    return;
  (void)log->write(fmt::format("{} engine sent a line that could not be read ({}): {}\n", logs::stamp(), error,
                               cut_text(line, k_logged_line_limit)));
}

// Reads the engine's output in 8192-byte pieces and hands over whole lines.
// A line longer than the protocol allows is a broken engine: it ends the
// output with an error instead of filling the memory.
static asio::awaitable<void> read_lines(std::unique_ptr<server::FdSource> source, runtime::Sender<LineItem> out) {
  protocol::LineFramer framer(protocol::k_line_limit);
  std::vector<char> buffer(server::k_read_buffer_size);
  for (;;) {
    Result<std::size_t> got = co_await source->read_some(buffer);
    LineItem last{std::optional<std::string>()};
    if (!got) {
      last = std::unexpected(std::move(got).error());
    } else if (*got > 0) {
      framer.feed(std::string_view(buffer.data(), *got));
      bool failed = false;
      while (std::optional<std::string> line = framer.next()) {
        if (!json::valid_utf8(*line)) {
          failed = true;
          break;
        }
        runtime::Send<LineItem> sending = out.send(LineItem(std::move(*line)));
        runtime::SendResult<LineItem> sent = co_await std::move(sending);
        if (!sent)
          co_return;
      }
      if (failed)
        last = failure(std::string(server::k_not_utf8));
      else if (framer.overflowed())
        last = failure(std::string(k_line_too_long));
      else
        continue;
    } else if (std::optional<std::string> rest = framer.finish()) {
      if (!json::valid_utf8(*rest)) {
        last = failure(std::string(server::k_not_utf8));
      } else {
        runtime::Send<LineItem> sending = out.send(LineItem(std::move(*rest)));
        runtime::SendResult<LineItem> sent = co_await std::move(sending);
        if (!sent)
          co_return;
      }
    }
    if (last && framer.overflowed())
      last = failure(std::string(k_line_too_long));
    runtime::Send<LineItem> ending = out.send(std::move(last));
    (void)co_await std::move(ending);
    co_return;
  }
}

// Ends once the process behind `process` (a process descriptor) has ended,
// with true; with false when it cannot be watched, which leaves the end of
// the engine's output as the only sign of its end.
static asio::awaitable<bool> watch_exit(std::unique_ptr<server::FdSource> process) {
  Result<void> ended = co_await process->readable();
  co_return ended.has_value();
}

// Writes each queued line, one at a time, in order. Ends without error when
// the queue ends; its end closes the engine's input.
static asio::awaitable<Result<void>> write_lines(std::unique_ptr<server::FdSink> sink,
                                                 runtime::Receiver<std::string> lines) {
  for (;;) {
    runtime::Recv<std::string> next = lines.recv();
    std::optional<std::string> line = co_await std::move(next);
    if (!line)
      co_return Result<void>();
    Result<void> written = co_await server::write_bytes(*sink, *line);
    if (!written)
      co_return written;
  }
}

// Copies the first k_stderr_log_limit bytes of the engine's standard error
// into the log after `start_line`, then reads and drops the rest.
static asio::awaitable<void> copy_stderr(std::unique_ptr<server::FdSource> source, std::string start_line,
                                         Result<logs::File> log) {
  std::optional<logs::File> copying;
  if (log) {
    copying.emplace(std::move(*log));
    (void)copying->write(start_line);
  }
  std::size_t copied = 0;
  std::vector<char> buffer(server::k_read_buffer_size);
  for (;;) {
    Result<std::size_t> got = co_await source->read_some(buffer);
    if (!got || *got == 0)
      co_return;
    if (!copying)
      continue;
    std::size_t take = std::min(*got, k_stderr_log_limit - copied);
    copied += take;
    if (!copying->write(std::string_view(buffer.data(), take)) || copied >= k_stderr_log_limit)
      copying.reset();
  }
}

namespace {

class Connection {
 public:
  explicit Connection(ConnectionInputs inputs) : m_in(std::move(inputs)) {}

  asio::awaitable<void> idle() {
    for (;;) {
      runtime::Recv<Command> next = m_in.commands.recv();
      std::optional<Command> received = co_await std::move(next);
      if (!received || std::holds_alternative<command::Shutdown>(*received))
        co_return;
      Command command = std::move(*received);
      note_sign_in(command);
      if (!starts_engine(command)) {
        std::string message(k_disconnected);
        if (std::holds_alternative<command::Steer>(command))
          message += " The message is still queued.";
        // Stopping, closing and cancelling need no answer when nothing runs;
        // nor do the background readings of accounts and plan limits, which
        // are asked again later: an answer would show a reading that merely
        // came before the first command that starts the engine as a lost
        // engine.
        bool answered = std::holds_alternative<command::Steer>(command) ||
                        std::holds_alternative<command::Respond>(command) ||
                        std::holds_alternative<command::AccountSignIn>(command) ||
                        std::holds_alternative<command::AccountCode>(command);
        if (answered)
          refuse(command, message);
        continue;
      }
      // A command that cannot be written fails alone; no engine is started
      // for it.
      Result<std::string> line = protocol::encode_command(command);
      if (!line) {
        refuse(command, line.error().message);
        continue;
      }
      *line += '\n';
      RunEnd end = co_await run(std::move(command), std::move(*line));
      if (end == RunEnd::Shutdown)
        co_return;
    }
  }

 private:
  std::optional<std::filesystem::path> sign_in_dir(const Command& command) const {
    const auto* code = std::get_if<command::AccountCode>(&command);
    if (!code)
      return std::nullopt;
    auto found = m_sign_in_dirs.find(code->page);
    if (found == m_sign_in_dirs.end())
      return std::nullopt;
    return found->second;
  }

  void note_sign_in(const Command& command) {
    if (const auto* sign_in = std::get_if<command::AccountSignIn>(&command))
      m_sign_in_dirs[sign_in->page] = sign_in->dir;
    else if (const auto* closed = std::get_if<command::ClosePage>(&command))
      m_sign_in_dirs.erase(closed->page);
  }

  void refuse(const Command& command, const std::string& message) {
    if (std::optional<Envelope> answer = refusal(command, message, sign_in_dir(command)))
      dispatch(*m_in.pages, std::move(*answer));
  }

  void broadcast(event::Connection connection) {
    connection_state(*m_in.state, *m_in.pages, protocol::Event(std::move(connection)));
  }

  // Ends the run: the writer is left to finish on its own (its queue closed),
  // the reader stops, and releasing the child kills the engine's group.
  static void tear_down(Run& run) {
    if (run.to_writer.valid())
      run.to_writer.close();
    run.writer = {};
    run.exit_watch.abort();
    run.exit_watch = {};
    run.reader.abort();
    run.reader = {};
    run.lines = runtime::Receiver<LineItem>();
    run.child.reset();
  }

  RunEnd fail(Run& run, std::string message) {
    tear_down(run);
    broadcast(event::Connection{EngineState::Disconnected, message, std::nullopt});
    for (Envelope& answer : run.pending.fail(message))
      dispatch(*m_in.pages, std::move(answer));
    return RunEnd::Failed;
  }

  asio::awaitable<RunEnd> run(Command first, std::string first_line) {
    Run run;
    broadcast(event::Connection{EngineState::Connecting, std::nullopt, std::nullopt});
    run.pending.book(first);

    Result<std::filesystem::path> path = m_in.engine ? Result<std::filesystem::path>(*m_in.engine) : engine_path();
    if (!path)
      co_return fail(run, path.error().message);
    process::Command program;
    program.program = *path;
    for (const auto& [name, value] : m_in.environment)
      program.set_env(name, value);
    auto started = process::OwnedChild::spawn(program);
    if (!started)
      co_return fail(run, "Could not start the local engine: " + started.error().error.message);
    run.child.emplace(std::move(*started));
    system::Fd input = run.child->take_stdin();
    system::Fd output = run.child->take_stdout();
    system::Fd errors = run.child->take_stderr();
    if (!input.valid())
      co_return fail(run, "Engine stdin was unavailable");
    if (!output.valid())
      co_return fail(run, "Engine stdout was unavailable");
    if (!errors.valid())
      co_return fail(run, "Engine stderr was unavailable");

    auto executor = runtime::Runtime::expect_current().executor();
    std::string start_line = fmt::format("{} engine {} started\n", logs::stamp(), run.child->pid());
    if (auto error_source = server::FdSource::create(executor, std::move(errors)))
      runtime::spawn(copy_stderr(std::move(*error_source), std::move(start_line), logs::open("engine"))).detach();
    auto sink = server::FdSink::create(executor, std::move(input));
    if (!sink)
      co_return fail(run, sink.error().message);
    auto source = server::FdSource::create(executor, std::move(output));
    if (!source)
      co_return fail(run, source.error().message);
    auto [to_loop, lines] = runtime::bounded<LineItem>(k_read_ahead);
    run.lines = std::move(lines);
    run.reader = runtime::spawn(read_lines(std::move(*source), std::move(to_loop)));
    // The end of the output alone misses an engine that died while a process
    // it started holds its standard output open.
    if (auto process = system::pidfd_open(static_cast<pid_t>(run.child->pid()))) {
      if (auto watched = server::FdSource::create(executor, std::move(*process)))
        run.exit_watch = runtime::spawn(watch_exit(std::move(*watched)));
    }

    // The handshake: "reconnect" must be answered by "connected" in time.
    std::string reconnect = MUST(protocol::encode_command(command::Reconnect{})) + "\n";
    Result<void> asked = co_await server::write_bytes(**sink, reconnect);
    if (!asked)
      co_return fail(run, asked.error().message);
    std::optional<LineItem> first_item;
    const runtime::Instant handshake_by = runtime::now() + k_handshake_limit;
    for (bool waiting = true; waiting;) {
      runtime::Recv<LineItem> first_answer = run.lines.recv();
      const runtime::Instant until = run.exited_by ? std::min(handshake_by, *run.exited_by) : handshake_by;
      runtime::Sleep limit = runtime::sleep_until(until);
      std::optional<runtime::Join<bool>> exit = exit_branch(run);
      auto picked = co_await runtime::select(std::move(first_answer), std::move(limit), std::move(exit));
      switch (picked.index()) {
        case 0:
          first_item = std::get<0>(std::move(picked));
          waiting = false;
          break;
        case 1:
          if (run.exited_by && *run.exited_by < handshake_by)
            co_return fail(run, std::string(k_handshake_ended));
          co_return fail(run, std::string(k_no_handshake));
        case 2:
          note_exit(run, std::get<2>(std::move(picked)));
          break;
      }
    }
    if (!first_item || (*first_item && !**first_item))
      co_return fail(run, std::string(k_handshake_ended));
    if (!*first_item)
      co_return fail(run, first_item->error().message);
    const std::string& hello = ***first_item;
    Result<Envelope> greeting = protocol::decode_envelope(hello);
    if (!greeting) {
      log_faulty_line(hello, greeting.error().message);
      co_return fail(run, "Invalid engine handshake: " + greeting.error().message);
    }
    const auto* connected = std::get_if<event::Connection>(&greeting->event);
    if (!connected || connected->state != EngineState::Connected)
      co_return fail(run, std::string(k_incompatible));
    broadcast(*connected);

    if (!std::holds_alternative<command::Reconnect>(first)) {
      Result<void> sent = co_await server::write_bytes(**sink, first_line);
      if (!sent)
        co_return fail(run, sent.error().message);
    }
    auto [to_writer, writer_lines] = runtime::unbounded<std::string>();
    run.to_writer = std::move(to_writer);
    run.writer = runtime::spawn(write_lines(std::move(*sink), std::move(writer_lines)));

    for (;;) {
      std::optional<runtime::Sleep> recheck;
      std::optional<runtime::Recv<LineItem>> next_line;
      if (backlog_holds(*m_in.pages, k_backlog_limit))
        recheck.emplace(runtime::sleep(k_backlog_recheck));
      else
        next_line.emplace(run.lines.recv());
      // Each branch is a named local: g++ 12 mishandles class temporaries in
      // a co_await operand.
      runtime::Recv<Command> next_command = m_in.commands.recv();
      runtime::Join<Result<void>> writer_end = run.writer.join();
      std::optional<runtime::Join<bool>> exit = exit_branch(run);
      std::optional<runtime::Sleep> last_read;
      if (run.exited_by)
        last_read.emplace(runtime::sleep_until(*run.exited_by));
      auto picked = co_await runtime::select(std::move(next_command), std::move(writer_end), std::move(recheck),
                                             std::move(next_line), std::move(exit), std::move(last_read));
      switch (picked.index()) {
        case 0: {
          std::optional<Command> received = std::get<0>(std::move(picked));
          // Every client handle gone counts as "shutdown".
          Command command = received ? std::move(*received) : Command(command::Shutdown{});
          Result<std::string> line = protocol::encode_command(command);
          if (!line) {
            refuse(command, line.error().message);
            break;
          }
          note_sign_in(command);
          run.pending.book(command);
          if (!run.to_writer.send(std::move(*line) + "\n"))
            co_return fail(run, std::string(k_stopped_reading));
          if (std::holds_alternative<command::Shutdown>(command)) {
            co_await shut_down(run);
            tear_down(run);
            co_return RunEnd::Shutdown;
          }
          break;
        }
        case 1: {
          runtime::JoinResult<Result<void>> ended = std::get<1>(std::move(picked));
          if (!ended)
            co_return fail(run, ended.error().message);
          if (!*ended)
            co_return fail(run, ended->error().message);
          co_return fail(run, std::string(k_stopped_reading));
        }
        case 2:
          break;
        case 3: {
          std::optional<LineItem> item = std::get<3>(std::move(picked));
          if (!item || (*item && !**item))
            co_return fail(run, std::string(k_disconnected_unsent));
          if (!*item)
            co_return fail(run, item->error().message);
          const std::string& line = ***item;
          Result<Envelope> envelope = protocol::decode_envelope(line);
          if (!envelope) {
            log_faulty_line(line, envelope.error().message);
            co_return fail(run, "Invalid engine response: " + envelope.error().message);
          }
          if (auto* connection = std::get_if<event::Connection>(&envelope->event)) {
            broadcast(std::move(*connection));
            break;
          }
          if (base::stream_trace_enabled())
            if (const auto* text = std::get_if<event::Text>(&envelope->event))
              base::stream_trace("client-read", text->text);
          run.pending.observe(*envelope);
          dispatch(*m_in.pages, std::move(*envelope));
          break;
        }
        case 4:
          note_exit(run, std::get<4>(std::move(picked)));
          break;
        case 5:
          // The engine is gone, and what it wrote before has been read.
          co_return fail(run, std::string(k_disconnected_unsent));
      }
    }
  }

  // The wait for the engine's end, while it is watched and has not ended.
  static std::optional<runtime::Join<bool>> exit_branch(const Run& run) {
    if (!run.exit_watch.valid() || run.exited_by)
      return std::nullopt;
    return run.exit_watch.join();
  }

  // The engine's process ended (or cannot be watched after all).
  static void note_exit(Run& run, runtime::JoinResult<bool> watched) {
    if (watched && *watched) {
      run.exited_by = runtime::now() + k_exit_grace;
      return;
    }
    run.exit_watch = {};
  }

  // Gives the writer, then the engine, k_shutdown_limit together to finish.
  static asio::awaitable<void> shut_down(Run& run) {
    run.to_writer.close();
    const runtime::Instant deadline = runtime::now() + k_shutdown_limit;
    runtime::Join<Result<void>> writer_end = run.writer.join();
    auto written = co_await runtime::timeout_at(deadline, std::move(writer_end));
    if (!written)
      co_return;
    for (;;) {
      auto status = run.child->try_wait();
      if (!status || *status)
        co_return;
      const runtime::Instant now = runtime::now();
      if (now >= deadline)
        co_return;
      runtime::Sleep pause = runtime::sleep_until(std::min(deadline, now + k_exit_poll));
      co_await std::move(pause);
    }
  }

  ConnectionInputs m_in;
  // The folder of each page's last account sign-in, for answering a code
  // while no engine runs.
  std::map<std::uint64_t, std::filesystem::path> m_sign_in_dirs;
};

}  // namespace

asio::awaitable<void> connection(ConnectionInputs inputs) {
  Connection loop(std::move(inputs));
  co_await loop.idle();
}

}  // namespace engine::client

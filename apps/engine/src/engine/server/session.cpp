/*
 * Runs one chat's agent from its first `send` until its process is ended. serve_session waits for
 * the session it replaces, takes the first command and starts a ChatRun; start() launches the
 * agent, then next() handles one source at a time: output, commands, the sign-in signal or a tick.
 * Output lines and commands become driver effects, which are written to the agent or sent out as
 * envelopes through m_events. SessionSlots outlives the run and holds the turn, the queue, the
 * process, the change capture and the unanswered steers. From it serve_session answers what is
 * left, reports a failure and ends the process, even after an exception.
 */
#include "engine/server/session.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>
#include <variant>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <fmt/format.h>

#include "engine/attachments/prompt.h"
#include "engine/opencode/bridge.h"
#include "engine/opencode/relay.h"
#include "engine/opencode/server.h"
#include "base/panic.h"
#include "base/text.h"
#include "engine/base_names.h"
#include "engine/providers/adapter.h"
#include "engine/providers/launch.h"
#include "engine/providers/pi/guard.h"
#include "engine/runtime/co_try.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/select.h"
#include "engine/runtime/time.h"
#include "engine/server/agent_messages.h"
#include "engine/server/antigravity_steps.h"
#include "engine/server/emit.h"
#include "engine/server/fd_stream.h"
#include "engine/server/line_writer.h"
#include "engine/server/pipe_stream.h"
#include "engine/server/stderr_tail.h"
#include "engine/server/turn_changes.h"
#include "engine/setup/refresh_lock.h"

namespace engine::server {

namespace asio = boost::asio;
using protocol::Provider;
using namespace std::chrono_literals;

// Default limits per provider. start() uses each one only where the settings leave that value
// unset, so a test or a caller can override the silence limit and keep the default stop grace.
AgentLimits agent_limits(Provider provider) {
  switch (provider) {
    case Provider::Antigravity:
      return {120s, 15s};
    case Provider::Opencode:
      return {90s, 10s};
    case Provider::Muse:
      return {45s, 10s};
    default:
      return {45s, 3s};
  }
}

namespace {

// Environment variables whose values are secrets the agent may echo.
constexpr std::string_view k_secret_variables[] = {"OPENCODE_SERVER_PASSWORD", "OPENCODE_PASSWORD"};

constexpr std::string_view k_signed_out = "Antigravity is signed out. Sign in from Settings, then send again.";
// Compared as a prefix of the trimmed line, so whatever follows these words may vary.
constexpr std::string_view k_sign_in_prompt = "Open the following link to";
// Starts with a space because it is appended directly to a finished message.
constexpr std::string_view k_claude_too_old =
    " Tavrolith needs Claude Code 2.1.94 or newer. Update it, then send again.";

// The providers whose drivers are asked end_after_turn() and opening_conversation(). For the
// others both questions are skipped and count as false.
bool is_acp(Provider provider) {
  return provider == Provider::Cursor || provider == Provider::Grok || provider == Provider::Antigravity ||
         provider == Provider::Omp;
}

std::string display(Provider provider) { return std::string(protocol::display_name(provider)); }

// Rounds towards zero: 45.9 seconds gives "45".
std::string whole_seconds(runtime::Duration duration) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

// Used when the settings bring no launcher. The guard is passed along for every provider, not only
// for Pi.
Result<process::Command> default_launch(const LaunchRequest& request) {
  providers::pi::Guard guard = providers::pi::guard;
  return providers::launch(request.provider, request.cwd, request.session, request.options, guard);
}

// Waits for Claude Code's sign-in refresh to settle before its process is
// ended, with the settings' wait when they have one.
asio::awaitable<void> settle(const SessionSettings& settings, std::optional<std::filesystem::path> account) {
  if (settings.settle_refresh_lock)
    co_await settings.settle_refresh_lock(std::move(account));
  else
    co_await setup::settle_refresh_lock(std::move(account));
}

// Reads the agent's standard error into the tail until it ends. Antigravity's
// sign-in prompt is a signal, not text for the tail. An OpenCode server may
// announce its port here, and a line that shows its password is dropped
// before the tail (and so any message or log) could hold it.
asio::awaitable<void> read_stderr(std::unique_ptr<LineSource> errors, std::shared_ptr<StderrTail> tail,
                                  runtime::UnboundedSender<std::monostate> signed_out, Provider provider,
                                  std::optional<opencode::Listener> listener) {
  // An error and the end of the stream both end this task. Its end drops the signed_out sender,
  // and next() sees the closed channel as an empty receive and stops listening to it.
  for (;;) {
    Result<std::optional<Line>> line = co_await errors->next();
    if (!line || !*line)
      co_return;
    const std::string& text = (*line)->text;
    if (provider == Provider::Antigravity) {
      if (unicode::trim(text).starts_with(k_sign_in_prompt)) {
        (void)signed_out.send(std::monostate());
        continue;
      }
    }
    if (listener) {
      // Checked before the listener is called, so a line that shows the password is not searched
      // for the port either.
      if (opencode::shows_password(text))
        continue;
      (*listener)(text);
    }
    push_tail(*tail, text);
  }
}

// What a handled source asks of the loop: go on, or end with this result.
using Outcome = std::optional<Result<void>>;

// One run of the agent over one or more turns, made for a single call of run(). Most members are
// empty until start() has succeeded, and the other methods dereference them without a check, so
// next() must not be reached after a failed start.
class ChatRun {
 public:
  // slots.envelopes has to be set by now, because m_events is built from it. The slots are held by
  // reference and must outlive this object.
  ChatRun(ProviderInputs inputs, SessionSlots& slots, std::shared_ptr<const SessionSettings> settings)
      : m_in(std::move(inputs)), m_slots(slots), m_settings(std::move(settings)), m_events(slots.envelopes) {}

  asio::awaitable<Result<void>> run() {
    Result<void> started = co_await start();
    // serve_session sends the failure straight to the channel, past m_events, so events still held
    // must leave first to keep their order.
    if (!started) {
      (void)co_await m_events.flush();
      co_return started;
    }
    for (;;) {
      // An empty outcome means go on. A filled one ends the run, whether it holds a success or an
      // error.
      Outcome outcome = co_await next();
      if (outcome) {
        // Held pieces go out before whatever ends the turn.
        (void)co_await m_events.flush();
        co_return std::move(*outcome);
      }
    }
  }

 private:
  // Sends one event of the chat's current turn; fails once the loop is gone.
  asio::awaitable<Result<void>> send_event(protocol::Event event) {
    // The turn number is read at the moment of the call, so events sent after a new `send` carry
    // the new turn.
    protocol::Envelope envelope{m_in.chat, m_slots.turn, std::move(event)};
    co_return co_await m_events.add(std::move(envelope));
  }

  // The turn's file changes, after everything the agent said before them.
  asio::awaitable<void> finish_turn_changes() {
    (void)co_await m_events.flush();
    // Writes to the envelope channel directly. Without the flush above, the changes would overtake
    // text still held in m_events.
    co_await finish_changes(m_slots.capture, m_slots.envelopes, m_in.chat, m_slots.turn);
  }

  // The prompt of a message, prepared on the blocking pool.
  asio::awaitable<Result<attachments::Prompt>> prepare(std::string text,
                                                       std::vector<protocol::Attachment> attachments) {
    auto job = [text = std::move(text), attachments = std::move(attachments)]() mutable {
      return attachments::prepare(std::move(text), std::move(attachments));
    };
    runtime::JoinHandle<Result<attachments::Prompt>> handle = runtime::spawn_blocking(std::move(job));
    runtime::JoinResult<Result<attachments::Prompt>> prepared = co_await handle.join();
    // There are two layers of error here: a job that could not be joined becomes a failure with
    // the join's message, while a failed preparation is already inside *prepared and is returned
    // as it is.
    if (!prepared)
      co_return failure(prepared.error().message);
    co_return std::move(*prepared);
  }

  // Takes the state against which the turn's file changes are measured. It has to finish before
  // the agent is given the prompt, or early edits would count as part of the starting state;
  // start() calls it before the spawn, on_command() before begin().
  asio::awaitable<void> start_capture() {
    changes::TurnCapture capture = co_await changes::TurnCapture::start(m_in.cwd, m_settings->capture);
    m_slots.capture.reset();
    m_slots.capture.emplace(std::move(capture));
  }

  // Steps that need no process come first: driver check, directory, prompt, capture, command. If
  // one of them fails, m_slots.running stays empty and serve_session has no process to end.
  asio::awaitable<Result<void>> start() {
    const Provider provider = m_in.provider;
    const providers::DriverFactory& factory = m_settings->driver;
    if (!factory && !providers::has_driver(provider))
      co_return failure(fmt::format("{} chats are not available in this version of Tavrolith yet.", display(provider)));
    protocol::Event starting_status = protocol::event::Status{starting(provider)};
    Result<void> announced = co_await send_event(std::move(starting_status));
    CO_TRY(announced);
    Result<void> usable = co_await check_directory(m_in.cwd);
    CO_TRY(usable);
    Result<attachments::Prompt> prompt = co_await prepare(std::move(m_in.text), std::move(m_in.attachments));
    if (!prompt)
      co_return std::unexpected(std::move(prompt).error());
    co_await start_capture();

    // Pi forks name a point inside the session after its last colon.
    std::optional<std::string> session = m_in.resume;
    // For Pi the split is at the last colon: "a:b:7" gives the session "a:b" and the point "7".
    // Without a colon the session stays the one to resume and no point is set.
    std::optional<std::string> fork_point;
    if (m_in.fork && provider == Provider::Pi) {
      std::size_t colon = m_in.fork->rfind(':');
      if (colon != std::string::npos) {
        session = m_in.fork->substr(0, colon);
        fork_point = m_in.fork->substr(colon + 1);
      }
    }


    // The conditional yields a temporary in both cases; binding it to a const reference keeps it
    // alive until start() ends.
    const Launcher& launcher = m_settings->launch ? m_settings->launch : Launcher(default_launch);
    Result<process::Command> built = launcher(LaunchRequest{provider, m_in.cwd, session, m_in.options});
    if (!built)
      co_return std::unexpected(std::move(built).error());
    process::Command command = std::move(*built);

    // Here the split is at the first colon: "abc:def" becomes --resume abc --resume-session-at def
    // --fork-session. Without a colon the whole value names the session and the fork starts from
    // its end.
    if (m_in.fork && provider == Provider::Claude) {
      std::size_t colon = m_in.fork->find(':');
      command.arg("--resume");
      if (colon != std::string::npos) {
        command.arg(m_in.fork->substr(0, colon));
        command.arg("--resume-session-at");
        command.arg(m_in.fork->substr(colon + 1));
      } else {
        command.arg(*m_in.fork);
      }
      command.arg("--fork-session");
    }

    // Made before the spawn because some agents run in this folder. spawn() takes it over and
    // stores it beside the child, so both are cleaned up together; if the spawn fails, it is
    // dropped there.
    Result<std::shared_ptr<void>> scratch = scratch_for(provider, command);
    if (!scratch)
      co_return std::unexpected(std::move(scratch).error());

    // OpenCode runs as a local server with a password of its own launch.
    std::optional<opencode::Server> server;
    // Has to happen before the spawn, since it works on the command that is about to be started.
    if (provider == Provider::Opencode) {
      Result<opencode::Server> prepared = opencode::prepare(command);
      if (!prepared)
        co_return std::unexpected(std::move(prepared).error());
      server.emplace(std::move(*prepared));
    }

    // From here on the process belongs to m_slots.running. Any early return below leaves it there,
    // and serve_session retires and terminates it.
    Result<void> spawned = co_await spawn(command, std::move(*scratch));
    CO_TRY(spawned);

    process::OwnedChild& child = m_slots.running->child;
    system::Fd input_fd = child.take_stdin();
    system::Fd output_fd = child.take_stdout();
    system::Fd error_fd = child.take_stderr();
    if (!input_fd.valid())
      co_return failure("Provider stdin was unavailable");
    if (!output_fd.valid())
      co_return failure("Provider stdout was unavailable");
    if (!error_fd.valid())
      co_return failure("Provider stderr was unavailable");
    asio::any_io_executor executor = runtime::Runtime::expect_current().executor();
    std::unique_ptr<ByteSource> agent_output;
    std::optional<opencode::Listener> listener;
    if (server) {
      Result<std::unique_ptr<FdSource>> output = FdSource::create(executor, std::move(output_fd));
      if (!output)
        co_return failure("Provider stdout was unavailable");
      // The driver talks lines with the relay instead; the server's own
      // standard input stays open, unwritten, until the session ends.
      m_server_input = std::move(input_fd);
      // Taken before *server is moved into the relay a few lines down.
      listener.emplace(server->listener());
      opencode::PipeEnd near_end =
          opencode::bridge(opencode::relay(std::move(*output), std::move(*server), m_settings->opencode));
      auto [reader, writer] = std::move(near_end).split();
      m_input = std::make_unique<PipeSink>(std::move(writer));
      agent_output = std::make_unique<PipeSource>(std::move(reader));
    } else {
      Result<std::unique_ptr<FdSink>> input = FdSink::create(executor, std::move(input_fd));
      if (!input)
        co_return failure("Provider stdin was unavailable");
      Result<std::unique_ptr<FdSource>> output = FdSource::create(executor, std::move(output_fd));
      if (!output)
        co_return failure("Provider stdout was unavailable");
      m_input = std::move(*input);
      agent_output = std::move(*output);
    }
    Result<std::unique_ptr<FdSource>> errors = FdSource::create(executor, std::move(error_fd));
    if (!errors)
      co_return failure("Provider stderr was unavailable");

    // Shared with the standard error task, which is detached and may still hold it after this run
    // is gone.
    m_tail = std::make_shared<StderrTail>();
    // The values are hidden before the reading task is spawned, so they are known to the tail when
    // its first line arrives. An environment entry may exist without a value, hence the second
    // check.
    for (std::string_view name : k_secret_variables) {
      auto found = command.environment.find(std::string(name));
      if (found != command.environment.end() && found->second)
        m_tail->hide(*found->second);
    }
    // The channel carries no data, only the fact that the sign-in prompt was seen. The sender goes
    // to the reading task alone, so that task's end closes the channel.
    auto [signed_out, signed_out_receiver] = runtime::unbounded<std::monostate>();
    m_signed_out = std::move(signed_out_receiver);
    // Nobody joins this task; it ends by itself when standard error ends or fails.
    runtime::spawn(read_stderr(std::make_unique<LineReader>(std::move(*errors)), m_tail, std::move(signed_out),
                               provider, std::move(listener)))
        .detach();

    AgentLimits limits = agent_limits(provider);
    m_silence_limit = m_settings->silence_limit.value_or(limits.silence);
    m_stop_grace = m_settings->stop_grace.value_or(limits.stop_grace);
    m_account = m_in.options.account;

    providers::DriverStart driver_start{provider, m_in.cwd, session, child.pid(), m_in.options};
    std::unique_ptr<providers::Driver> driver = factory ? factory(driver_start) : providers::make_driver(driver_start);
    if (!driver)
      co_return failure(fmt::format("{} chats are not available in this version of Tavrolith yet.", display(provider)));
    m_adapter.emplace(provider, std::move(driver));
    // Pi's driver gets only the part after the last colon, or nothing. OpenCode's driver gets the
    // fork value whole, since nothing above has split it.
    if (provider == Provider::Pi)
      m_adapter->driver().set_fork_target(fork_point);
    else if (provider == Provider::Opencode)
      m_adapter->driver().set_fork_target(m_in.fork);
    co_await give_instructions(provider, m_adapter->driver(), m_in.cwd);

    // The output is read from before the first write: an agent that has
    // already exited fails the write, and what it said on its way out is
    // the turn's message.
    m_slots.running->output.emplace(std::move(agent_output));
    providers::Effects initial = m_adapter->initialize(std::move(*prompt));
    Result<void> initialized = co_await emit(std::move(initial), *m_input, m_events, m_in.chat, m_slots.turn);
    if (!initialized)
      co_return failure(co_await explain(std::move(initialized).error().message));

    m_turn_running = true;
    m_answered = false;
    // The clocks start after the first write, so the time spent on the prompt, the capture and the
    // spawn does not count against the silence and start limits.
    const runtime::Instant now = runtime::now();
    m_silence.emplace(now);
    m_started.emplace(now);
    m_ticker.emplace(m_settings->tick);
    co_return Result<void>();
  }

  // Starts the agent, trying again while its program is only busy.
  asio::awaitable<Result<void>> spawn(process::Command& command, std::shared_ptr<void> scratch) {
    // Counts the waits already used. With two delays in the settings the program is tried at most
    // three times: at once, after the first delay and after the second.
    std::size_t delays_used = 0;
    for (;;) {
      std::expected<process::OwnedChild, process::StartError> child = process::OwnedChild::spawn(command);
      if (child) {
        m_slots.running.reset();
        m_slots.running.emplace(Running{std::move(*child), std::nullopt, std::move(scratch)});
        co_return Result<void>();
      }
      // Only errors that process::held recognises are tried again; any other failure is reported
      // at once.
      if (delays_used < m_settings->start_delays.size() && process::held(child.error(), command)) {
        auto waiting = runtime::sleep(m_settings->start_delays[delays_used++]);
        co_await std::move(waiting);
        continue;
      }
      // The system's own words for the failure, without our call's name.
      const process::StartError& error = child.error();
      // An error number of zero means the system has no text for this failure, so the message that
      // came with the error is used.
      std::string reason = error.error_number != 0 ? std::system_category().message(error.error_number)
                                                   : error.error.message;
      co_return failure(fmt::format("Could not start {}: {}", display(m_in.provider), reason));
    }
  }

  // Waits for the next of the four sources and handles it.
  asio::awaitable<Outcome> next() {
    // The rest of a read comes before anything else is looked at; a read is
    // short, so commands and ticks wait only briefly.
    if (std::optional<LineItem> ready = m_slots.running->output->take_ready())
      co_return co_await on_line(std::move(*ready));
    // Nothing streamed stays held while the session waits.
    Result<void> flushed = co_await m_events.flush();
    if (!flushed)
      co_return failure(co_await explain(std::move(flushed).error().message));
    // The signal is waited for only while its channel is live. A closed channel would answer at
    // once on every round and turn the wait into a spin.
    std::optional<runtime::Recv<std::monostate>> sign_out;
    if (m_signed_out.valid())
      sign_out.emplace(m_signed_out.recv());
    auto waiting = runtime::select(m_slots.commands.recv(), m_slots.running->output->chunks().recv(),
                                   std::move(sign_out), m_ticker->tick());
    auto picked = co_await std::move(waiting);
    switch (picked.index()) {
      case 0: {
        // An empty receive means the queue was closed, as the registry does when it removes a
        // session. The run then ends with success, so serve_session sends no failure for the turn.
        std::optional<protocol::Command> command = std::get<0>(std::move(picked));
        if (!command)
          co_return Result<void>();
        co_return co_await on_command(std::move(*command));
      }
      case 1: {
        LinePump& output = *m_slots.running->output;
        // Only set once the process has exited. Output that still arrives then restarts the quiet
        // period that watch_exit() measures.
        if (m_quiet_since)
          m_quiet_since = runtime::now();
        // The chunk is handed to the pump, which cuts it into lines. It may complete none, and
        // then the loop simply waits for more; further lines of the same chunk are taken at the
        // top of the next call.
        output.hold(std::get<1>(std::move(picked)));
        std::optional<LineItem> ready = output.take_ready();
        if (!ready)
          co_return std::nullopt;
        co_return co_await on_line(std::move(*ready));
      }
      case 2: {
        if (std::get<2>(picked))
          co_return failure(std::string(k_signed_out));
        // The stderr task ended: no more signals can come.
        m_signed_out = runtime::Receiver<std::monostate>();
        co_return std::nullopt;
      }
      default: {
        const runtime::Instant now = runtime::now();
        // Passed on even when the driver has nothing to report, because on_agent_effects() also
        // checks the stop deadline and the time limits. An agent that has gone silent is caught
        // only by this path.
        providers::Effects effects = m_adapter->driver().poll(now);
        Outcome outcome = co_await on_agent_effects(std::move(effects), now);
        if (outcome)
          co_return outcome;
        co_return watch_exit(now);
      }
    }
  }

  // The agent's output has ended, or its process has gone: between turns
  // the chat ends quietly; during a turn, with the agent's last words.
  Outcome agent_gone() {
    if (!m_turn_running)
      return Result<void>();
    std::string tail(unicode::trim(m_tail->text()));
    // The agent rejected one of its arguments, which is read as a sign of an old version, so the
    // advice to update is added.
    if (m_in.provider == Provider::Claude && tail.find("unknown option") != std::string::npos)
      tail += k_claude_too_old;
    return failure(fmt::format("{} exited before completing the turn. {}", display(m_in.provider), tail));
  }

  // The end of the output is not the only sign of an agent's end: something
  // it started may hold the output open after the agent itself has exited.
  // Once its process has exited and the output has been quiet for the stop
  // grace, the agent is gone all the same.
  Outcome watch_exit(runtime::Instant now) {
    // Example with a grace of 3 seconds: the exit is seen at 10 s, a last chunk at 12 s moves the
    // start of the quiet period to 12 s, and the agent counts as gone from 15 s on. A status that
    // cannot be read is treated as still running.
    if (!m_quiet_since) {
      Result<std::optional<process::ExitStatus>> status = m_slots.running->child.try_wait();
      if (!status || !*status)
        return std::nullopt;
      m_quiet_since = now;
    }
    if (now - *m_quiet_since < m_stop_grace)
      return std::nullopt;
    return agent_gone();
  }

  asio::awaitable<Outcome> on_line(LineItem item) {
    const Provider provider = m_in.provider;
    // An item is unpacked in three steps: an error means that reading failed, an empty value means
    // that the output ended, and otherwise it holds a line.
    if (!item)
      co_return failure(std::move(item).error().message);
    if (!*item)
      co_return agent_gone();
    Line& line = **item;
    // A cut line cannot be interpreted as a whole message, so the run ends here instead of passing
    // the part on to the driver.
    if (line.truncated)
      co_return failure(fmt::format("{} sent an output line longer than 16 MiB, so the turn was stopped.",
                                    display(provider)));
    const runtime::Instant now = runtime::now();
    // Any complete line counts as a sign of life, even one that the driver makes nothing of.
    m_silence->restart(now);
    providers::Reading reading = m_adapter->receive_line(line.text);
    if (!reading)
      co_return failure(std::move(reading).error().message);
    // The driver did not recognise the line. It is kept in the tail because it may be the plain
    // text with which the agent explains its exit.
    if (!*reading) {
      push_tail(*m_tail, line.text);
      co_return std::nullopt;
    }
    co_return co_await on_agent_effects(std::move(**reading), now);
  }

  // The bookkeeping the session reads from what the driver reports.
  void note(const providers::Effects& effects, runtime::Instant now) {
    // Must see every batch of agent effects once, before they are moved into emit(). It only
    // updates the session's state and sends nothing.
    for (const providers::Effect& effect : effects) {
      if (const auto* status = std::get_if<providers::Effect::Status>(&effect.action)) {
        // The stopwatch starts with the first retry status. Later ones replace the text but not
        // the clock, so the limit covers the whole stretch of retries.
        if (!m_retry_text)
          m_retry.emplace(now);
        m_retry_text = status->text;
        continue;
      }
      const auto* event = std::get_if<providers::Effect::Event>(&effect.action);
      if (!event)
        continue;
      const protocol::Event& e = event->event;
      // These events say nothing about progress and leave the retry clock running. Any other event
      // ends the stretch, as does a usage update that reports a compaction.
      bool keeps_retry = std::holds_alternative<protocol::event::Status>(e) ||
                         std::holds_alternative<protocol::event::Limited>(e) ||
                         std::holds_alternative<protocol::event::SignedOut>(e) ||
                         std::holds_alternative<protocol::event::Refused>(e);
      if (const auto* usage = std::get_if<protocol::event::Usage>(&e))
        keeps_retry = !std::holds_alternative<usage::update::Compaction>(usage->update);
      if (!keeps_retry) {
        m_retry_text.reset();
        m_retry.reset();
      }
      if (const auto* status = std::get_if<protocol::event::Status>(&e)) {
        // The texts are compared exactly. They mark the point where the agent is at work, which
        // lifts the connecting limits; a driver that words them differently would not lift them
        // this way.
        if (status->text == "Working" || status->text == "Planning")
          m_answered = true;
      } else if (std::holds_alternative<protocol::event::Woke>(e)) {
        // The agent began a turn by itself. Marking it as running makes on_command() refuse a
        // `send` that was already on its way.
        m_turn_running = true;
      } else if (std::holds_alternative<protocol::event::Session>(e)) {
        m_answered = true;
      } else if (const auto* steer = std::get_if<protocol::event::SteerResult>(&e)) {
        m_slots.pending_steers.erase(steer->request);
      } else if (std::holds_alternative<protocol::event::Done>(e)) {
        m_turn_running = false;
        m_answered = true;
        // The stopped turn has ended within its grace, so the deadline must not reach into a later
        // turn.
        m_stop_deadline.reset();
      }
    }
  }

  static bool holds_done(const providers::Effects& effects) {
    return std::ranges::any_of(effects, [](const providers::Effect& effect) {
      const auto* event = std::get_if<providers::Effect::Event>(&effect.action);
      return event && std::holds_alternative<protocol::event::Done>(event->event);
    });
  }

  asio::awaitable<Outcome> on_agent_effects(providers::Effects effects, runtime::Instant now) {
    const bool done = holds_done(effects);
    const bool acp = is_acp(m_in.provider);
    const bool end_after_turn = acp && m_adapter->driver().end_after_turn();
    // Decided before note() runs, because note() clears m_stop_deadline when it meets Done. After
    // a stop, Done ends the session, except for Antigravity, whose driver must also ask for it.
    // Without a stop, only an ACP driver that asks for it ends the session. So a Claude session
    // lives on after a normal turn and ends after a stopped one.
    bool ends_session;
    if (m_stop_deadline)
      ends_session = done && (m_in.provider != Provider::Antigravity || end_after_turn);
    else
      ends_session = acp && done && end_after_turn;

    note(effects, now);

    if (ends_session) {
      // Closed first, so no new command is taken in during the wind-down. What is already queued
      // is answered by serve_session.
      m_slots.commands.close();
      providers::Effects kept;
      for (providers::Effect& effect : effects) {
        // Writes go out ahead of everything else, and their failures are ignored because the
        // session is ending anyway. The remaining effects, Done among them, wait until the file
        // changes have been sent.
        if (auto* write = std::get_if<providers::Effect::Write>(&effect.action))
          (void)co_await write_json(*m_input, write->value);
        else
          kept.push_back(std::move(effect));
      }
      co_await finish_turn_changes();
      Result<void> emitted = co_await emit(std::move(kept), *m_input, m_events, m_in.chat, m_slots.turn);
      CO_TRY(emitted);
      // The result becomes a filled outcome, so the loop ends here on success too.
      co_return co_await m_events.flush();
    }

    // The effects are not emitted yet, so the file changes reach the chat before the Done that
    // closes the turn.
    if (done)
      co_await finish_turn_changes();
    // Streamed pieces, most of a busy agent's lines, are held without a wait.
    if (!m_events.hold_streamed(effects, m_in.chat, m_slots.turn)) {
      Result<void> emitted = co_await emit(std::move(effects), *m_input, m_events, m_in.chat, m_slots.turn);
      if (!emitted)
        co_return failure(co_await explain(std::move(emitted).error().message));
    }
    // Checked at the time the effects came: a wait for room above delays a
    // limit by one tick at most.
    if (m_stop_deadline && now >= *m_stop_deadline)
      co_return co_await end_stopped_turn();
    co_return limit_passed(now);
  }

  // The message for effects that could not be carried out: the agent's own
  // last words when it has gone.
  asio::awaitable<std::string> explain(std::string failure_message) {
    std::string message = co_await ended(*m_slots.running->output, std::move(failure_message), *m_tail,
                                         m_in.provider, m_settings->drain_limit);
    // agent_gone() adds the same advice, but a failed write can end the run before the end of the
    // output is seen.
    if (m_in.provider == Provider::Claude && message.find("unknown option") != std::string::npos)
      message += k_claude_too_old;
    co_return message;
  }

  // Ends a stopped turn that did not end by itself within its grace.
  asio::awaitable<Outcome> end_stopped_turn() {
    // Stops the intake before the waits below; queued commands are left for serve_session.
    m_slots.commands.close();
    if (m_in.provider == Provider::Claude)
      co_await settle(*m_settings, m_account);
    // The process is ended before the changes are collected, so the agent does not go on editing
    // while they are read.
    m_slots.running->child.terminate();
    co_await finish_turn_changes();
    // The turn gets its Done here and the method returns success, so serve_session does not add a
    // failed one.
    protocol::Event interrupted = protocol::event::Done{protocol::TurnStatus::Interrupted, std::nullopt};
    Result<void> reported = co_await send_event(std::move(interrupted));
    CO_TRY(reported);
    co_return Result<void>();
  }

  // The failure of a time limit that has passed, if one has.
  Outcome limit_passed(runtime::Instant now) {
    if (m_retry_text && m_retry->read(now) > m_settings->retry_limit)
      return failure(fmt::format("{} kept retrying for 10 minutes without progress. {}", display(m_in.provider),
                                 *m_retry_text));
    // These limits apply only until the agent's first answer. Nothing sets m_answered back after
    // start(), so later turns have no silence limit.
    if (!m_answered) {
      const bool opening = is_acp(m_in.provider) && m_adapter->driver().opening_conversation();
      const std::string_view phase = opening ? "opening the conversation" : "connecting";
      const runtime::Duration limit = opening ? m_settings->opening_limit : m_silence_limit;
      // Restarted by every line, unlike m_started below. An agent that keeps writing without ever
      // answering therefore passes this check and is ended by the start limit.
      if (m_silence->read(now) > limit)
        return failure(fmt::format("{} sent nothing for {} seconds while {}.", display(m_in.provider),
                                   whole_seconds(limit), phase));
      if (m_started->read(now) > m_settings->start_limit)
        return failure(fmt::format("{} did not finish {} within 10 minutes.", display(m_in.provider), phase));
    }
    return std::nullopt;
  }

  // A steer, an answer or a stop_agent is taken only for the very turn that is running, and no
  // longer once a stop has been asked for.
  bool takes_turn_command(std::uint64_t turn) const {
    return m_turn_running && turn == m_slots.turn && !m_stop_deadline;
  }

  // Turns one command into effects for on_command_effects(). A refused steer or answer becomes an
  // event and the chat goes on; a failure while beginning a new turn ends the session.
  asio::awaitable<Outcome> on_command(protocol::Command command) {
    providers::Effects effects;
    if (auto* send = std::get_if<protocol::command::Send>(&command)) {
      if (m_turn_running) {
        // The agent began a turn of its own while this message was on its way;
        // answering keeps the chat from waiting for a turn that never starts.
        protocol::Envelope refused{m_in.chat, send->turn,
                                   protocol::event::Done{protocol::TurnStatus::Failed, std::string(k_turn_still_running)}};
        (void)co_await m_events.add(std::move(refused));
        co_return std::nullopt;
      }
      // Set before the first check that can fail, because serve_session reports a failure under
      // slots.turn. Otherwise the error would be filed under the previous turn.
      m_slots.turn = send->turn;
      m_turn_running = true;
      Result<void> usable = co_await check_directory(m_in.cwd);
      if (!usable)
        co_return failure(std::move(usable).error().message);
      Result<attachments::Prompt> prompt = co_await prepare(std::move(send->text), std::move(send->attachments));
      if (!prompt)
        co_return failure(std::move(prompt).error().message);
      co_await start_capture();
      Result<providers::Effects> begun = m_adapter->begin(std::move(*prompt));
      if (!begun)
        co_return failure(std::move(begun).error().message);
      effects = std::move(*begun);
    } else if (std::holds_alternative<protocol::command::Stop>(command)) {
      // A stop between turns has nothing to end, and a second stop must not push the deadline
      // back.
      if (!m_turn_running || m_stop_deadline)
        co_return std::nullopt;
      // Only records the time. on_agent_effects() enforces it, at the latest on a tick, when the
      // agent has not ended the turn by itself.
      m_stop_deadline = runtime::now() + m_stop_grace;
      effects = m_adapter->stop();
    } else if (auto* steer = std::get_if<protocol::command::Steer>(&command)) {
      // Noted before the first wait, so that serve_session still answers this steer if the run
      // ends or throws while the prompt is being prepared.
      m_slots.pending_steers.insert(steer->request);
      std::optional<std::string> refusal;
      if (takes_turn_command(steer->turn)) {
        Result<attachments::Prompt> prompt = co_await prepare(std::move(steer->text), std::move(steer->attachments));
        // A prompt that could not be prepared takes the same way as a steer that the adapter
        // rejects: its message becomes the refusal.
        Result<providers::Effects> steered =
            prompt ? m_adapter->steer(steer->request, std::move(*prompt)) : std::unexpected(std::move(prompt).error());
        if (steered)
          effects = std::move(*steered);
        else
          refusal = std::move(steered).error().message;
      } else {
        refusal = std::string(k_steer_refused);
      }
      if (refusal)
        effects.push_back(providers::Effect::event(protocol::event::SteerResult{steer->request, std::move(refusal)}));
    } else if (auto* respond = std::get_if<protocol::command::Respond>(&command)) {
      std::optional<std::string> refusal;
      if (takes_turn_command(respond->turn)) {
        // A command that carries a rule is handled as a rule, and its allow, session and answers
        // fields are not used.
        Result<providers::Effects> answered =
            respond->rule ? m_adapter->approval_rule(respond->request_id, *respond->rule)
                          : m_adapter->respond(respond->request_id, respond->allow, respond->session, respond->answers);
        if (answered)
          effects = std::move(*answered);
        else
          refusal = std::move(answered).error().message;
      } else {
        refusal = std::string(k_request_inactive);
      }
      if (refusal)
        effects.push_back(providers::Effect::event(protocol::event::RequestFailed{respond->request_id, *refusal}));
    } else if (auto* stop_agent = std::get_if<protocol::command::StopAgent>(&command)) {
      // Dropped without an answer when it does not apply, as the registry's side of this command
      // has no answer either.
      if (m_in.provider != Provider::Claude || !takes_turn_command(stop_agent->turn))
        co_return std::nullopt;
      effects = m_adapter->driver().stop_agent(stop_agent->activity);
    } else if (std::holds_alternative<protocol::command::ContextUsage>(command)) {
      // Unlike stop_agent, this needs no running turn.
      if (m_in.provider != Provider::Claude)
        co_return std::nullopt;
      effects = m_adapter->driver().context_usage();
    } else {
      co_return std::nullopt;
    }
    co_return co_await on_command_effects(std::move(effects));
  }

  asio::awaitable<Outcome> on_command_effects(providers::Effects effects) {
    // A steer that is answered here must leave the pending set, or serve_session would report it
    // again as unconfirmed. The rest of note() is not applied: effects of a command say nothing
    // about the agent's progress.
    for (const providers::Effect& effect : effects) {
      const auto* event = std::get_if<providers::Effect::Event>(&effect.action);
      if (!event)
        continue;
      if (const auto* steer = std::get_if<protocol::event::SteerResult>(&event->event))
        m_slots.pending_steers.erase(steer->request);
    }
    Result<void> emitted = co_await emit(std::move(effects), *m_input, m_events, m_in.chat, m_slots.turn);
    if (!emitted)
      co_return failure(co_await explain(std::move(emitted).error().message));
    co_return std::nullopt;
  }

  // start() moves the text and the attachments out. The chat, provider, folder, options and fork
  // stay usable afterwards.
  ProviderInputs m_in;
  SessionSlots& m_slots;
  std::shared_ptr<const SessionSettings> m_settings;

  // Holds streamed pieces back for a while. Whatever is sent to the channel past it needs a flush
  // first.
  HeldEvents m_events;
  std::optional<providers::Adapter> m_adapter;
  // Leads to the agent's standard input, or to the relay for OpenCode.
  std::unique_ptr<ByteSink> m_input;
  // An OpenCode server's real standard input, held open for the session.
  system::Fd m_server_input;
  std::shared_ptr<StderrTail> m_tail;
  // Replaced by an invalid receiver once the standard error task has ended.
  runtime::Receiver<std::monostate> m_signed_out;
  std::optional<runtime::Interval> m_ticker;

  // Set by the first message, a later `send` or the agent waking by itself; cleared by Done alone.
  bool m_turn_running = false;
  bool m_answered = false;
  // Set while a stopped turn is given its grace; turn commands are refused meanwhile.
  std::optional<runtime::Instant> m_stop_deadline;
  // Set once the agent's own process has been seen to have exited: the
  // instant since which its output has been quiet.
  std::optional<runtime::Instant> m_quiet_since;
  // Set and cleared together with m_retry: limit_passed() reads the stopwatch whenever this text
  // is present.
  std::optional<std::string> m_retry_text;
  std::optional<runtime::AwakeStopwatch> m_retry;
  // Time since the last line of output, while m_started runs from the first write without a
  // restart.
  std::optional<runtime::AwakeStopwatch> m_silence;
  std::optional<runtime::AwakeStopwatch> m_started;
  runtime::Duration m_silence_limit{};
  runtime::Duration m_stop_grace{};
  // The account whose sign-in refresh is waited for before a stopped Claude process is ended.
  std::optional<std::filesystem::path> m_account;
};

// Sends a wind-down envelope; a loop that is gone only drops it.
asio::awaitable<void> send_quietly(runtime::Sender<protocol::Envelope>& envelopes, protocol::Envelope envelope) {
  auto sending = envelopes.send(std::move(envelope));
  (void)co_await std::move(sending);
}

}  // namespace

asio::awaitable<Result<void>> run_provider(ProviderInputs inputs, SessionSlots& slots,
                                           std::shared_ptr<const SessionSettings> settings) {
  // Lives only for this call. The adapter and the agent's input are therefore dropped before
  // serve_session gives the agent time to exit.
  ChatRun run(std::move(inputs), slots, std::move(settings));
  co_return co_await run.run();
}

asio::awaitable<void> serve_session(SessionStart start, runtime::Sender<protocol::Envelope> envelopes,
                                    std::shared_ptr<const SessionSettings> settings) {
  // Two agents of one chat must not run side by side. How the earlier task ended does not matter,
  // so the join's result is ignored.
  if (start.previous) {
    runtime::JoinHandle<void> previous = std::move(*start.previous);
    auto joining = previous.join();
    (void)co_await std::move(joining);
  }

  auto receiving = start.commands.recv();
  std::optional<protocol::Command> first = co_await std::move(receiving);
  // The queue was closed before any message came: no agent is started and nothing is answered.
  if (!first)
    co_return;
  // A session has to open with a `send`, which supplies the turn, the prompt and the options. Any
  // other first command ends it.
  auto* send = std::get_if<protocol::command::Send>(&*first);
  if (!send)
    co_return;

  // Kept outside run_provider so that the process and the unanswered commands are still reachable
  // when the run throws.
  SessionSlots slots;
  slots.turn = send->turn;
  slots.commands = std::move(start.commands);
  slots.envelopes = envelopes;
  // Copied now, because the options are moved into the inputs below and the account is needed
  // again at the very end.
  const std::optional<std::filesystem::path> account = send->options.account;
  const protocol::ChatId chat = start.chat;

  ProviderInputs inputs{chat,
                        start.provider,
                        start.cwd,
                        std::move(send->text),
                        std::move(send->attachments),
                        start.native,
                        std::move(send->fork),
                        std::move(send->options)};

  Result<void> outcome;
  try {
    // Except for an abort, whatever is caught here becomes an ordinary failure, so that the steps
    // below still answer the chat and end its agent.
    outcome = co_await run_provider(std::move(inputs), slots, settings);
  } catch (const boost::system::system_error& error) {
    // An abort of this task travels as this error and must go on travelling.
    if (error.code() == asio::error::operation_aborted)
      throw;
    report_panic(error.what(), std::source_location::current());
    outcome = failure(std::string(k_session_crashed));
  } catch (const Panic&) {
    // A broken invariant inside the chat, already reported where it happened.
    // The chat still gets its answer and its agent is still ended.
    outcome = failure(std::string(k_session_crashed));
  } catch (const std::exception& error) {
    report_panic(error.what(), std::source_location::current());
    outcome = failure(std::string(k_session_crashed));
  }

  // Closed before it is emptied, so no command can slip in behind the loop and stay unanswered.
  slots.commands.close();
  for (;;) {
    // Only commands that expect an answer are handled: steers, messages and responses. The others
    // are taken out and dropped.
    runtime::TryRecvResult<protocol::Command> queued = slots.commands.try_recv();
    if (!queued)
      break;
    if (auto* steer = std::get_if<protocol::command::Steer>(&*queued)) {
      slots.pending_steers.insert(steer->request);
    } else if (auto* late = std::get_if<protocol::command::Send>(&*queued)) {
      // Carries the late message's own turn, not slots.turn, so the refusal reaches the turn the
      // chat is waiting for.
      protocol::Envelope refused{chat, late->turn,
                                 protocol::event::Done{protocol::TurnStatus::Failed, std::string(k_send_unaccepted)}};
      co_await send_quietly(envelopes, std::move(refused));
    } else if (auto* respond = std::get_if<protocol::command::Respond>(&*queued)) {
      protocol::Envelope inactive{chat, slots.turn,
                                  protocol::event::RequestFailed{respond->request_id, std::string(k_request_inactive)}};
      co_await send_quietly(envelopes, std::move(inactive));
    }
  }
  // Covers steers the run had accepted but not seen confirmed as well as those just taken from the
  // queue.
  for (std::uint64_t request : slots.pending_steers) {
    protocol::Envelope unconfirmed{chat, slots.turn,
                                   protocol::event::SteerResult{request, std::string(k_steer_unconfirmed)}};
    co_await send_quietly(envelopes, std::move(unconfirmed));
  }
  slots.pending_steers.clear();

  if (!outcome) {
    // As in a normal turn, the file changes go out before the Done.
    co_await finish_changes(slots.capture, envelopes, chat, slots.turn);
    protocol::Envelope failed{chat, slots.turn,
                              protocol::event::Done{protocol::TurnStatus::Failed, std::move(outcome).error().message}};
    co_await send_quietly(envelopes, std::move(failed));
  }

  // Empty when the start failed before the spawn.
  if (slots.running) {
    bool exited = co_await retire(*slots.running, settings->retire_limit);
    // An agent that has exited can no longer be in the middle of a refresh, so the wait is only
    // for one that is about to be ended by force.
    if (!exited && start.provider == Provider::Claude) {
      co_await settle(*settings, account);
    }
    // Called even after a timely exit, since processes the agent started may still be running in
    // its group.
    slots.running->child.terminate();
    // The scratch folder goes right after the agent's process.
    std::shared_ptr<void> scratch = std::move(slots.running->scratch);
    // The child and its output reader are destroyed first; the pointer moved out above keeps the
    // folder until the next line.
    slots.running.reset();
    scratch.reset();
  }
  slots.capture.reset();
}

}  // namespace engine::server

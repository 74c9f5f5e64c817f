/*
 * Drives an Antigravity server as a child process to sign in or out, speaking JSON-RPC over its
 * standard streams, one JSON object per line. session starts the child and wires its pipes,
 * exchange sends the requests in their required order, and Run::request waits for each answer.
 * Meanwhile watch_errors picks sign-in links out of standard error and passes them through a
 * channel to the waiting request, which calls the link callback. Apart from that, tool runs a
 * command to its end on a blocking thread, install checks files on disk, and run picks the
 * operation for an action.
 */
#include "engine/antigravity/sign_in.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "base/json/value.h"
#include "base/json/writer.h"
#include "base/private_folders.h"
#include "base/system.h"
#include "base/text.h"
#include "engine/antigravity/managed.h"
#include "engine/antigravity/profile.h"
#include "engine/antigravity/scratch.h"
#include "engine/data_dir.h"
#include "engine/process/owned_child.h"
#include "engine/process/resolve.h"
#include "engine/providers/launch.h"
#include "engine/runtime/channel.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/select.h"
#include "engine/runtime/time.h"
#include "engine/server/fd_stream.h"
#include "engine/server/line_pump.h"
#include "engine/server/line_reader.h"
#include "engine/server/line_writer.h"

namespace engine::antigravity {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using json::Value;

namespace {

// Truncates towards zero, so 1500 milliseconds reads as "1".
std::string whole_seconds(runtime::Duration duration) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

// Reads the server's standard error and passes on each sign-in link it
// prints. Ends with the stream, or when nobody takes links any more.
asio::awaitable<void> watch_errors(std::unique_ptr<server::LineReader> errors,
                                   runtime::UnboundedSender<std::string> links) {
  for (;;) {
    Result<std::optional<server::Line>> line = co_await errors->next();
    // The outer test is a failed read, the inner one the end of the stream.
    if (!line || !*line)
      co_return;
    std::string_view text = unicode::trim((*line)->text);
    if (!text.starts_with(k_link_prompt))
      continue;
    if (!links.send(std::string(unicode::trim(text.substr(k_link_prompt.size())))))
      co_return;
  }
}

// Built outside the coroutines: g++ 12 cannot take braced lists of string
// literals inside one.
Value refusal_error() {
  Value error = Value::object();
  error["code"] = -32601;
  error["message"] = "Not supported during sign-in";
  return error;
}

Value authenticate_params() {
  Value params = Value::object();
  params["methodId"] = "oauth-personal";
  return params;
}

// One run of the server: its streams and the request counter.
class Run {
 public:
  Run(Mode mode, LinkCallback on_link, const SignInSettings& settings, server::LinePump output,
      runtime::Receiver<std::string> links, std::unique_ptr<server::ByteSink> input)
      : m_mode(mode), m_on_link(std::move(on_link)), m_settings(settings), m_input(std::move(input)),
        m_links(std::move(links)), m_output(std::move(output)) {}

  // Sends one request and waits for its answer: the result, or null.
  asio::awaitable<Result<Value>> request(std::string method, Value params, runtime::Duration limit) {
    // Ids start at 1 and rise by one. Requests run one after another, so only the newest id is
    // ever awaited.
    const std::uint32_t id = ++m_counter;
    Value message = Value::object();
    message["jsonrpc"] = "2.0";
    message["id"] = id;
    message["method"] = method;
    message["params"] = std::move(params);
    Result<void> written = co_await server::write_json(*m_input, message);
    if (!written)
      co_return std::unexpected(std::move(written).error());
    // Fixed once for the whole wait, so links, log lines and requests from the server do not
    // extend the limit.
    const runtime::Instant deadline = runtime::now() + limit;
    for (;;) {
      // Lines already buffered come first: one chunk can carry several, and some may be left from
      // the previous request.
      std::optional<server::LineItem> item = m_output.take_ready();
      if (!item) {
        // Once the link channel has ended, the receiver is invalid and the wait goes on without
        // it.
        std::optional<runtime::Recv<std::string>> link;
        if (m_links.valid())
          link.emplace(m_links.recv());
        runtime::Recv<server::ByteChunk> chunk = m_output.chunks().recv();
        runtime::Sleep limit_passed = runtime::sleep_until(deadline);
        auto picked = co_await runtime::select(std::move(chunk), std::move(link), std::move(limit_passed));
        // The index follows the argument order of select: 0 is output, 1 a link, 2 the time limit.
        if (picked.index() == 2)
          co_return failure(
              fmt::format("Antigravity did not answer {} within {} seconds.", method, whole_seconds(limit)));
        if (picked.index() == 1) {
          std::optional<std::string> received = std::get<1>(std::move(picked));
          // No value means that watch_errors has finished; the receiver is then replaced by an
          // invalid one so that it is not waited on again. A link is reported only during sign-in
          // and only when it begins with the configured sign-in page; others are dropped.
          if (!received)
            m_links = runtime::Receiver<std::string>();
          else if (m_mode == Mode::SignIn && received->starts_with(m_settings.sign_in_page))
            m_on_link(std::move(*received));
          continue;
        }
        m_output.hold(std::get<0>(std::move(picked)));
        item = m_output.take_ready();
        // The chunk may have ended in the middle of a line; the pump holds it until more arrives.
        if (!item)
          continue;
      }
      // Two layers are unpacked here: an error of the output stream, then an empty line value for
      // its end.
      if (!*item)
        co_return std::unexpected(std::move(*item).error());
      if (!**item)
        co_return failure("Antigravity exited before it answered.");
      Result<Value> parsed = json::parse((**item)->text);
      // A line that is not a JSON object, such as log text, is skipped and does not break the
      // exchange.
      if (!parsed || !parsed->is_object())
        continue;
      const Value& line = *parsed;
      auto found_id = line.find("id");
      auto found_method = line.find("method");
      // The server numbers its own requests and may use the same id as ours. A method, unless it
      // is null, marks such a message as a request and not an answer.
      const bool no_method = found_method == line.end() || found_method->is_null();
      if (found_id != line.end() && found_id->is_number_integer() && no_method) {
        // Signed and unsigned ids are compared in their own type, so neither a negative nor a very
        // large id can wrap into a match. An answer with another id is ignored.
        if (!(found_id->is_number_unsigned() ? found_id->get<std::uint64_t>() == id
                                             : found_id->get<std::int64_t>() == static_cast<std::int64_t>(id)))
          continue;
        if (auto error = line.find("error"); error != line.end() && error->is_object()) {
          auto message_text = error->find("message");
          if (message_text != error->end() && message_text->is_string()) {
            std::string text = message_text->get<std::string>();
            // A message inside the error's data replaces the outer one when it is a string.
            if (auto data = error->find("data"); data != error->end() && data->is_object()) {
              if (auto inner = data->find("message"); inner != data->end() && inner->is_string())
                text = inner->get<std::string>();
            }
            co_return failure(fmt::format("Antigravity did not accept {}: {}", method, text));
          }
        }
        // An answer without a result yields null. Callers that look into the value therefore test
        // is_object first.
        auto result = line.find("result");
        co_return result == line.end() ? Value() : *result;
      }
      // The server's own request is refused at once so that it does not wait for a reply. The id
      // goes back exactly as received, number or string. Messages without an id are notifications
      // and need no answer.
      if (found_id != line.end() && !found_id->is_null() && found_method != line.end() &&
          found_method->is_string()) {
        Value refusal = Value::object();
        refusal["jsonrpc"] = "2.0";
        refusal["id"] = *found_id;
        refusal["error"] = refusal_error();
        Result<void> refused = co_await server::write_json(*m_input, refusal);
        if (!refused)
          co_return std::unexpected(std::move(refused).error());
      }
    }
  }

 private:
  Mode m_mode;
  LinkCallback m_on_link;
  // A reference, so the settings must outlive the Run; session keeps them in its coroutine frame
  // for that long.
  const SignInSettings& m_settings;
  std::uint32_t m_counter = 0;
  // Dropped in this order: the output's reader, the links, the input.
  std::unique_ptr<server::ByteSink> m_input;
  runtime::Receiver<std::string> m_links;
  server::LinePump m_output;
};

Value initialize_params() {
  Value params = Value::object();
  params["protocolVersion"] = 1;
  Value capabilities = Value::object();
  // Declares that this client offers neither file access nor a terminal, in line with request,
  // which refuses whatever the server asks for.
  capabilities["fs"] = Value{{"readTextFile", false}, {"writeTextFile", false}};
  capabilities["terminal"] = false;
  params["clientCapabilities"] = std::move(capabilities);
  params["clientInfo"] = Value{{"name", "tavrolith"}, {"title", "Tavrolith"}, {"version", "0.1.0"}};
  return params;
}

// The order matters: initialize comes first and the server's identity is checked before any
// sign-in request. Sign-out ends after logout. Sign-in goes on to open a session, because that
// answer carries the model list.
asio::awaitable<Result<void>> exchange(Run& run, Mode mode, const fs::path& probe, const SignInSettings& settings) {
  Result<Value> initialized = co_await run.request("initialize", initialize_params(), settings.initialize_limit);
  if (!initialized)
    co_return std::unexpected(std::move(initialized).error());
  // Stays false when agentInfo or its name is missing or of the wrong type, so only an exact name
  // match lets the exchange go on.
  bool recognised = false;
  if (initialized->is_object()) {
    auto agent = initialized->find("agentInfo");
    if (agent != initialized->end() && agent->is_object()) {
      auto name = agent->find("name");
      recognised = name != agent->end() && name->is_string() && name->get<std::string>() == "antigravity-acp";
    }
  }
  if (!recognised)
    co_return failure(std::string(k_not_antigravity));

  if (mode == Mode::SignOut) {
    Result<Value> out = co_await run.request("logout", Value::object(), settings.logout_limit);
    if (!out)
      co_return std::unexpected(std::move(out).error());
    co_return Result<void>();
  }

  Result<Value> authenticated =
      co_await run.request("authenticate", authenticate_params(), settings.authenticate_limit);
  if (!authenticated)
    co_return std::unexpected(std::move(authenticated).error());
  Value open = Value::object();
  // JSON text must be UTF-8 while a path may hold any bytes, so invalid ones are replaced.
  open["cwd"] = json::lossy_utf8(probe.native());
  open["mcpServers"] = Value::array();
  Result<Value> opened = co_await run.request("session/new", std::move(open), settings.open_limit);
  if (!opened)
    co_return std::unexpected(std::move(opened).error());
  // An answer without a models object still counts as success and leaves the cached catalogue as
  // it was. A failure to store one becomes the outcome.
  if (opened->is_object()) {
    auto models = opened->find("models");
    if (models != opened->end() && models->is_object()) {
      Result<void> stored = store_models(*models);
      if (!stored)
        co_return stored;
    }
  }
  co_return Result<void>();
}

}  // namespace

// The arguments are taken by value because the coroutine keeps using them after its caller's full
// expression has ended.
asio::awaitable<Result<void>> session(Mode mode, LinkCallback on_link, SignInSettings settings) {
  Result<fs::path> program = process::resolve(protocol::Provider::Antigravity);
  if (!program)
    co_return std::unexpected(std::move(program).error());
  // The probe folder is both the place the server is launched for and the cwd of the session that
  // exchange opens.
  const fs::path probe = data_dir() / "antigravity" / "probe";
  if (Result<void> made = system::create_private_directories(probe); !made)
    co_return std::unexpected(std::move(made).error());
  process::Command command =
      providers::launch_at(protocol::Provider::Antigravity, *program, probe, std::nullopt, protocol::SessionOptions{});

  // Dropped in reverse: the server's group is killed before its scratch
  // folder goes.
  Result<Scratch> scratch = Scratch::create(command);
  if (!scratch)
    co_return std::unexpected(std::move(scratch).error());
  // Must follow Scratch::create, which sets TEMP, TMP and TMPDIR in the command that the child
  // starts with.
  std::expected<process::OwnedChild, process::StartError> child = process::OwnedChild::spawn(command);
  if (!child) {
    const process::StartError& error = child.error();
    // An error number of 0 means that no system call supplied a reason, so the error's own message
    // is used.
    std::string reason =
        error.error_number != 0 ? std::system_category().message(error.error_number) : error.error.message;
    co_return failure("Could not start Antigravity: " + reason);
  }
  system::Fd input_fd = child->take_stdin();
  system::Fd output_fd = child->take_stdout();
  system::Fd error_fd = child->take_stderr();
  if (!input_fd.valid())
    co_return failure("Antigravity stdin was unavailable");
  if (!output_fd.valid())
    co_return failure("Antigravity stdout was unavailable");
  if (!error_fd.valid())
    co_return failure("Antigravity stderr was unavailable");
  asio::any_io_executor executor = runtime::Runtime::expect_current().executor();
  Result<std::unique_ptr<server::FdSink>> input = server::FdSink::create(executor, std::move(input_fd));
  if (!input)
    co_return failure("Antigravity stdin was unavailable");
  Result<std::unique_ptr<server::FdSource>> output = server::FdSource::create(executor, std::move(output_fd));
  if (!output)
    co_return failure("Antigravity stdout was unavailable");
  Result<std::unique_ptr<server::FdSource>> errors = server::FdSource::create(executor, std::move(error_fd));
  if (!errors)
    co_return failure("Antigravity stderr was unavailable");

  auto [links, link_receiver] = runtime::unbounded<std::string>();
  // Runs beside the exchange, since links arrive while a request is still waiting for its answer.
  // Reading standard error all along also keeps the server from blocking on a full pipe.
  runtime::spawn(watch_errors(std::make_unique<server::LineReader>(std::move(*errors)), std::move(links))).detach();

  Result<void> outcome;
  {
    // The inner scope drops the Run with its streams and link receiver before the child is
    // terminated. The settings and the probe path it works with live outside the scope.
    Run run(mode, std::move(on_link), settings, server::LinePump(std::move(*output)), std::move(link_receiver),
            std::move(*input));
    // The outcome is kept and not returned here, so the child is terminated after a failure as
    // well.
    outcome = co_await exchange(run, mode, probe, settings);
  }
  child->terminate();
  co_return outcome;
}

namespace {

// Runs a command to its end with an empty standard input: its status and its
// standard error, or the start's error. Blocks.
Result<std::pair<process::ExitStatus, std::string>> run_tool(process::Command command) {
  std::expected<process::OwnedChild, process::StartError> child = process::OwnedChild::spawn(command);
  if (!child) {
    const process::StartError& error = child.error();
    return failure(error.error_number != 0 ? std::system_category().message(error.error_number)
                                           : error.error.message);
  }
  // Closing the write end lets a tool that reads its input see the end of it at once.
  child->take_stdin().reset();
  system::Fd out = child->take_stdout();
  system::Fd err = child->take_stderr();
  std::string errors;
  // Both pipes are drained together, because a tool that fills one would block for good while only
  // the other was being read.
  while (out.valid() || err.valid()) {
    // poll ignores a negative descriptor and reports no events for it, so a closed pipe keeps its
    // slot. There is no time limit: the loop lasts until both pipes are closed.
    pollfd fds[2] = {{out.valid() ? out.get() : -1, POLLIN, 0}, {err.valid() ? err.get() : -1, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      return failure(std::system_category().message(errno));
    }
    // The size is tested before appending, so the kept text can pass its bound by part of a
    // buffer: 1048575 + 8192 gives 1056767 bytes at most.
    char buffer[8192];
    for (int i = 0; i < 2; ++i) {
      system::Fd& fd = i == 0 ? out : err;
      // Any event leads to a read, a hang-up included, so that data still in the pipe is collected
      // before the end shows as 0 bytes.
      if (!fd.valid() || fds[i].revents == 0)
        continue;
      ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
      if (got < 0 && errno == EINTR)
        continue;
      // An end and a read error are treated alike: this pipe is closed and the other goes on.
      if (got <= 0) {
        fd.reset();
        continue;
      }
      // The output is not kept; the error text only up to a readable size.
      if (i == 1 && errors.size() < (1u << 20))
        errors.append(buffer, static_cast<std::size_t>(got));
    }
  }
  // Waiting only after both pipes have ended means the tool can no longer be stuck on output
  // nobody reads.
  Result<process::ExitStatus> status = child->wait();
  if (!status)
    return std::unexpected(std::move(status).error());
  return std::pair{*status, std::move(errors)};
}

}  // namespace

// The label completes the phrase "Could not ...", so it has to begin with a verb.
asio::awaitable<Result<void>> tool(fs::path program, std::vector<std::string> arguments, std::string label) {
  process::Command command;
  command.program = std::move(program);
  command.arguments = std::move(arguments);
  // run_tool blocks in poll and wait, so it is given to a blocking thread and does not hold up
  // other coroutines.
  auto job = [command = std::move(command)]() mutable { return run_tool(std::move(command)); };
  runtime::JoinHandle<Result<std::pair<process::ExitStatus, std::string>>> handle =
      runtime::spawn_blocking(std::move(job));
  auto joined = co_await handle.join();
  // Failures come in three layers: the job did not complete, the tool could not be started or
  // followed, or it ended with a failing status. Only the last one quotes the tool's standard
  // error.
  if (!joined)
    co_return failure(fmt::format("Could not {}: {}", label, joined.error().message));
  if (!*joined)
    co_return failure(fmt::format("Could not {}: {}", label, joined->error().message));
  const auto& [status, errors] = **joined;
  if (!status.success())
    co_return failure(fmt::format("Could not {}. {}", label, unicode::trim(json::lossy_utf8(errors))));
  co_return Result<void>();
}

Result<void> install() {
  Result<fs::path> server = managed();
  if (!server)
    return failure(std::string(k_install_elsewhere));
  std::error_code error;
  // Each result is settled before the next call overwrites the shared error, so a failure of the
  // first check does not leak into the second.
  const bool server_file = fs::is_regular_file(fs::status(*server, error)) && !error;
  const bool harness = fs::is_regular_file(fs::status(server->parent_path() / "localharness_external", error)) &&
                       !error;
  if (!server_file || !harness)
    return failure(std::string(k_install_elsewhere));
  return {};
}

asio::awaitable<Result<void>> run(protocol::ProviderAction action, LinkCallback on_link, SignInSettings settings) {
  switch (action) {
    case protocol::ProviderAction::Install: co_return install();
    case protocol::ProviderAction::SignIn:
      co_return co_await session(Mode::SignIn, std::move(on_link), std::move(settings));
    case protocol::ProviderAction::SignOut:
      co_return co_await session(Mode::SignOut, std::move(on_link), std::move(settings));
  }
  // Reached only by a value that matches none of the cases above, which the enum's type does not
  // rule out.
  co_return failure(std::string(k_install_elsewhere));
}

}  // namespace engine::antigravity

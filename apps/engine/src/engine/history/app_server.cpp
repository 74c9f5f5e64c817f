// The Codex application server of one history job.
#include "engine/history/app_server.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <span>

#include "engine/process/child_run.h"
#include "engine/process/resolve.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/task.h"
#include "engine/server/fd_stream.h"
#include "engine/server/line_writer.h"

namespace engine::history {

namespace asio = boost::asio;

namespace {

// The most of the server's standard error that is read (and thrown away) so
// that it never blocks on a full pipe.
constexpr std::size_t k_error_drain = 1048576;

// An answer is one line however long it is; a page of a long thread can pass
// the limit that agents' chat lines have. This bound only keeps a broken
// server from taking unbounded memory within the run's time limit.
constexpr std::size_t k_answer_limit = 256ull * 1024 * 1024;

// Owns the stream, so it can run detached from whoever started it. It ends at end of stream, on a
// read error or once the limit is reached, and reports none of these.
asio::awaitable<void> drain_errors(std::unique_ptr<server::FdSource> errors) {
  std::array<char, 8192> buffer{};
  std::size_t drained = 0;
  while (drained < k_error_drain) {
    // The last read is shortened to what is left, so the total never passes the limit: 128 full
    // buffers of 8192 bytes reach it exactly.
    std::size_t room = std::min(buffer.size(), k_error_drain - drained);
    std::span<char> into(buffer.data(), room);
    Result<std::size_t> got = co_await errors->read_some(into);
    if (!got || *got == 0)
      co_return;
    drained += *got;
  }
}

// A clock set before the epoch gives zero; a plain conversion to unsigned would turn -1 into a
// huge number.
std::uint64_t seconds_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace

// Words a JSON-RPC error as the end of a sentence. The code is checked before the message, so an
// unknown method always gets the update hint, whatever text the server sent with it. Types are
// tested before each read because the error may have any shape.
std::string reason(const json::Value& error) {
  if (error.is_object()) {
    auto code = error.find("code");
    if (code != error.end() && code->is_number_integer() && code->get<std::int64_t>() == -32601)
      return "this Codex version can't do that. Update Codex, then try again.";
    auto message = error.find("message");
    if (message != error.end() && message->is_string()) {
      const std::string& text = message->get_ref<const std::string&>();
      if (text.find("only supports paginated threads") != std::string::npos)
        return "this older Codex chat doesn't support it.";
      // "no such thread" becomes "no such thread." and a text that already ends in a full stop is
      // kept as it is. An empty message falls through to the fixed wording below.
      if (!text.empty())
        return text.ends_with('.') ? text : text + ".";
    }
  }
  return "it gave no reason.";
}

// Sends one message and waits for no answer. Both `call` and the notification in `open_codex` go
// through it, so a closed input is reported in the same words everywhere.
asio::awaitable<Result<void>> AppServer::write(json::Value message) {
  if (!m_input)
    co_return failure(std::string(k_codex_input_closed));
  Result<void> written = co_await server::write_json(*m_input, message);
  co_return written;
}

// Sends one request, then reads lines until its answer arrives, serving the server's own requests
// meanwhile. Calls must follow one another: each reads from the same stream and drops answers with
// another id, so two at once would lose each other's.
asio::awaitable<Result<json::Value>> AppServer::call(std::string_view method, json::Value params) {
  std::uint64_t id = ++m_next_id;
  json::Value request = json::Value::object();
  request["id"] = id;
  request["method"] = std::string(method);
  request["params"] = std::move(params);
  Result<void> sent = co_await write(std::move(request));
  CO_TRY(sent);
  for (;;) {
    Result<std::optional<server::Line>> read = co_await m_lines->next();
    CO_TRY(read);
    // End of output before the answer means that none can come any more.
    if (!*read)
      co_return failure(std::string(k_codex_exited));
    Result<json::Value> parsed = json::parse((*read)->text);
    // Lines that are not JSON objects are skipped and do not fail the call.
    if (!parsed || !parsed->is_object())
      continue;
    const json::Value& line = *parsed;
    auto line_method = line.find("method");
    // A line with a method comes from the server's side and must be sorted out before ids are
    // compared. The server numbers its own requests, so its request 3 could otherwise pass for the
    // answer to our call 3.
    if (line_method != line.end() && line_method->is_string()) {
      auto request_id = line.find("id");
      if (request_id == line.end())
        continue;  // a notification
      json::Value answer = json::Value::object();
      // The id goes back exactly as received, whether number or string, so the server can match
      // it.
      answer["id"] = *request_id;
      // Only the time is supplied. Other requests get an error answer instead of silence, so the
      // server is not left waiting for a reply.
      if (line_method->get_ref<const std::string&>() == "currentTime/read") {
        answer["result"] = json::Value{{"currentTimeAt", seconds_now()}};
      } else {
        answer["error"] = json::Value{{"code", -32601}, {"message", std::string(k_codex_refused)}};
      }
      Result<void> answered = co_await write(std::move(answer));
      CO_TRY(answered);
      continue;
    }
    auto answer_id = line.find("id");
    // Only an unsigned number equal to our id counts: for call 3, an id of 2, -3 or "3" is passed
    // over and reading goes on.
    if (answer_id == line.end() || !answer_id->is_number_unsigned() || answer_id->get<std::uint64_t>() != id)
      continue;
    if (auto error = line.find("error"); error != line.end())
      co_return failure(reason(*error));
    auto result = line.find("result");
    // An answer with neither error nor result is a success with a JSON null, so callers must check
    // the shape of what they get.
    co_return result == line.end() ? json::Value() : *result;
  }
}

namespace detail {

// Must be called inside a running runtime, whose executor the streams use. What is started is
// stored in `run` step by step, so an early return releases it together with `run`.
Result<std::unique_ptr<CodexRun>> start_codex() {
  Result<std::filesystem::path> program = process::resolve(protocol::Provider::Codex);
  if (!program)
    return std::unexpected(std::move(program).error());
  Result<process::ProbeFolder> folder = process::ProbeFolder::make();
  if (!folder)
    return failure("it could not start: " + folder.error().message);
  auto run = std::make_unique<CodexRun>();
  // The run keeps the folder because it is the child's working folder and has to last as long as
  // the child.
  run->folder.emplace(std::move(*folder));
  process::Command command;
  command.program = std::move(*program);
  command.folder = run->folder->path();
  command.arg("app-server").arg("--listen").arg("stdio://");
  auto started = process::OwnedChild::spawn(command);
  if (!started)
    return failure("it could not start: " + started.error().error.message);
  // Stored before the pipes are checked, so that the failures below leave the child with an owner.
  run->child.emplace(std::move(*started));
  system::Fd input = run->child->take_stdin();
  if (!input.valid())
    return failure(std::string(k_codex_no_input));
  system::Fd output = run->child->take_stdout();
  if (!output.valid())
    return failure(std::string(k_codex_no_output));
  system::Fd errors = run->child->take_stderr();
  if (!errors.valid())
    return failure(std::string(k_codex_no_output));

  runtime::Runtime& runtime = runtime::Runtime::expect_current();
  Result<std::unique_ptr<server::FdSink>> sink = server::FdSink::create(runtime.executor(), std::move(input));
  if (!sink)
    return failure(std::string(k_codex_no_input));
  Result<std::unique_ptr<server::FdSource>> source = server::FdSource::create(runtime.executor(), std::move(output));
  if (!source)
    return failure(std::string(k_codex_no_output));
  Result<std::unique_ptr<server::FdSource>> error_source =
      server::FdSource::create(runtime.executor(), std::move(errors));
  if (!error_source)
    return failure(std::string(k_codex_no_output));
  // Started before any request is sent and left running beside the calls. Nobody waits for it,
  // because what it reads is not used.
  runtime.spawn(drain_errors(std::move(*error_source))).detach();
  run->server = std::make_unique<AppServer>(std::make_unique<server::LineReader>(std::move(*source), k_answer_limit),
                                            std::move(*sink));
  return run;
}

// The handshake that comes before any other call. `initialize` must be answered before the
// `initialized` notice is sent, and a failure of either step is returned.
asio::awaitable<Result<void>> open_codex(AppServer& server) {
  json::Value client = json::Value::object();
  client["name"] = "tavrolith";
  client["title"] = "Tavrolith";
  client["version"] = "0.1.0";
  json::Value params = json::Value::object();
  params["clientInfo"] = std::move(client);
  params["capabilities"] = json::Value{{"experimentalApi", true}};
  Result<json::Value> initialized = co_await server.call("initialize", std::move(params));
  CO_TRY(initialized);
  // The notice has no id because no answer follows it. That is why it goes through `write`; `call`
  // would keep reading for an answer.
  json::Value notice = json::Value::object();
  notice["method"] = "initialized";
  Result<void> sent = co_await server.write(std::move(notice));
  co_return sent;
}

// Closes the input before waiting, because the end of input is what tells the server to finish;
// waiting first could last forever. `run.server` must be set, while a missing child is simply not
// waited for.
asio::awaitable<void> close_codex(CodexRun& run) {
  run.server->close_input();
  if (run.child) {
    // Its exit status, and a failure to learn it, make no difference here.
    asio::awaitable<Result<process::ExitStatus>> waiting = process::exited(*run.child);
    Result<process::ExitStatus> status = co_await std::move(waiting);
    (void)status;
  }
}

}  // namespace detail

}  // namespace engine::history

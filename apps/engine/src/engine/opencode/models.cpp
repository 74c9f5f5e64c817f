// The model probe: a throw-away server, one request repeated until the
// answer is stable.
#include "engine/opencode/models.h"

#include <chrono>
#include <system_error>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "engine/opencode/bridge.h"
#include "engine/opencode/http.h"
#include "engine/opencode/relay.h"
#include "engine/opencode/server.h"
#include "engine/runtime/co_try.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/time.h"
#include "engine/server/fd_stream.h"
#include "engine/server/line_reader.h"
#include "engine/server/line_writer.h"
#include "engine/server/pipe_stream.h"

namespace engine::opencode {

namespace asio = boost::asio;

// How much of the probe server's standard error is read at most.
static constexpr std::size_t k_error_read_limit = 1'048'576;
// How much of an output line the probe keeps to explain an early end.
static constexpr std::size_t k_output_kept = 400;

namespace {

// A stream that reads as ended after its first `limit` bytes.
class CappedSource final : public server::ByteSource {
 public:
  // Takes over the stream; `limit` is the total over all reads, not the size of one.
  CappedSource(std::unique_ptr<server::ByteSource> stream, std::size_t limit)
      : m_stream(std::move(stream)), m_left(limit) {}

  asio::awaitable<Result<std::size_t>> read_some(std::span<char> buffer) override {
    // Zero bytes is how a source reports its end, so the reader on top finishes normally.
    if (m_left == 0)
      co_return std::size_t(0);
    // Asking for no more than what is left keeps the subtraction below from wrapping: with 3 bytes
    // left and room for 8, it asks for 3. A failed read uses up nothing.
    Result<std::size_t> got = co_await m_stream->read_some(buffer.first(std::min(buffer.size(), m_left)));
    if (got)
      m_left -= *got;
    co_return got;
  }

 private:
  std::unique_ptr<server::ByteSource> m_stream;
  std::size_t m_left;
};

}  // namespace

// The probe server's standard error, read only to find its port there.
static asio::awaitable<void> read_errors(std::unique_ptr<server::ByteSource> errors, Listener listener) {
  server::LineReader reader(std::make_unique<CappedSource>(std::move(errors), k_error_read_limit));
  for (;;) {
    auto reading = reader.next();
    Result<std::optional<server::Line>> line = co_await std::move(reading);
    // A failed read and the end of the stream are treated alike: the listener just hears no more
    // lines, and the probe runs on.
    if (!line || !*line)
      co_return;
    listener((*line)->text);
  }
}

// Sends the request once the relay reports "ready", then repeats it after each answer until two
// successive lists are equal and not empty. For answers [], [a], [a,b], [a,b] it returns at the
// fourth. It has no overall time limit itself; models() puts one around it.
static asio::awaitable<Result<json::Value>> converse(server::LineReader& lines, server::ByteSink& requests,
                                                     const json::Value& request, const Settings& settings) {
  // Empty until the "ready" line, so the settling time runs from there and not from the start of
  // the process.
  std::optional<runtime::Instant> ready_at;
  std::optional<json::Value> previous;
  std::optional<std::string> last_output;
  for (;;) {
    auto reading = lines.next();
    Result<std::optional<server::Line>> line = co_await std::move(reading);
    if (!line)
      co_return std::unexpected(std::move(line).error());
    // The lines ended before a result: the last plain output line serves as the explanation, or a
    // fixed text if there was none.
    if (!*line)
      co_return failure(last_output.value_or(std::string(k_probe_exited)));
    const std::string& text = (*line)->text;
    Result<json::Value> parsed = json::parse(text);
    const json::Value* kind = nullptr;
    if (parsed && parsed->is_object()) {
      if (auto found = parsed->find("transport"); found != parsed->end() && found->is_string())
        kind = &*found;
    }
    // Only an object with a string "transport" is a bridge line; anything else, JSON or not, is
    // taken as the program's own output.
    if (!kind) {
      last_output = first_characters(text, k_output_kept);
      continue;
    }
    const std::string transport = kind->get<std::string>();
    if (transport == "ready") {
      ready_at = runtime::now();
      Result<void> written = co_await server::write_json(requests, request);
      CO_TRY(written);
      continue;
    }
    // Other bridge lines, such as "event", do not matter to the probe.
    if (transport != "http")
      continue;
    const json::Value& answer = *parsed;
    // Looked at before the status, so that the error's own text is what the caller sees.
    if (auto error = answer.find("error"); error != answer.end() && error->is_string())
      co_return failure(error->get<std::string>());
    // Stays 0 when the status is absent or not an unsigned number, which the range test below then
    // turns into a failure.
    std::uint64_t status = 0;
    if (auto found = answer.find("status"); found != answer.end() && found->is_number_unsigned())
      status = found->get<std::uint64_t>();
    json::Value body = answer.contains("body") ? answer.at("body") : json::Value(nullptr);
    // Any status but a success ends the probe at once, a 503 too: the check
    // reports it rather than waiting out the probe's limit.
    if (status < 200 || status > 299 || !body.is_array())
      co_return failure(fmt::format("OpenCode did not list its models ({}): {}", status, message(body)));
    // An empty list never counts as stable, however often it repeats: it is asked for again until
    // the settling time is over.
    if (!body.empty() && previous && *previous == body)
      co_return body;
    // Past the settling time the latest list is accepted as it is, even if it is empty or still
    // changing.
    if (ready_at && runtime::now() - *ready_at > settings.settle_limit)
      co_return body;
    // Moved only after both tests above, which still need `body`.
    previous = std::move(body);
    auto pausing = runtime::sleep(settings.probe_pause);
    co_await std::move(pausing);
    // The answer to the previous request has been handled by now, so the same request, id
    // included, can be sent again.
    Result<void> written = co_await server::write_json(requests, request);
    CO_TRY(written);
  }
}

// Starts the process, connects a relay to its output and holds the conversation over the relay's
// pipe. The locals here own the process and the pipe, so each way out, a timeout included, also
// ends them.
asio::awaitable<Result<json::Value>> models(process::Command command, std::filesystem::path folder,
                                            std::shared_ptr<const Settings> settings) {
  Result<Server> prepared = prepare(command);
  if (!prepared)
    co_return std::unexpected(std::move(prepared).error());
  std::expected<process::OwnedChild, process::StartError> child = process::OwnedChild::spawn(command);
  if (!child) {
    const process::StartError& error = child.error();
    // A system error number is shown as its text, for example 2 as "No such file or directory" on
    // Linux; without one, the error's own message is used.
    co_return failure("Could not start OpenCode: " + (error.error_number != 0
                                                           ? std::system_category().message(error.error_number)
                                                           : error.error.message));
  }
  // Held open and never written, as long as the probe lasts.
  system::Fd input = child->take_stdin();
  asio::any_io_executor executor = runtime::Runtime::expect_current().executor();
  system::Fd output_fd = child->take_stdout();
  if (!output_fd.valid())
    co_return failure("OpenCode stdout was unavailable");
  Result<std::unique_ptr<server::FdSource>> output = server::FdSource::create(executor, std::move(output_fd));
  if (!output)
    co_return failure("OpenCode stdout was unavailable");
  // Unlike standard output, this stream is optional: if it cannot be had, the probe goes on
  // without it. The listener must be taken here, before `prepared` is moved into the relay.
  if (system::Fd errors = child->take_stderr(); errors.valid()) {
    Result<std::unique_ptr<server::FdSource>> error_source = server::FdSource::create(executor, std::move(errors));
    if (error_source)
      runtime::spawn(read_errors(std::move(*error_source), prepared->listener())).detach();
  }

  json::Value request = json::Value::object();
  request["id"] = 1;
  request["method"] = "GET";
  request["path"] = "/api/model?" + query(folder);

  // `output` and `prepared` are given away here and must not be used afterwards. The optional lets
  // the split end be destroyed at once, leaving `lines` and `requests` to hold the two halves.
  std::optional<PipeEnd> near_end(bridge(relay(std::move(*output), std::move(*prepared), settings)));
  auto [reader, writer] = std::move(*near_end).split();
  near_end.reset();
  server::LineReader lines(std::make_unique<server::PipeSource>(std::move(reader)));
  server::PipeSink requests(std::move(writer));

  // The limit spans the whole conversation: the wait for "ready", each answer and the pauses
  // between them. converse() holds references to these locals, so it has to be awaited before they
  // go.
  auto conversing = runtime::timeout(settings->probe_limit, converse(lines, requests, request, *settings));
  runtime::Timed<Result<json::Value>> result = co_await std::move(conversing);
  // The outer result is empty only when time ran out; a failure of the conversation itself is in
  // the inner one, returned below. The cast drops fractions, so 1500 ms would read as 1 second.
  if (!result)
    co_return failure(fmt::format("OpenCode's server did not answer within {} seconds.",
                                  std::chrono::duration_cast<std::chrono::seconds>(settings->probe_limit).count()));
  co_return std::move(*result);
  // Leaving: the pipe's end (ending the relay), the server's standard input,
  // then the process with its whole group.
}

}  // namespace engine::opencode

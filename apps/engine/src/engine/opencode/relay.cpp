// The relay's loop and its output and input tasks.
#include "engine/opencode/relay.h"

#include <optional>
#include <string>
#include <utility>

#include "engine/opencode/client.h"
#include "engine/runtime/co_try.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/select.h"
#include "engine/runtime/task_set.h"
#include "engine/server/line_reader.h"
#include "engine/server/pipe_stream.h"

namespace engine::opencode {

namespace asio = boost::asio;

// The server's standard output: every line goes to the driver, offered to
// the listener first so that the port is known before the line that
// announced it is read. Output that is not UTF-8 arrives replaced, so it
// never ends the relay.
static asio::awaitable<void> output_task(std::unique_ptr<server::ByteSource> output, Listener listener,
                                         LineSender lines) {
  server::LineReader reader(std::move(output));
  for (;;) {
    auto reading = reader.next();
    Result<std::optional<server::Line>> line = co_await std::move(reading);
    if (!line || !*line)
      co_return;
    std::string text = std::move((*line)->text);
    if (shows_password(text))
      continue;
    listener(text);
    auto sending = lines.send(std::move(text));
    runtime::SendResult<std::string> sent = co_await std::move(sending);
    if (!sent)
      co_return;
  }
}

// The driver's request lines, parsed, in the order written.
static asio::awaitable<void> input_task(std::unique_ptr<server::ByteSource> input,
                                        runtime::UnboundedSender<json::Value> requests) {
  server::LineReader reader(std::move(input));
  for (;;) {
    auto reading = reader.next();
    Result<std::optional<server::Line>> line = co_await std::move(reading);
    if (!line || !*line)
      co_return;
    Result<json::Value> request = json::parse((*line)->text);
    if (!request)
      continue;
    if (!requests.send(std::move(*request)))
      co_return;
  }
}

asio::awaitable<Result<void>> write_line(server::ByteSink& sink, std::string_view line) {
  std::string buffer;
  buffer.reserve(line.size() + 1);
  buffer.append(line);
  buffer += '\n';
  Result<void> written = co_await sink.write_all(buffer);
  CO_TRY(written);
  co_return co_await sink.flush();
}

asio::awaitable<void> run(std::unique_ptr<server::ByteSource> output, Server server, PipeEnd far_end,
                          std::shared_ptr<const Settings> settings) {
  auto [reader, writer] = std::move(far_end).split();
  server::PipeSink sink(std::move(writer));
  auto [lines, queued] = runtime::bounded<std::string>(k_line_queue);
  auto [requests, request_lines] = runtime::unbounded<json::Value>();

  runtime::TaskSet<void> tasks;
  tasks.spawn(output_task(std::move(output), server.listener(), lines));
  tasks.spawn(input_task(std::make_unique<server::PipeSource>(std::move(reader)), std::move(requests)));
  tasks.spawn(request_task(authorization(server.password()), server.take_ports(), std::move(request_lines),
                           std::move(lines), settings));

  bool write_failed = false;
  for (;;) {
    auto waiting = runtime::select(tasks.join_next(), queued.recv());
    auto picked = co_await std::move(waiting);
    if (picked.index() == 0)
      break;
    std::optional<std::string> line = std::get<1>(std::move(picked));
    if (!line)
      break;
    Result<void> written = co_await write_line(sink, *line);
    if (!written) {
      write_failed = true;
      break;
    }
  }
  // What was queued before the end still reaches the driver, then the end.
  while (!write_failed) {
    runtime::TryRecvResult<std::string> line = queued.try_recv();
    if (!line)
      break;
    Result<void> written = co_await write_line(sink, *line);
    write_failed = !written;
  }
  if (!write_failed)
    sink.shutdown();
  tasks.abort_all();
}

RelayStart relay(std::unique_ptr<server::ByteSource> output, Server server, std::shared_ptr<const Settings> settings) {
  return [output = std::move(output), server = std::move(server),
          settings = std::move(settings)](PipeEnd far_end) mutable {
    runtime::spawn(run(std::move(output), std::move(server), std::move(far_end), std::move(settings))).detach();
  };
}

}  // namespace engine::opencode

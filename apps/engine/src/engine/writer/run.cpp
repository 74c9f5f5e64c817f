// The writer's agent run: four jobs (input, exit, both outputs) on the
// request's one runtime thread under one deadline, and the reason of a
// failed run from the agent's own words.
#include "engine/writer/run.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "base/json/value.h"
#include "base/json/writer.h"
#include "base/text.h"
#include "engine/process/owned_child.h"
#include "engine/runtime/task.h"
#include "engine/runtime/time.h"
#include "engine/setup/output.h"

namespace engine::writer {

namespace asio = boost::asio;
namespace fs = std::filesystem;

static constexpr std::uint64_t writer_longest_seconds = 100ull * 365 * 24 * 60 * 60;
static constexpr std::size_t writer_read_size = 8192;

namespace {

template <class T>
struct WriterJob {
  explicit WriterJob(runtime::JoinHandle<T> handle) : task(std::move(handle)) {}
  WriterJob(const WriterJob&) = delete;
  WriterJob& operator=(const WriterJob&) = delete;
  ~WriterJob() { task.abort(); }

  runtime::JoinHandle<T> task;
};

}  // namespace

static asio::awaitable<void> writer_feed(std::unique_ptr<server::FdSink> sink, std::string prompt) {
  asio::awaitable<Result<void>> writing = sink->write_all(prompt);
  (void)co_await std::move(writing);
}

asio::awaitable<std::string> read(std::unique_ptr<server::FdSource> source) {
  std::string kept;
  std::string block(writer_read_size, '\0');
  while (kept.size() < read_cap) {
    asio::awaitable<Result<std::size_t>> reading = source->read_some(std::span<char>(block));
    Result<std::size_t> got = co_await std::move(reading);
    if (!got || *got == 0)
      break;
    kept.append(block.data(), std::min(*got, read_cap - kept.size()));
  }
  co_return kept;
}

// "exit status: 2", "signal: 9 (SIGKILL)", with " (core dumped)" when it did.
static std::string writer_status_text(const process::ExitStatus& status, bool core_dumped) {
  if (status.code)
    return fmt::format("exit status: {}", *status.code);
  if (!status.signal)
    return "exit status: unknown";
  std::string text = fmt::format("signal: {}", *status.signal);
  if (const char* name = ::sigabbrev_np(*status.signal))
    text += fmt::format(" (SIG{})", name);
  if (core_dumped)
    text += " (core dumped)";
  return text;
}

static fs::path writer_temporary_folder() {
  const char* folder = std::getenv("TMPDIR");
  if (folder && *folder)
    return folder;
  return "/tmp";
}

asio::awaitable<Result<std::string>> run(fs::path program, std::vector<std::string> arguments, std::string prompt,
                                         protocol::Provider provider, std::uint64_t seconds) {
  // 1. The command.
  process::Command command{
      .program = std::move(program), .arguments = std::move(arguments), .folder = writer_temporary_folder()};
  if (provider == protocol::Provider::Claude)
    command.set_env("DISABLE_AUTOUPDATER", "1");

  // 2. The start.
  auto started = process::OwnedChild::spawn(command);
  if (!started)
    co_return base::failure("it could not start: " + started.error().error.message);
  // Dropped on every way out, which kills the agent's whole process group.
  process::OwnedChild child = std::move(*started);
  runtime::Instant deadline =
      runtime::now() + std::chrono::seconds(std::min(seconds, writer_longest_seconds));

  // 3. The pipes.
  runtime::Runtime& runtime = runtime::Runtime::expect_current();
  system::Fd in = child.take_stdin();
  if (!in.valid())
    co_return base::failure("its input was unavailable.");
  Result<std::unique_ptr<server::FdSink>> sink = server::FdSink::create(runtime.executor(), std::move(in));
  if (!sink)
    co_return base::failure("its input was unavailable.");
  Result<std::unique_ptr<server::FdSource>> out = server::FdSource::create(runtime.executor(), child.take_stdout());
  Result<std::unique_ptr<server::FdSource>> err = server::FdSource::create(runtime.executor(), child.take_stderr());
  if (!out || !err)
    co_return base::failure("its output was unavailable.");

  // 4. Four jobs under one limit.
  WriterJob<void> feeder{runtime.spawn(writer_feed(std::move(*sink), std::move(prompt)))};
  WriterJob<std::string> out_reader{runtime.spawn(writer::read(std::move(*out)))};
  WriterJob<std::string> err_reader{runtime.spawn(writer::read(std::move(*err)))};
  bool timed_out = false;
  std::string out_bytes;
  std::string err_bytes;
  std::optional<Result<process::ExitStatus>> status;
  bool core_dumped = false;
  {
    runtime::Join<void> join = feeder.task.join();
    auto joined = co_await runtime::timeout_at(deadline, std::move(join));
    timed_out = !joined;
  }
  if (!timed_out) {
    runtime::Join<std::string> join = out_reader.task.join();
    auto joined = co_await runtime::timeout_at(deadline, std::move(join));
    if (!joined)
      timed_out = true;
    else if (*joined)
      out_bytes = std::move(**joined);
  }
  if (!timed_out) {
    runtime::Join<std::string> join = err_reader.task.join();
    auto joined = co_await runtime::timeout_at(deadline, std::move(join));
    if (!joined)
      timed_out = true;
    else if (*joined)
      err_bytes = std::move(**joined);
  }
  if (!timed_out) {
    asio::awaitable<Result<process::ExitStatus>> exit = setup::exited(child, core_dumped);
    auto waited = co_await runtime::timeout_at(deadline, std::move(exit));
    if (waited)
      status = std::move(*waited);
    else
      timed_out = true;
  }

  // 5 to 8. The outcome.
  if (timed_out)
    co_return base::failure(std::string(too_long_reason));
  if (!*status)
    co_return std::unexpected(std::move(*status).error());
  std::string answer = json::lossy_utf8(out_bytes);
  if ((*status)->success())
    co_return answer;
  if (std::optional<std::string> said = writer::reason(json::lossy_utf8(err_bytes)))
    co_return base::failure(std::move(*said));
  if (std::optional<std::string> said = writer::reason(answer))
    co_return base::failure(std::move(*said));
  co_return base::failure(fmt::format("it exited with {}.", writer_status_text(**status, core_dumped)));
}

// The text member `key` of a JSON object, when it has one.
static std::optional<std::string> writer_text_member(const json::Value& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string())
    return std::nullopt;
  return found->get<std::string>();
}

std::optional<std::string> reason(std::string_view output) {
  // The lines, last first, each trimmed.
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t end = output.find('\n', at);
    if (end == std::string_view::npos)
      end = output.size();
    lines.push_back(unicode::trim(output.substr(at, end - at)));
    at = end + 1;
  }
  std::optional<std::string_view> chosen;
  for (auto line = lines.rbegin(); line != lines.rend() && !chosen; ++line) {
    if (line->starts_with("ERROR:"))
      chosen = *line;
  }
  for (auto line = lines.rbegin(); line != lines.rend() && !chosen; ++line) {
    if (!line->empty())
      chosen = *line;
  }
  if (!chosen)
    return std::nullopt;
  std::string_view text = *chosen;
  if (text.starts_with("ERROR:"))
    text = unicode::trim(text.substr(6));
  Result<json::Value> parsed = json::parse(text);
  if (parsed && parsed->is_object()) {
    auto error = parsed->find("error");
    if (error != parsed->end() && error->is_object()) {
      if (std::optional<std::string> message = writer_text_member(*error, "message"))
        return message;
    }
    if (std::optional<std::string> message = writer_text_member(*parsed, "message"))
      return message;
  }
  return std::string(text);
}

}  // namespace engine::writer

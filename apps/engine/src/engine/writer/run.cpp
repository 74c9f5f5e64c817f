// The writer's agent run: four jobs (input, exit, both outputs) on the
// request's one runtime thread under one deadline, and the reason of a
// failed run from the agent's own words.
#include "engine/writer/run.h"

#include <fmt/format.h>

#include "base/json/value.h"
#include "base/json/writer.h"
#include "base/text.h"
#include "engine/process/child_run.h"
#include "engine/process/owned_child.h"
#include "engine/process/probe_folder.h"

namespace engine::writer {

namespace asio = boost::asio;
namespace fs = std::filesystem;

// One read of an output stream.
static constexpr std::size_t writer_read_size = 8192;

asio::awaitable<Result<std::string>> run(fs::path program, std::vector<std::string> arguments, std::string prompt,
                                         protocol::Provider provider, std::uint64_t seconds) {
  // 1. The command, in an empty folder of the engine's own: started in the
  // shared temporary folder, the agent would take a ".claude" or ".codex"
  // that anyone left there for its project's settings. Declared before the
  // child, so the folder outlives it.
  Result<process::ProbeFolder> own = process::ProbeFolder::make();
  if (!own)
    co_return base::failure("it could not start: " + own.error().message);
  process::Command command{.program = std::move(program), .arguments = std::move(arguments), .folder = own->path()};
  if (provider == protocol::Provider::Claude)
    command.set_env("DISABLE_AUTOUPDATER", "1");

  // 2. The start.
  auto started = process::OwnedChild::spawn(command);
  if (!started)
    co_return base::failure("it could not start: " + started.error().error.message);
  // Dropped on every way out, which kills the agent's whole process group.
  process::OwnedChild child = std::move(*started);
  runtime::Instant deadline = process::deadline_after(seconds);

  // 3. The pipes.
  runtime::Runtime& runtime = runtime::Runtime::expect_current();
  system::Fd in = child.take_stdin();
  if (!in.valid())
    co_return base::failure("its input was unavailable.");
  Result<std::unique_ptr<server::FdSink>> sink = server::FdSink::create(runtime.executor(), std::move(in));
  if (!sink)
    co_return base::failure("its input was unavailable.");
  Result<process::Pipes> pipes = process::output_pipes(child);
  if (!pipes)
    co_return base::failure("its output was unavailable.");
  pipes->input = std::move(*sink);

  // 4. The prompt, both outputs and the exit under one limit. Each output
  // stops at the cap, which closes its pipe, and a read error ends it with
  // what came before.
  process::Reading reading{.output_cap = read_cap,
                         .error_cap = read_cap,
                         .past = process::PastCap::StopAtCap,
                         .failure = process::ReadFailure::Ends,
                         .chunk = writer_read_size};
  asio::awaitable<std::optional<process::Collected>> running =
      process::collect(child, std::move(*pipes), std::move(prompt), deadline, reading);
  std::optional<process::Collected> ran = co_await std::move(running);

  // 5 to 8. The outcome.
  if (!ran)
    co_return base::failure(std::string(too_long_reason));
  if (std::optional<Error> failed = ran->first_error())
    co_return std::unexpected(std::move(*failed));
  std::string answer = json::lossy_utf8(ran->standard_output->bytes);
  if (ran->status->success())
    co_return answer;
  if (std::optional<std::string> said = writer::reason(json::lossy_utf8(ran->standard_error->bytes)))
    co_return base::failure(std::move(*said));
  if (std::optional<std::string> said = writer::reason(answer))
    co_return base::failure(std::move(*said));
  co_return base::failure(fmt::format("it exited with {}.", process::status_text(*ran->status, ran->core_dumped)));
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

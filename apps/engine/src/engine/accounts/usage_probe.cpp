// The Codex usage probe.
#include "engine/accounts/usage_probe.h"

#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "base/json/value.h"
#include "base/json/writer.h"
#include "engine/base_names.h"
#include "engine/process/owned_child.h"
#include "engine/process/probe_folder.h"
#include "engine/process/resolve.h"
#include "engine/providers/launch.h"
#include "engine/providers/usage_reports.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/time.h"
#include "engine/server/fd_stream.h"
#include "engine/server/input.h"

namespace engine::accounts {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using protocol::Provider;
using Limits = std::vector<engine::usage::Limit>;

namespace {

// At most this much of the server's output is read.
constexpr std::size_t k_output_limit = 1048576;
// An error message of the server is cut to this many characters.
constexpr std::size_t k_message_characters = 300;

// Asks a freshly started Codex server for an account's rate limits by exchanging JSON messages,
// one per line, over the child's standard input and output. The entry point turns other providers
// away, resolves the program and puts the time limit around the exchange, which has none itself.
// The order is fixed by the answers: initialize goes out first, the answer with id 1 releases the
// initialized notice and the limits request, and the answer with id 2 ends the probe. Child,
// streams and the error-draining task are locals of one coroutine, so leaving it by any return
// releases them all.
constexpr std::string_view k_initialize =
    R"({"id":1,"method":"initialize","params":{"clientInfo":{"name":"tavrolith_accounts","version":"0.1.0"},)"
    R"("capabilities":{"experimentalApi":true}}})"
    "\n";
constexpr std::string_view k_initialized = "{\"method\":\"initialized\"}\n";
constexpr std::string_view k_read_limits = "{\"id\":2,\"method\":\"account/rateLimits/read\"}\n";

// Reads and drops the server's standard error, so that it never blocks on a
// full pipe.
asio::awaitable<void> discard(std::unique_ptr<server::FdSource> source) {
  std::vector<char> buffer(8192);
  for (;;) {
    Result<std::size_t> got = co_await source->read_some(std::span<char>(buffer));
    if (!got || *got == 0)
      co_return;
  }
}

// The number is compared in the signedness it is stored with, so a negative id is never converted
// to a huge unsigned one. An id sent as a string, such as "1", does not match.
bool has_integer_id(const json::Value& message, std::uint64_t id) {
  if (!message.is_object())
    return false;
  auto found = message.find("id");
  if (found == message.end() || !found->is_number_integer())
    return false;
  if (found->is_number_unsigned())
    return found->get<std::uint64_t>() == id;
  return found->get<std::int64_t>() == static_cast<std::int64_t>(id);
}

// Cuts between characters, not bytes, so a multi-byte character is never split: one character of
// "éa" gives the two bytes of "é". A byte that does not decode counts as one character, which
// keeps the loop moving.
std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) {
    auto decoded = unicode::decode(text, at);
    at += decoded ? decoded->length : 1;
  }
  return std::string(text.substr(0, at));
}

// What the answer to the limits request gives: the limits, or the server's
// own error message.
Result<Limits> answer(const json::Value& message) {
  // An error with a text wins over any result. An error object without a string message falls
  // through to the limits below.
  if (auto error = message.find("error"); error != message.end() && error->is_object()) {
    if (auto text = error->find("message"); text != error->end() && text->is_string())
      return failure(first_characters(text->get_ref<const std::string&>(), k_message_characters));
  }
  // Stays null when the result or its rateLimits is missing, and is handed on that way.
  json::Value limits;
  if (auto result = message.find("result"); result != message.end() && result->is_object()) {
    if (auto found = result->find("rateLimits"); found != result->end())
      limits = *found;
  }
  return providers::codex_limit_values(limits);
}

}  // namespace

asio::awaitable<Result<Limits>> usage_with(fs::path program, std::optional<fs::path> folder) {
  protocol::SessionOptions options;
  options.account = std::move(folder);
  // In a folder of the engine's own: a shared temporary folder could hold a
  // ".codex" of someone else's.
  Result<process::ProbeFolder> own = process::ProbeFolder::make();
  if (!own)
    co_return failure(fmt::format("Could not start Codex: {}", own.error().message));
  process::Command command = providers::launch_at(Provider::Codex, program, own->path(), std::nullopt, options);
  command.arg("-c").arg("features.plugins=false");

  auto started = process::OwnedChild::spawn(command);
  if (!started)
    co_return failure(fmt::format("Could not start Codex: {}", started.error().error.message));
  // Dropped on every way out, which ends the server's whole process group.
  process::OwnedChild child = std::move(*started);
  system::Fd in = child.take_stdin();
  system::Fd out = child.take_stdout();
  system::Fd err = child.take_stderr();
  if (!in.valid() || !out.valid() || !err.valid())
    co_return failure(std::string(k_usage_no_streams));

  runtime::Runtime& runtime = runtime::Runtime::expect_current();
  auto sink = server::FdSink::create(runtime.executor(), std::move(in));
  if (!sink)
    co_return std::unexpected(std::move(sink).error());
  auto source = server::FdSource::create(runtime.executor(), std::move(out));
  if (!source)
    co_return std::unexpected(std::move(source).error());
  auto errors = server::FdSource::create(runtime.executor(), std::move(err));
  if (!errors)
    co_return std::unexpected(std::move(errors).error());
  // Declared after the child, so on return this task is dropped before the child is.
  runtime::AbortOnDrop<void> discarding(runtime.spawn(discard(std::move(*errors))));

  Result<void> sent = co_await (*sink)->write_all(k_initialize);
  if (!sent)
    co_return std::unexpected(std::move(sent).error());

  // Shared by all reads, not renewed for each: after 16 full reads of 65536 bytes it is 0. Then
  // room is 0, nothing more is read, and got stays 0, which the code below treats like the end of
  // the output.
  std::size_t budget = k_output_limit;
  std::string pending;
  std::vector<char> buffer(65536);
  bool ended = false;
  while (!ended) {
    std::size_t room = std::min(buffer.size(), budget);
    std::size_t got = 0;
    if (room > 0) {
      Result<std::size_t> read = co_await (*source)->read_some(std::span<char>(buffer.data(), room));
      if (!read)
        co_return std::unexpected(std::move(read).error());
      got = *read;
    }
    budget -= got;
    if (got == 0) {
      // The end of the output (or of what may be read of it): what is left
      // after the last line feed is a last line.
      ended = true;
      if (pending.empty())
        break;
      // Gives an unfinished last line the line feed it lacks, so the loop below handles it like
      // the others.
      pending.push_back('\n');
    } else {
      pending.append(buffer.data(), got);
    }
    // The lines are views into pending, so pending must not change until this loop is done; that
    // is why used text is erased once, after it.
    std::size_t start = 0;
    for (std::size_t newline = pending.find('\n'); newline != std::string::npos;
         newline = pending.find('\n', start)) {
      std::string_view line(pending.data() + start, newline - start);
      start = newline + 1;
      if (line.ends_with('\r'))
        line.remove_suffix(1);
      if (!json::valid_utf8(line))
        co_return failure(std::string(server::k_not_utf8));
      auto message = json::parse(line);
      // Lines that are not JSON are skipped, while invalid UTF-8 above ends the probe.
      if (!message)
        continue;
      if (has_integer_id(*message, 1)) {
        // An error in this answer is not looked at: the limits request
        // tells more.
        Result<void> written = co_await (*sink)->write_all(k_initialized);
        // The notice carries no id, so the request follows without waiting for an answer, but only
        // if the notice was written.
        if (written)
          written = co_await (*sink)->write_all(k_read_limits);
        if (!written)
          co_return std::unexpected(std::move(written).error());
      } else if (has_integer_id(*message, 2)) {
        co_return answer(*message);
      }
    }
    // Keeps the start of a line whose line feed has not arrived: after "A\nB" only "B" remains,
    // and the next read is appended to it.
    pending.erase(0, start);
  }
  co_return failure(std::string(k_usage_closed));
}

asio::awaitable<Result<Limits>> usage(Provider provider, std::optional<fs::path> folder, runtime::Duration limit) {
  if (provider != Provider::Codex)
    co_return failure(fmt::format("{} reports its limits with its next turn.", protocol::display_name(provider)));
  Result<fs::path> program = process::resolve(provider);
  if (!program)
    co_return std::unexpected(std::move(program).error());
  // Two results are nested here: the outer one is empty when time ran out, the inner one is the
  // probe's own limits or error. Finding the program happens before the limit starts.
  auto probed = co_await runtime::timeout(limit, usage_with(std::move(*program), std::move(folder)));
  if (!probed)
    co_return failure(std::string(k_usage_timed_out));
  co_return std::move(*probed);
}

}  // namespace engine::accounts

// The capability probe of Claude Code and Codex.
#include "engine/capabilities/probe.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <span>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "engine/capabilities/catalog.h"
#include "engine/capabilities/instructions.h"
#include "engine/process/probe_folder.h"
#include "engine/process/resolve.h"
#include "engine/providers/fields.h"
#include "engine/providers/launch.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/task.h"
#include "engine/runtime/time.h"
#include "engine/server/fd_stream.h"
#include "engine/server/line_writer.h"
#include "engine/setup/lines.h"
#include "engine/setup/refresh_lock.h"

namespace engine::capabilities {

namespace asio = boost::asio;
using protocol::Provider;

namespace {

constexpr std::string_view k_disconnected = "The CLI disconnected during discovery. Refresh to retry.";
// Bytes of standard error that `drain` reads before it stops.
constexpr std::size_t k_error_limit = 1048576;
// Bounds the "nextCursor" values followed after the first page, so a server that keeps inventing
// new cursors cannot keep the exchange going until the time limit.
constexpr std::size_t k_max_cursors = 100;

json::Value object() { return json::Value::object(); }

// The id comes back as "request_id" inside the response, which is how `claude_exchange` tells its
// two answers apart.
json::Value claude_request(std::string_view id, std::string_view subtype) {
  json::Value message = object();
  message["type"] = "control_request";
  message["request_id"] = id;
  message["request"] = object();
  message["request"]["subtype"] = subtype;
  return message;
}

// Every page is requested under id 3. That is unambiguous because the next page is requested only
// after the previous answer has been read. The first page carries no cursor member at all.
json::Value codex_mcp_page(const std::optional<std::string>& cursor) {
  json::Value message = object();
  message["id"] = 3;
  message["method"] = "mcpServerStatus/list";
  message["params"] = object();
  message["params"]["limit"] = 50;
  if (cursor)
    message["params"]["cursor"] = *cursor;
  return message;
}

// An absent member yields one shared null, so callers need only the type test they make anyway. A
// found member is a reference into `value`, so the parsed line must stay alive while the result is
// in use.
const json::Value& member_or_null(const json::Value& value, std::string_view name) {
  static const json::Value null_value;
  const json::Value* found = providers::member(value, name);
  return found ? *found : null_value;
}

// The next line, or the message that ends the exchange.
using Read = std::expected<std::string, std::string>;

// Folds the three outcomes of the line reader into two: a line, or a text that ends the exchange.
asio::awaitable<Read> read(setup::CappedLines& lines) {
  Result<std::optional<std::string>> line = co_await lines.next();
  if (!line)
    co_return std::unexpected(std::move(line).error().message);
  // No line means the output has ended. Both exchanges return as soon as they have their last
  // answer, so an end seen here is always too early and counts as a failure.
  if (!*line)
    co_return std::unexpected(std::string(k_disconnected));
  co_return std::move(**line);
}

}  // namespace

// The result is inverted compared with `Result`: a value is the failure text and an empty optional
// means success. The exchanges and `probe` use the same convention, so a failure can be returned
// unchanged.
static asio::awaitable<std::optional<std::string>> write(server::ByteSink& input, const json::Value& message) {
  Result<void> written = co_await server::write_json(input, message);
  if (!written)
    co_return std::move(written).error().message;
  co_return std::nullopt;
}

// Sends "initialize", waits for its answer, then sends "mcp_status" and waits for that one. The
// loop holds no state of its own: the request id in each answer decides the next step. Returns no
// value once the MCP answer has been read.
static asio::awaitable<std::optional<std::string>> claude_exchange(server::ByteSink& input, setup::CappedLines& lines,
                                                                   protocol::CapabilityCatalog& catalog) {
  json::Value initialize = claude_request("capabilities-init", "initialize");
  if (auto failed = co_await write(input, initialize))
    co_return failed;
  for (;;) {
    Read line = co_await read(lines);
    if (!line)
      co_return std::move(line).error();
    Result<json::Value> parsed = json::parse(*line);
    // Lines that are not JSON objects are passed over here, whereas `codex_exchange` gives up on a
    // line that does not parse.
    if (!parsed || !parsed->is_object())
      continue;
    const json::Value& type = member_or_null(*parsed, "type");
    if (!type.is_string() || type.get<std::string>() != "control_response")
      continue;
    const json::Value& response = member_or_null(*parsed, "response");
    const json::Value& id = member_or_null(response, "request_id");
    if (!id.is_string())
      continue;
    if (id.get<std::string>() == "capabilities-init") {
      const json::Value& subtype = member_or_null(response, "subtype");
      // A missing or non-string subtype counts as failure too, so the second request goes out only
      // after a confirmed success.
      if (!subtype.is_string() || subtype.get<std::string>() != "success")
        co_return std::string("Claude initialization failed. Check provider setup.");
      // Stored before the next request is sent, so commands and agents stay in the catalogue even
      // if the MCP step fails or times out.
      claude_commands(member_or_null(response, "response"), catalog);
      json::Value status = claude_request("capabilities-mcp", "mcp_status");
      if (auto failed = co_await write(input, status))
        co_return failed;
    } else if (id.get<std::string>() == "capabilities-mcp") {
      mcp(member_or_null(response, "response"), Provider::Claude, catalog);
      co_return std::nullopt;
    }
  }
}

// Steps through three request ids: 1 is "initialize", 2 is "skills/list" and 3 is each page of the
// MCP list. Each answer triggers the next request, and the exchange ends after a page without a
// further cursor.
static asio::awaitable<std::optional<std::string>> codex_exchange(server::ByteSink& input, setup::CappedLines& lines,
                                                                  const std::filesystem::path& folder,
                                                                  protocol::CapabilityCatalog& catalog) {
  json::Value initialize = object();
  initialize["id"] = 1;
  initialize["method"] = "initialize";
  initialize["params"] = object();
  initialize["params"]["clientInfo"] = object();
  initialize["params"]["clientInfo"]["name"] = "tavrolith_capabilities";
  initialize["params"]["clientInfo"]["version"] = "0.1.0";
  initialize["params"]["capabilities"] = object();
  initialize["params"]["capabilities"]["experimentalApi"] = true;
  if (auto failed = co_await write(input, initialize))
    co_return failed;
  // Cursors already asked for, used to detect a list that loops.
  std::set<std::string> followed;
  for (;;) {
    Read line = co_await read(lines);
    if (!line)
      co_return std::move(line).error();
    Result<json::Value> parsed = json::parse(*line);
    if (!parsed)
      co_return std::string("Invalid CLI discovery response");
    const json::Value& id = member_or_null(*parsed, "id");
    // Messages without an integer id, such as notifications, are not answers to these requests.
    // Negative ids are refused before the unsigned conversion below, where -1 would turn into
    // 18446744073709551615.
    if (!id.is_number_integer() || (id.is_number_integer() && !id.is_number_unsigned() && id.get<std::int64_t>() < 0))
      continue;
    std::uint64_t number = id.get<std::uint64_t>();
    if (number == 1) {
      if (providers::member(*parsed, "error") != nullptr)
        co_return std::string("Codex initialization failed. Check provider setup.");
      // A notification: it has no id, so no answer is awaited and the skills request follows
      // directly. It has to be written first, as it completes the handshake.
      json::Value initialized = object();
      initialized["method"] = "initialized";
      json::Value skills = object();
      skills["id"] = 2;
      skills["method"] = "skills/list";
      skills["params"] = object();
      // The project is named explicitly because the program's working folder is the probe's own
      // folder, not the project.
      skills["params"]["cwds"] = json::Value::array({folder.string()});
      skills["params"]["forceReload"] = true;
      if (auto failed = co_await write(input, initialized))
        co_return failed;
      if (auto failed = co_await write(input, skills))
        co_return failed;
    } else if (number == 2) {
      codex_skills(member_or_null(*parsed, "result"), catalog);
      json::Value first_page = codex_mcp_page(std::nullopt);
      if (auto failed = co_await write(input, first_page))
        co_return failed;
    } else if (number == 3) {
      const json::Value& result = member_or_null(*parsed, "result");
      mcp(result, Provider::Codex, catalog);
      const json::Value& cursor = member_or_null(result, "nextCursor");
      // An absent, non-string or empty cursor marks the last page and is the successful end of the
      // exchange.
      if (!cursor.is_string() || cursor.get<std::string>().empty())
        co_return std::nullopt;
      std::string next = cursor.get<std::string>();
      // With cursors "a", "b", "a" the third is already in the set and ends the exchange. The
      // servers of the page just read were added above and stay in the catalogue, next to the
      // message.
      if (followed.size() >= k_max_cursors || followed.contains(next))
        co_return std::string("MCP discovery repeated a page or exceeded 100 pages.");
      followed.insert(next);
      json::Value next_page = codex_mcp_page(next);
      if (auto failed = co_await write(input, next_page))
        co_return failed;
    }
  }
}

// What Claude Code lists of a project's own lives in three folders of its
// ".claude": commands, skills and agents. The probe's folder gets links to
// those alone, so Claude Code lists them as the project's while the
// project's settings files (which name key helpers, status lines, hooks,
// environment and servers) and its ".mcp.json" stay out of its sight. A link
// that cannot be made only leaves that kind out of the catalogue.
static void link_claude_content(const std::filesystem::path& project, const std::filesystem::path& folder) {
  std::error_code error;
  // A relative link target would be resolved against the folder that holds the link, not the
  // engine's working folder, so the project path is made absolute first.
  const std::filesystem::path absolute = std::filesystem::absolute(project, error);
  // `create_directory` also returns false when the folder already exists, so links are placed only
  // in a ".claude" made here.
  if (error || !std::filesystem::create_directory(folder / ".claude", error))
    return;
  for (const char* kind : {"commands", "skills", "agents"}) {
    // `error` is overwritten on each round and not examined, so one failed link does not stop the
    // others.
    std::filesystem::create_directory_symlink(absolute / ".claude" / kind, folder / ".claude" / kind, error);
  }
}

// Reads standard error and throws it away. Without a reader the pipe could fill up, and the
// program would block on writing to it while the exchange waits for its answer. Ends at end of
// file, on a read error or when the limit is used up.
static asio::awaitable<void> drain(std::unique_ptr<server::FdSource> errors) {
  std::array<char, 8192> buffer;
  std::size_t left = k_error_limit;
  while (left > 0) {
    // The last read is cut to what remains, so `left` cannot wrap below zero.
    Result<std::size_t> got = co_await errors->read_some(std::span<char>(buffer.data(), std::min(buffer.size(), left)));
    if (!got || *got == 0)
      co_return;
    left -= *got;
  }
}

// Checks everything that can fail before a process exists, then starts the program, runs its
// exchange under a time limit and tears things down in reverse order. `catalog` is held by
// reference across suspensions, so the caller must keep it alive until the result arrives;
// `folder` is a copy in the coroutine's frame.
asio::awaitable<std::optional<std::string>> probe(Provider provider, std::filesystem::path folder,
                                                  protocol::CapabilityCatalog& catalog, ProbeSettings settings) {
  if (provider != Provider::Claude && provider != Provider::Codex)
    co_return std::nullopt;
  Result<std::filesystem::path> executable = process::resolve(provider);
  if (!executable)
    co_return std::move(executable).error().message;
  // The project must still be a folder, as the program would need one to
  // start in it.
  std::error_code missing;
  // `status` follows links, so a link to a folder is accepted as a project.
  const std::filesystem::file_type kind = std::filesystem::status(folder, missing).type();
  if (missing)
    co_return "Could not start the CLI: " + missing.message();
  if (kind != std::filesystem::file_type::directory)
    co_return "Could not start the CLI: " + std::make_error_code(std::errc::not_a_directory).message();
  // The program runs outside the project, in a folder of the engine's own:
  // started in the project it would run what the project's settings name.
  // Codex is told the project through its requests; Claude Code sees the
  // project's commands, skills and agents through links. Declared before the
  // child, so the folder outlives it.
  Result<process::ProbeFolder> own = process::ProbeFolder::make();
  if (!own)
    co_return "Could not start the CLI: " + own.error().message;
  // The links have to exist before the program starts, since it may look at its folder right away.
  if (provider == Provider::Claude)
    link_claude_content(folder, own->path());
  process::Command command = providers::probe_at(provider, *executable, own->path(), providers::Probe::Capabilities);
  auto started = process::OwnedChild::spawn(command);
  if (!started)
    co_return "Could not start the CLI: " + started.error().error.message;
  // From here on every return leaves the program to this object's destructor, so the early returns
  // below need no clean-up of their own.
  process::OwnedChild child = std::move(*started);
  system::Fd in = child.take_stdin();
  if (!in.valid())
    co_return std::string("CLI stdin unavailable");
  system::Fd out = child.take_stdout();
  if (!out.valid())
    co_return std::string("CLI stdout unavailable");
  system::Fd err = child.take_stderr();
  if (!err.valid())
    co_return std::string("CLI stderr unavailable");
  asio::any_io_executor executor = runtime::Runtime::expect_current().executor();
  // The descriptor moves into the sink, which is declared after `child` and therefore destroyed
  // before it.
  Result<std::unique_ptr<server::FdSink>> input = server::FdSink::create(executor, std::move(in));
  if (!input)
    co_return std::string("CLI stdin unavailable");
  Result<std::unique_ptr<server::FdSource>> output = server::FdSource::create(executor, std::move(out));
  if (!output)
    co_return std::string("CLI stdout unavailable");
  Result<std::unique_ptr<server::FdSource>> errors = server::FdSource::create(executor, std::move(err));
  if (!errors)
    co_return std::string("CLI stderr unavailable");

  // Declared outside the block so that the message survives it. Leaving the block destroys the
  // drainer and the line reader while the child still exists.
  std::optional<std::string> outcome;
  {
    setup::CappedLines lines(std::move(*output), k_probe_output_limit);
    // Started before the exchange so that standard error is being read from the first request on.
    // The guard aborts the task when the block ends, even if the program still holds the stream
    // open.
    runtime::AbortOnDrop<void> drainer{runtime::spawn(drain(std::move(*errors)))};
    // An awaitable does not run until it is awaited, so nothing is sent before the time limit
    // below applies. Only Codex is passed the project folder; Claude Code finds the project's
    // content through the links.
    auto exchange = provider == Provider::Claude ? claude_exchange(**input, lines, catalog)
                                                 : codex_exchange(**input, lines, folder, catalog);
    auto exchanging = runtime::timeout(std::chrono::seconds(settings.limit_seconds), std::move(exchange));
    // Two layers: the outer one is empty on a timeout, the inner one holds the exchange's own
    // failure text or nothing on success.
    runtime::Timed<std::optional<std::string>> timed = co_await std::move(exchanging);
    if (!timed)
      outcome = fmt::format("Discovery timed out after {} seconds. Refresh to retry.", settings.limit_seconds);
    else
      outcome = std::move(*timed);
    // Reached after success, failure and timeout alike, and before the child and its folder go out
    // of scope.
    if (provider == Provider::Claude)
      co_await setup::settle_refresh_lock(std::nullopt);
  }
  co_return outcome;
}

std::string fixed_note(Provider provider) {
  switch (provider) {
    case Provider::Pi:
      return "Pi's commands, skills and prompt templates are not listed here. Type them in the composer as you "
             "would in Pi.";
    case Provider::Opencode: return "OpenCode's commands and skills are not listed here.";
    case Provider::Muse: return "Muse Code loads its own instructions and skills; they are not listed here.";
    case Provider::Cursor:
    case Provider::Grok:
    case Provider::Antigravity:
    case Provider::Omp:
      return std::string(protocol::display_name(provider)) +
             " lists its slash commands only inside an open chat, so they are not shown here.";
    case Provider::Claude:
    case Provider::Codex: break;
  }
  // Reached for the two probed providers. `check` does not call this function for them, so the
  // empty text never becomes a note.
  return {};
}

asio::awaitable<protocol::CapabilityCatalog> check(Provider provider, std::filesystem::path folder,
                                                   ProbeSettings settings) {
  // The lambda owns a copy of the folder, which leaves `folder` free to be moved into the probe
  // afterwards.
  runtime::JoinHandle<protocol::CapabilityCatalog> scan =
      runtime::spawn_blocking([provider, folder] { return instructions(provider, folder); });
  // The scan is awaited before the probe starts because its result replaces the whole catalogue.
  // Run the other way round, it would overwrite what the probe had added.
  runtime::JoinResult<protocol::CapabilityCatalog> scanned = co_await scan.join();
  protocol::CapabilityCatalog catalog;
  if (scanned)
    catalog = std::move(*scanned);
  if (provider == Provider::Claude || provider == Provider::Codex) {
    std::optional<std::string> message = co_await probe(provider, std::move(folder), catalog, settings);
    if (message)
      catalog.notes.push_back(std::move(*message));
  } else {
    catalog.notes.push_back(fixed_note(provider));
  }
  co_return catalog;
}

}  // namespace engine::capabilities

// The approval guard extension for Pi and its file in the data folder.
#include "engine/providers/pi/guard.h"

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "base/bounded_file.h"
#include "base/sha256.h"
#include "base/private_folders.h"
#include "base/system.h"
#include "engine/base_names.h"
#include "engine/data_dir.h"

namespace engine::providers::pi {

namespace fs = std::filesystem;

namespace {

// Pi calls the "tool_call" handler before every tool runs; what the handler
// returns decides: nothing lets the tool run, a block refuses it, and a
// handler that throws makes Pi refuse it as well. The confirmation message is
// JSON that carries the nonce, so the engine can tell the guard's questions
// from those of any other extension.
constexpr std::string_view k_script = R"JS(// Tavrolith approval guard for Pi.
// It asks Tavrolith before Pi runs any tool other than Pi's own read-only
// tools (read, grep, find and ls), and it fails closed: when anything here
// goes wrong, Pi refuses the tool.

const LEVELS = ["ask", "read-only", "accept-edits", "full-access"];
const requested = process.env.TAVROLITH_PI_ACCESS;
const access = LEVELS.includes(requested) ? requested : "ask";
const nonce = process.env.TAVROLITH_PI_NONCE ?? "";
// Tools and servers that Pi starts must not see either value.
delete process.env.TAVROLITH_PI_ACCESS;
delete process.env.TAVROLITH_PI_NONCE;

const READ_ONLY = ["read", "grep", "find", "ls"];
const EDITS = ["edit", "write"];

// Tavrolith reads Pi's output one line at a time and stops a chat whose line
// passes 16 MiB. An input longer than this many characters is cut, and the
// question says so, so that nobody approves a command whose end they never
// saw.
const INPUT_LIMIT = 500000;

export default function (pi) {
  const own = (name) =>
    pi.getAllTools().some(
      (tool) => tool && tool.name === name && tool.sourceInfo && tool.sourceInfo.path === "builtin:" + name,
    );

  pi.on("tool_call", async (event, ctx) => {
    const name = event.toolName;
    if (access === "full-access") return undefined;
    if (READ_ONLY.includes(name) && own(name)) return undefined;
    if (access === "read-only") {
      return {
        block: true,
        reason: name + " is not available in Plan mode. Use read, grep, find, and ls, then present a plan.",
      };
    }
    if (access === "accept-edits" && EDITS.includes(name) && own(name)) return undefined;

    let input = JSON.stringify(event.input ?? {});
    let cut = false;
    const characters = Array.from(input);
    if (characters.length > INPUT_LIMIT) {
      input = characters.slice(0, INPUT_LIMIT).join("") + "\u2026";
      cut = true;
    }
    const question = { tavrolith: nonce, id: event.toolCallId ?? "", tool: name, input };
    if (cut) question.cut = true;
    const answer = await ctx.ui.confirm("Allow " + name + "?", JSON.stringify(question), { signal: ctx.signal });
    if (answer === true) return undefined;
    return { block: true, reason: "The user declined " + name + " in Tavrolith." };
  });

  pi.registerCommand("tavrolith-guard", {
    description: "Tavrolith approval guard (does nothing when run)",
    handler: async () => {},
  });
  // Tavrolith sends no message until it sees this command, so a guard that
  // failed to load can never let Pi run tools without asking.
}
)JS";

constexpr std::string_view k_prefix = "Tavrolith could not prepare Pi's approval guard: ";

Error prepare_failure(const Error& error) {
  // The wrappers name the failed call first; the user is told what failed.
  std::string_view text = error.message;
  if (std::size_t colon = text.find(": "); colon != std::string_view::npos)
    text.remove_prefix(colon + 2);
  return Error(std::string(k_prefix) + std::string(text));
}

// Whether the file already holds `content`: read only up to that size, so a
// FIFO, a device or a huge file in its place is simply not the guard.
bool holds(const fs::path& path, std::string_view content) {
  Result<std::string> bytes = base::read_whole_file(path, content.size());
  return bytes && *bytes == content;
}

Result<fs::path> temporary_in(const fs::path& folder, system::Fd& out) {
  static constexpr std::string_view k_letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0;; ++attempt) {
    std::array<std::byte, 6> random{};
    TRY(system::getrandom(random));
    std::string name = ".tmp";
    for (std::byte b : random)
      name += k_letters[static_cast<std::size_t>(b) % k_letters.size()];
    fs::path path = folder / name;
    Result<system::Fd> file = system::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file) {
      out = std::move(*file);
      return path;
    }
    if (attempt >= 16 || !file.error().message.ends_with(std::strerror(EEXIST)))
      return std::unexpected(std::move(file).error());
  }
}

}  // namespace

std::string_view guard_script() { return k_script; }

std::string hex(std::span<const std::uint8_t> bytes) { return to_hex(bytes); }

std::string guard_file_name() {
  Sha256 digest;
  digest.update(k_script);
  std::array<std::uint8_t, 32> sum = digest.finish();
  return "guard-" + hex(std::span(sum).first(8)) + ".js";
}

Result<fs::path> write_guard(const fs::path& folder) {
  fs::path path = folder / guard_file_name();
  if (holds(path, k_script))
    return path;

  if (Result<void> made = system::create_private_directories(folder); !made)
    return std::unexpected(prepare_failure(made.error()));
  system::Fd file;
  Result<fs::path> temporary = temporary_in(folder, file);
  if (!temporary)
    return std::unexpected(prepare_failure(temporary.error()));
  Result<void> written = system::write_all(file.get(), k_script);
  file.reset();
  if (written)
    written = system::rename(*temporary, path);
  if (!written) {
    (void)system::unlink(*temporary);
    return std::unexpected(prepare_failure(written.error()));
  }
  return path;
}

Result<fs::path> guard() {
  return write_guard(data_dir() / "pi");
}

}  // namespace engine::providers::pi

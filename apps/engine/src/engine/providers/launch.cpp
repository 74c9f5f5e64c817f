// Building each agent's command line and environment for chats and probes.
#include "engine/providers/launch.h"

#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/accounts/accounts.h"
#include "engine/antigravity/managed.h"
#include "base/system.h"
#include "base/json/writer.h"
#include "engine/base_names.h"
#include "engine/muse/command.h"
#include "engine/process/file_checks.h"
#include "engine/process/pi_package.h"
#include "engine/process/resolve.h"
#include "engine/providers/pi/nonce.h"

namespace engine::providers {

namespace fs = std::filesystem;
using protocol::Mode;
using protocol::Permission;
using protocol::Provider;

// ---- Checks --------------------------------------------------------------------


static Result<void> check_mode(Provider provider, Mode mode) {
  auto refuse = [provider](std::string_view mode_name) {
    return failure(std::string(protocol::display_name(provider)) + " has no " + std::string(mode_name) +
                   " mode. Switch to Agent, then send again.");
  };
  // Plan is refused for Muse Code alone, and Ask for every agent but Cursor, so Agent mode passes
  // for all of them.
  if (mode == Mode::Plan && provider == Provider::Muse)
    return refuse("Plan");
  if (mode == Mode::Ask && provider != Provider::Cursor)
    return refuse("Ask");
  return {};
}

// The emptiness test has to come first, because front() on an empty string is undefined. A bare id
// such as "abc123" fails the slash test and never reaches the file system.
static bool pi_session_exists(const std::string& session) {
  return !session.empty() && session.front() == '/' && process::regular_file(session);
}

// A line caps threads when its text before any "#" names a thread limit. A
// plain search, not TOML: a key under any table counts.
static bool caps_threads(const fs::path& config) {
  // A config file that cannot be read counts as setting no cap, so a missing file leads to the
  // engine's own cap rather than to an error.
  auto text = process::read_file_text(config);
  if (!text)
    return false;
  std::string_view rest = *text;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // The last line may lack a line break; `rest` then becomes empty and ends the loop. Without
    // that case, npos + 1 would wrap to 0 and the same line would be read forever.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    // Cutting at "#" keeps a commented-out setting from counting: "# max_threads = 4" becomes
    // empty, while "max_threads = 4 # low" keeps its key. With no "#", find gives npos and substr
    // keeps the whole line.
    line = line.substr(0, line.find('#'));
    if (line.find("max_threads") != std::string_view::npos ||
        line.find("max_concurrent_threads_per_session") != std::string_view::npos)
      return true;
  }
  return false;
}

// Codex's default cap on sub-agent threads is far below what a long chat
// spawns; the user's own setting, in either config file, wins.
static bool codex_caps_threads(const fs::path& folder, const protocol::SessionOptions& options) {
  // A chosen account's folder replaces the default home here, it does not add to it: the default
  // home's config.toml is not looked at when an account is set.
  auto home = options.account ? options.account : accounts::default_home(Provider::Codex);
  if (home && caps_threads(*home / "config.toml"))
    return true;
  return caps_threads(folder / ".codex" / "config.toml");
}

// The agent's arguments come from `launch_at`; this function puts the refusals around it and adds
// the two things it leaves out, Codex's thread cap and Pi's guard extension. Each TRY returns its
// failure to the caller at once, so the order of the steps decides which message the user sees.
Result<process::Command> launch(Provider provider, const fs::path& folder, const std::optional<std::string>& session,
                                const protocol::SessionOptions& options, const pi::Guard& guard) {
  TRY(check_mode(provider, options.mode));
  fs::path program = TRY(process::resolve(provider));
  if (!protocol::accepts_permission(provider, options.permission))
    return failure(std::string(k_unsupported_permission));
  if (provider == Provider::Pi && session && !pi_session_exists(*session))
    return failure(std::string(k_missing_pi_session));
  // Comes after the checks of mode, program, permission and session, so a launch refused by one of
  // those never gets as far as the account folder.
  if (options.account)
    TRY(accounts::prepare(provider, *options.account));

  process::Command command = launch_at(provider, program, folder, session, options);

  // A "-c" value on the command line takes precedence over config.toml, so it is passed only when
  // neither file names a limit; otherwise it would override the user's own number.
  if (provider == Provider::Codex && !codex_caps_threads(folder, options))
    command.arg("-c").arg("agents.max_threads=1024");
  if (provider == Provider::Pi) {
    // Pi runs tools without asking unless the guard is loaded: no guard, no chat.
    if (!guard)
      return failure(std::string(k_no_pi_guard));
    // A guard that fails to produce its file also ends the launch here, and the command built so
    // far is simply dropped.
    fs::path extension = TRY(guard());
    command.arg("--extension").arg(extension.native());
  }
  return command;
}

// ---- Per-agent arguments and environment --------------------------------------

static bool full_agent(const protocol::SessionOptions& options) {
  // Full access counts only together with Agent mode. FullAccess left selected while the chat is
  // in Plan gives false, so the flags that Claude, Grok and Muse Code derive from this stay off.
  return options.mode == Mode::Agent && options.permission == Permission::FullAccess;
}

// Folds only A to Z, by hand, so the result does not depend on the locale; other bytes must match
// exactly.
static bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z')
      x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<char>(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  return true;
}

// "cli.js", "CLI.JS": Pi shipped as a Node.js script rather than natively.
static bool names_script(const fs::path& program) {
  fs::path name = program.filename();
  return !name.stem().empty() && ascii_equal_ignoring_case(name.extension().native(), ".js");
}

static void claude(process::Command& command, const std::optional<std::string>& session,
                   const protocol::SessionOptions& options) {
  for (const char* argument :
       {"--print", "--verbose", "--input-format", "stream-json", "--output-format", "stream-json",
        "--include-partial-messages", "--replay-user-messages", "--thinking-display", "summarized",
        "--permission-prompt-tool", "stdio"})
    command.arg(argument);
  const char* permission_mode = "default";
  // Plan outranks the permission: Plan with FullAccess passes "plan", and the skip flag below
  // stays off as well. The permission is consulted only in the other modes.
  if (options.mode == Mode::Plan) {
    permission_mode = "plan";
  } else {
    switch (options.permission) {
      case Permission::AcceptEdits: permission_mode = "acceptEdits"; break;
      case Permission::Auto: permission_mode = "auto"; break;
      case Permission::DontAsk: permission_mode = "dontAsk"; break;
      case Permission::FullAccess: permission_mode = "bypassPermissions"; break;
      case Permission::Standard:
      case Permission::ReadOnly: permission_mode = "default"; break;
    }
  }
  command.arg("--permission-mode").arg(permission_mode);
  if (full_agent(options))
    command.arg("--dangerously-skip-permissions");
  if (options.model)
    command.arg("--model").arg(*options.model);
  if (options.effort)
    command.arg("--effort").arg(*options.effort);
  if (session)
    command.arg("--resume").arg(*session);
  command.set_env("CLAUDE_CODE_EMIT_SESSION_STATE_EVENTS", "1");
  command.set_env("DISABLE_AUTOUPDATER", "1");
}

static void cursor(process::Command& command) {
  // Cursor's installation may hand us its bundled node, which needs the
  // agent's script and the name of the launcher it pretends to be.
  if (auto script = process::cursor_script(command.program)) {
    command.arg(script->native());
    command.set_env("CURSOR_INVOKED_AS", "cursor-agent.cmd");
    // A cache folder already set in the engine's environment is kept. Otherwise one is named under
    // LOCALAPPDATA, and without that variable the setting is left out.
    if (std::getenv("NODE_COMPILE_CACHE") == nullptr) {
      if (auto local = process::environment_text("LOCALAPPDATA"))
        command.set_env("NODE_COMPILE_CACHE", (fs::path(*local) / "cursor-compile-cache").native());
    }
  }
  // Must follow the script path when there is one: node takes its first plain argument as the
  // script and hands the rest to it.
  command.arg("acp");
}

static void grok(process::Command& command, const protocol::SessionOptions& options) {
  command.arg("--no-auto-update");
  // The two forms place the approval flag on different sides of the "agent" subcommand. Full
  // access gives "--no-auto-update agent --always-approve --no-leader stdio"; Standard gives
  // "--no-auto-update --permission-mode default agent --no-leader stdio".
  if (full_agent(options)) {
    command.arg("agent").arg("--always-approve");
  } else {
    command.arg("--permission-mode").arg(options.permission == Permission::Auto ? "auto" : "default").arg("agent");
  }
  command.arg("--no-leader").arg("stdio");
  command.set_env("GROK_DISABLE_AUTOUPDATER", "1");
}

static std::string upper_ascii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// Google's and Antigravity's own variables would point the server at the
// user's other Google sign-ins and settings; the engine's installation keeps
// its own.
static bool inherited_antigravity_variable(std::string_view name) {
  // Upper-casing first makes the match ignore case: "google_api_key" becomes "GOOGLE_API_KEY" and
  // matches the "GOOGLE_" prefix. BROWSER is compared whole, so a name such as "BROWSER_PATH" is
  // kept.
  std::string upper = upper_ascii(json::lossy_utf8(name));
  if (upper == "BROWSER")
    return true;
  for (std::string_view prefix : {"GEMINI_", "GOOGLE_", "GCLOUD_", "CLOUDSDK_", "AGY_"}) {
    if (upper.starts_with(prefix))
      return true;
  }
  return false;
}

static void antigravity_environment(process::Command& command) {
  // The inherited names are removed before the engine's own values are set, since GEMINI_HOME and
  // BROWSER, both set further down, match the very same test.
  for (const auto& entry : system::environment_entries()) {
    std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    if (inherited_antigravity_variable(name))
      command.remove_env(std::string(name));
  }
  // Absolute: a data folder relative to the engine's working folder would
  // name another folder from the project the child works in.
  if (auto home = antigravity::home()) {
    std::error_code error;
    const fs::path absolute = fs::absolute(*home, error);
    // If the absolute path cannot be computed, the folder is passed as it was given rather than
    // left out.
    command.set_env("GEMINI_HOME", (error ? *home : absolute).native());
  }
  command.set_env("AGY_ACP_FORCE_FILE_STORAGE", "1");
  command.set_env("ANTIGRAVITY_HARNESS_PATH", (command.program.parent_path() / "localharness_external").native());
  command.set_env("PYTHONUNBUFFERED", "1");
  std::error_code error;
  // The link names the running engine's own program file. A failure returns from the whole
  // function with no BROWSER value set, so this block has to stay last: a step added after it
  // would be skipped too.
  fs::path engine = fs::read_symlink("/proc/self/exe", error);
  if (error)
    return;
  if (auto browser = browser_command(engine))
    command.set_env("BROWSER", std::move(*browser));
}

static void pi_chat(process::Command& command, const std::optional<std::string>& session,
                    const protocol::SessionOptions& options) {
  command.arg("--mode").arg("rpc").arg("--no-themes");
  const char* access = "ask";
  // Plan is tested first, so Plan with FullAccess still gives "read-only" and the four listed
  // tools. Any permission not named in this chain keeps "ask".
  if (options.mode == Mode::Plan) {
    command.arg("--tools").arg("read,grep,find,ls").arg("--append-system-prompt").arg(std::string(k_pi_plan_prompt));
    access = "read-only";
  } else if (options.permission == Permission::AcceptEdits) {
    access = "accept-edits";
  } else if (options.permission == Permission::FullAccess) {
    access = "full-access";
  }
  if (session)
    command.arg("--session").arg(*session);
  command.set_env("TAVROLITH_PI_ACCESS", access);
  command.set_env("TAVROLITH_PI_NONCE", std::string(pi::nonce()));
  command.set_env("PI_SKIP_VERSION_CHECK", "1");
}

static void omp(process::Command& command, const protocol::SessionOptions& options) {
  const char* approval = "always-ask";
  // Both looser settings require Agent mode; every other combination, Plan with FullAccess
  // included, stays at "always-ask".
  if (options.mode == Mode::Agent && options.permission == Permission::FullAccess)
    approval = "yolo";
  else if (options.mode == Mode::Agent && options.permission == Permission::AcceptEdits)
    approval = "write";
  command.arg("acp").arg("--approval-mode").arg(approval);
  command.set_env("PI_NO_PTY", "1");
}

process::Command launch_at(Provider provider, const fs::path& program, const fs::path& folder,
                           const std::optional<std::string>& session, const protocol::SessionOptions& options) {
  process::Command command;
  // Set before the switch because the Cursor and Antigravity helpers read the program's path from
  // the command to find the files that belong to it.
  command.program = program;
  command.folder = folder;
  if (provider == Provider::Pi && names_script(program)) {
    // Without a node beside the release or on PATH, the bare name still lets
    // the child's PATH decide rather than failing here.
    command.program = process::pi_node(program).value_or(fs::path("node"));
    // The script has to be the first argument, ahead of the options that `pi_chat` appends, or
    // node would take those options for its own.
    command.arg(program.native());
  }

  switch (provider) {
    case Provider::Codex: command.arg("app-server").arg("--listen").arg("stdio://"); break;
    case Provider::Claude: claude(command, session, options); break;
    case Provider::Cursor: cursor(command); break;
    case Provider::Grok: grok(command, options); break;
    case Provider::Antigravity: antigravity_environment(command); break;
    case Provider::Pi: pi_chat(command, session, options); break;
    case Provider::Omp: omp(command, options); break;
    case Provider::Opencode:
      // The loopback host keeps the server reachable from this machine only.
      command.arg("serve").arg("--hostname=127.0.0.1");
      command.set_env("OPENCODE_DISABLE_AUTOUPDATE", "1");
      break;
    case Provider::Muse:
      command.arg("serve").arg("--trust-workspace");
      if (full_agent(options))
        command.arg("--disable-sandbox");
      // Muse Code runs in the folder that `muse::roots` derives from the chat's folder, which
      // replaces the one set above.
      command.folder = muse::roots(folder).path;
      muse::environment(command);
      break;
  }

  // Applied after the switch, when the agent's own arguments and variables are already in the
  // command.
  accounts::apply(provider, options.account, command);
  return command;
}

// ---- Probes ----------------------------------------------------------------------

static bool file_status_readable(std::string_view path) {
  // Only asks for the modification time and never opens the file, so a file whose content the
  // engine may not read still counts as present.
  return system::modification_time(fs::path(path)).has_value();
}

process::Command probe_at(Provider provider, const fs::path& program, const fs::path& folder, Probe probe) {
  // Returns before `launch_at`, whose Muse Code arguments include "--trust-workspace". This
  // command has shell and write turned off instead, and keeps `folder` as given rather than
  // passing it through `muse::roots`.
  if (provider == Provider::Muse) {
    process::Command command;
    command.program = program;
    command.folder = folder;
    command.arg("serve").arg("--disable-shell").arg("--disable-write").arg("--no-session-log");
    muse::environment(command);
    return command;
  }

  process::Command command = launch_at(provider, program, folder, std::nullopt, protocol::SessionOptions{});
  switch (provider) {
    case Provider::Codex:
      // A capability probe skips this and sees the configured plugins; only a setup check turns
      // them off.
      if (probe == Probe::Check)
        command.arg("-c").arg("features.plugins=false");
      break;
    case Provider::Claude:
      command.arg("--settings").arg(R"({"disableAllHooks":true})");
      command.remove_env("FORCE_CODE_TERMINAL");
      command.set_env("CLAUDE_CODE_AUTO_CONNECT_IDE", "0");
      command.set_env("CLAUDE_CODE_IDE_SKIP_AUTO_INSTALL", "1");
      // An administrator's server list is part of the installation being
      // checked, so it stays; the user's own servers are left out.
      if (probe == Probe::Check && !file_status_readable(k_claude_managed_mcp)) {
        command.arg("--strict-mcp-config").arg("--mcp-config").arg(R"({"mcpServers":{}})");
        command.set_env("ENABLE_CLAUDEAI_MCP_SERVERS", "false");
      }
      break;
    case Provider::Pi:
      // No guard extension is loaded for this run, because `launch` adds it and `launch_at` does
      // not.
      for (const char* argument : {"--no-session", "-ne", "--no-mcp", "--no-skills", "--no-prompt-templates",
                                   "--offline", "--no-approve"})
        command.arg(argument);
      break;
    case Provider::Cursor:
    case Provider::Grok:
    case Provider::Antigravity:
    case Provider::Omp:
    case Provider::Opencode:
    case Provider::Muse: break;
  }
  return command;
}

// The names and values repeat those set by the per-agent code of `launch_at`, so a change to one
// belongs in both places.
void no_self_update(Provider provider, process::Command& command) {
  switch (provider) {
    case Provider::Claude: command.set_env("DISABLE_AUTOUPDATER", "1"); return;
    case Provider::Grok: command.set_env("GROK_DISABLE_AUTOUPDATER", "1"); return;
    case Provider::Pi: command.set_env("PI_SKIP_VERSION_CHECK", "1"); return;
    case Provider::Opencode: command.set_env("OPENCODE_DISABLE_AUTOUPDATE", "1"); return;
    case Provider::Codex:
    case Provider::Cursor:
    case Provider::Antigravity:
    case Provider::Omp:
    case Provider::Muse: return;
  }
  // Reaching this point is undefined behaviour, so each case above must return. A new provider
  // needs its own case here, even if it has no variable to set.
  __builtin_unreachable();
}

// ---- BROWSER ---------------------------------------------------------------------

std::optional<std::string> browser_command(const fs::path& engine) {
  const std::string& path = engine.native();
  if (path.empty() || !json::valid_utf8(path))
    return std::nullopt;
  if (path.find_first_of("%:") != std::string::npos)
    return std::nullopt;
  // Inside single quotes a POSIX shell (and shlex-style splitting) takes
  // every byte literally, a line break included; only the quote itself has
  // to leave the quotes: ' becomes '\''.
  std::string quoted = "'";
  // For example, /opt/it's/engine becomes '/opt/it'\''s/engine': the quote closes, an escaped
  // quote follows, and a new quoted part opens.
  for (char c : path) {
    if (c == '\'')
      quoted += R"('\'')";
    else
      quoted += c;
  }
  quoted += "'";
  // "%s" stays outside the quotes as a separate word, where the program that reads BROWSER puts
  // the link.
  return quoted + " --noop-browser %s";
}

}  // namespace engine::providers

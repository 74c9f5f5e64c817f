// The setup check's steps: start, installation and version, sign-in and
// compatibility, connection.
#include "engine/setup/check.h"

#include <utility>

#include "base/json/writer.h"
#include "base/text.h"
#include "engine/catalog/readers.h"
#include "engine/muse/command.h"
#include "engine/opencode/models.h"
#include "engine/process/pi_package.h"
#include "engine/process/resolve.h"
#include "engine/providers/launch.h"
#include "engine/setup/antigravity.h"
#include "engine/setup/output.h"
#include "engine/setup/rules.h"

namespace engine::setup {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using protocol::CheckState;
using protocol::Provider;
using protocol::ProviderStatus;

namespace {

// What a step leaves for the check: go on, or return the record as it is.
enum class Next { Go, Stop };

// Compares the extension exactly, so "cli.mjs" or "cli.JS" is not a script here and takes the
// ordinary version run instead.
bool script(const fs::path& executable) {
  std::string extension = executable.extension().string();
  return extension == ".js";
}

// Without a newline the whole text is the line, and "ok\r\nmore" gives "ok". The result is a copy,
// so it may outlive the output it was cut from.
std::string first_line(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.ends_with('\r'))
    line.remove_suffix(1);
  return std::string(line);
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

// Pi run as a script: its package's version and the Node.js that runs it.
static asio::awaitable<Next> pi_script(const fs::path& executable, const fs::path& folder, ProviderStatus& status,
                                       const CheckSettings& settings) {
  // The version comes from the package on disk, not from a run, so the record shows it even when
  // Node.js turns out to be missing.
  status.version = process::pi_version(executable);
  std::optional<fs::path> node = process::pi_node(executable);
  if (!node) {
    status.installation = failed(std::string(k_no_node));
    co_return Next::Stop;
  }
  // It is Node.js that is asked for its version here, not Pi. Its exit status and output decide
  // the installation row, and a failed row ends the check before Pi itself is started.
  std::vector<std::string> arguments{"--version"};
  Result<Output> ran = co_await capture(*node, folder, arguments, settings.node_seconds);
  if (!ran) {
    status.installation = failed(std::move(ran).error().message);
    co_return Next::Stop;
  }
  status.installation = node_compatibility(ran->standard_output, ran->success());
  co_return status.installation.state == CheckState::Failed ? Next::Stop : Next::Go;
}

// Starts the program with its version flag. A program that cannot be run, or exits with a failure,
// stops the check, because every later step starts the same program. On success the version and
// the installation row are set.
static asio::awaitable<Next> version_run(Provider provider, const fs::path& executable, const fs::path& folder,
                                         ProviderStatus& status, const CheckSettings& settings) {
  process::Command command{.program = executable, .arguments = {}, .folder = folder};
  if (provider == Provider::Grok)
    command.arg("--no-auto-update");
  command.arg("--version");
  // Muse gets its own environment setup; every other agent that comes this way has its self-update
  // settings applied instead, in both cases before the command is handed to the runner.
  if (provider == Provider::Muse)
    muse::environment(command);
  else
    providers::no_self_update(provider, command);
  Result<Output> ran = co_await output(std::move(command), settings.version_seconds, Settle::No);
  if (!ran) {
    status.installation = failed(std::move(ran).error().message);
    co_return Next::Stop;
  }
  if (!ran->success()) {
    // This one known failure has its own remedy, so it is told apart by its text on standard
    // error. Any other failed exit names the exit status and asks for a repair or update.
    if (provider == Provider::Muse && contains(ran->standard_error, "installed binary is missing"))
      status.installation =
          failed("Muse Code has not finished installing. Run muse --version in a terminal, then refresh.");
    else
      status.installation = failed("Executable failed its version check (" + exit_text(ran->status, ran->core_dumped) +
                                   "). Repair or update the CLI.");
    co_return Next::Stop;
  }
  // Both streams are searched for the version. The newline between them keeps the last word of
  // standard output from running into the first word of standard error: "1.2" and "note" must not
  // become "1.2note".
  status.version = version_word(ran->standard_output + "\n" + ran->standard_error);
  status.installation = passed("Native executable starts successfully");
  co_return Next::Go;
}

// Sets the login row from the CLI's JSON report. A sign-in problem alone does not end the check;
// only a version that is too old returns Stop. Otherwise the compatibility row is left for the
// handshake to settle.
static asio::awaitable<Next> claude_sign_in(const fs::path& executable, const fs::path& folder,
                                            ProviderStatus& status, const CheckSettings& settings) {
  process::Command command{.program = executable, .arguments = {"auth", "status", "--json"}, .folder = folder};
  providers::no_self_update(Provider::Claude, command);
  Result<Output> ran = co_await output(std::move(command), settings.claude_sign_in_seconds, Settle::Yes);
  if (!ran) {
    status.login = unknown(std::move(ran).error().message);
  } else {
    Result<json::Value> parsed = json::parse(ran->standard_output);
    // Stays null when the output is not JSON, is not an object, or has no boolean "loggedIn". The
    // pointer refers into `parsed`, which must therefore outlive its use below.
    const json::Value* logged_in = nullptr;
    if (parsed && parsed->is_object()) {
      if (auto found = parsed->find("loggedIn"); found != parsed->end() && found->is_boolean())
        logged_in = &*found;
    }
    // A reported false counts whatever the exit status, while a reported true counts only after a
    // successful exit. True with a failed exit therefore ends as unknown, like an unreadable
    // report.
    if (logged_in && !logged_in->get<bool>())
      status.login = failed("Sign in with claude auth login, then refresh");
    else if (logged_in && ran->success())
      status.login = passed("The CLI reports an existing login");
    else
      status.login = unknown("The CLI could not report login status. Update it or check claude auth status.");
  }
  // This comes after the login row is filled, so a user with an old CLI still sees the sign-in
  // state next to the version problem.
  if (auto too_old = claude_too_old(status.version)) {
    status.compatibility = std::move(*too_old);
    co_return Next::Stop;
  }
  co_return Next::Go;
}

// Reads the login state from the first line of the model listing; the exit status is not
// consulted. Only a "not authenticated" line causes the second run, not a run that failed, so with
// the default limit of 8 seconds the step can take about 16.
static asio::awaitable<void> grok_sign_in(const fs::path& executable, const fs::path& folder, ProviderStatus& status,
                                          const CheckSettings& settings) {
  std::vector<std::string> arguments{"--no-auto-update", "models"};
  Result<Output> ran = co_await capture(executable, folder, arguments, settings.grok_models_seconds);
  // A first run can meet a sign-in that is still being refreshed; a second
  // one sees its outcome.
  if (ran && contains(first_line(ran->standard_output), "not authenticated"))
    ran = co_await capture(executable, folder, arguments, settings.grok_models_seconds);
  // Covers both runs: if the second one fails, its error replaces the first one's answer and the
  // login state is unknown.
  if (!ran) {
    status.login = unknown(std::move(ran).error().message);
    co_return;
  }
  std::string line = first_line(ran->standard_output);
  if (contains(line, "not authenticated"))
    status.login = failed("Sign in with grok login, then refresh");
  else if (contains(line, "You are logged in") || contains(line, "You are using XAI_API_KEY") ||
           contains(line, "You are authenticated") || contains(line, "using its own API key"))
    status.login = passed("The CLI reports an existing login");
  else
    status.login = unknown("Grok Build could not report login status. Check grok models in Terminal.");
}

// Takes the model list as evidence of sign-in: models mean saved credentials, an empty list means
// none. Fills the login row and the catalogue together, and the handshake that follows only adds
// connection and compatibility.
static asio::awaitable<void> omp_models(const fs::path& executable, const fs::path& folder, ProviderStatus& status,
                                        const CheckSettings& settings) {
  std::vector<std::string> arguments{"models", "--json", "--no-extensions"};
  Result<Output> ran = co_await capture(executable, folder, arguments, settings.omp_models_seconds);
  if (!ran) {
    std::string text = std::move(ran).error().message;
    // The text is copied here because the next line moves it into the catalogue error.
    status.login = unknown(text);
    status.catalog_error = std::move(text);
    co_return;
  }
  Result<catalog::Models> models = catalog::omp(ran->standard_output);
  // An unreadable answer says nothing about credentials, so login is unknown here, while a
  // readable but empty list below counts as failed.
  if (!models) {
    status.login = unknown("omp did not return a model catalog");
    status.catalog_error = "omp did not return a model catalog";
  } else if (models->empty()) {
    status.login = failed("Run omp login in Terminal or set a provider API key, then refresh");
    status.catalog_error = "omp has no models with credentials yet.";
  } else {
    status.login = passed("omp has models with saved credentials");
    status.catalog_error.reset();
    status.models = std::move(*models);
  }
}

// Asks OpenCode for its models and derives three things from the one answer: connection, login and
// catalogue. When no answer comes, only the connection row changes.
static asio::awaitable<void> opencode_server(const fs::path& executable, const fs::path& folder,
                                             ProviderStatus& status, const CheckSettings& settings) {
  process::Command command = providers::probe_at(Provider::Opencode, executable, folder, providers::Probe::Check);
  Result<json::Value> answer = co_await opencode::models(std::move(command), folder, settings.opencode);
  if (!answer) {
    status.connection = failed(std::move(answer).error().message);
    co_return;
  }
  status.connection = passed("Local OpenCode server replied");
  catalog::Models models = catalog::opencode(*answer);
  if (models.empty()) {
    status.login = failed("Run opencode auth login in Terminal or set a provider API key, then refresh");
    status.catalog_error = "OpenCode has no models with credentials yet.";
  } else {
    status.login = passed("OpenCode lists models it can use");
    status.catalog_error.reset();
    status.models = std::move(models);
  }
}

// Runs the steps in order on one record and returns it at the first step that makes the later ones
// pointless. The coroutine holds `folder`, `settings` and `status` itself, so the references
// passed to the steps stay valid while they are suspended.
asio::awaitable<ProviderStatus> check_at(Result<fs::path> resolved, fs::path folder, Provider provider,
                                         std::shared_ptr<const CheckSettings> settings) {
  // 1. Start.
  ProviderStatus status = unchecked(provider);
  if (!resolved) {
    status.installation = failed(std::move(resolved).error().message);
    co_return status;
  }
  const fs::path executable = std::move(*resolved);
  status.path = executable;
  // Antigravity's rows come from files, so the record is complete here and no process is started.
  if (provider == Provider::Antigravity) {
    antigravity(executable, status);
    co_return status;
  }

  // 2. Installation and version.
  if (provider == Provider::Pi && script(executable)) {
    if (co_await pi_script(executable, folder, status, *settings) == Next::Stop)
      co_return status;
  } else if (provider == Provider::Cursor && process::cursor_script(executable)) {
    // Cursor's own runtime: the folder it ships in is named after its release.
    fs::path parent = executable.parent_path();
    // A bare file name has no parent folder, and then the version stays unset. The name is
    // converted to valid UTF-8 first because a folder name may hold any bytes.
    if (!parent.empty() && !parent.filename().empty())
      status.version = unicode::first_characters(json::lossy_utf8(parent.filename().string()), k_version_characters);
    status.installation = passed("Bundled Cursor CLI found");
  } else if (co_await version_run(provider, executable, folder, status, *settings) == Next::Stop) {
    co_return status;
  }

  // 3. Sign-in and compatibility.
  switch (provider) {
    // Claude's own step reports both the login and an outdated version, so this is the one sign-in
    // step whose result can end the check.
    case Provider::Claude:
      if (co_await claude_sign_in(executable, folder, status, *settings) == Next::Stop)
        co_return status;
      break;
    case Provider::Grok: co_await grok_sign_in(executable, folder, status, *settings); break;
    // Only compatibility is settled here, from the version found in step 2. Pi's login row is set
    // later in the handshake, from whether it lists any models.
    case Provider::Pi:
      status.compatibility = pi_compatibility(status.version);
      if (status.compatibility.state == CheckState::Failed)
        co_return status;
      break;
    case Provider::Omp: co_await omp_models(executable, folder, status, *settings); break;
    case Provider::Opencode:
      status.compatibility = opencode_compatibility(status.version);
      if (status.compatibility.state == CheckState::Failed)
        co_return status;
      // 4. OpenCode answers through its server, not a handshake.
      co_await opencode_server(executable, folder, status, *settings);
      co_return status;
    // Nothing to run for Codex, Cursor and Muse: their handshake answers fill the login and
    // compatibility rows. Antigravity has already returned above.
    case Provider::Codex:
    case Provider::Cursor:
    case Provider::Antigravity:
    case Provider::Muse: break;
  }

  // 4. Connection.
  co_await handshake(provider, executable, folder, std::nullopt, status, settings->handshake);
  co_return status;
}

asio::awaitable<ProviderStatus> check(Provider provider, fs::path folder,
                                      std::shared_ptr<const CheckSettings> settings) {
  Result<fs::path> resolved = process::resolve(provider);
  co_return co_await check_at(std::move(resolved), std::move(folder), provider, std::move(settings));
}

// Reuses the handshake on a record that is thrown away afterwards, and keeps only its models and
// error texts. None of the check's earlier steps run here.
asio::awaitable<protocol::AccountCatalog> account_catalog_at(Result<fs::path> resolved, Provider provider,
                                                             fs::path account_folder, fs::path folder,
                                                             std::shared_ptr<const CheckSettings> settings) {
  // The folder is copied into the result because the handshake still needs it below.
  protocol::AccountCatalog result{account_folder, {}, std::nullopt};
  if (!resolved) {
    result.catalog_error = std::move(resolved).error().message;
    co_return result;
  }
  ProviderStatus scratch = unchecked(provider);
  co_await handshake(provider, *resolved, folder, account_folder, scratch, settings->handshake);
  // Models are taken over even when the connection row ends as failed, so a list read before the
  // failure is kept beside the error.
  result.models = std::move(scratch.models);
  // The handshake's own failure is the connection row it left failed.
  if (scratch.connection.state == CheckState::Failed)
    result.catalog_error = std::move(scratch.connection.detail);
  else
    result.catalog_error = std::move(scratch.catalog_error);
  co_return result;
}

asio::awaitable<protocol::AccountCatalog> account_catalog(Provider provider, fs::path account_folder, fs::path folder,
                                                          std::shared_ptr<const CheckSettings> settings) {
  Result<fs::path> resolved = process::resolve(provider);
  co_return co_await account_catalog_at(std::move(resolved), provider, std::move(account_folder), std::move(folder),
                                        std::move(settings));
}

}  // namespace engine::setup

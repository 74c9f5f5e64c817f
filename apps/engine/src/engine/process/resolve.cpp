// Agent program search: override first, then fixed candidates in a fixed
// order. Nothing is cached, so every chat start sees the disk as it is now.
#include "engine/process/resolve.h"

#include "engine/process/file_checks.h"
#include "engine/process/pi_package.h"
#include "engine/antigravity/managed.h"

#include <cctype>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace engine::process {

namespace fs = std::filesystem;
using protocol::Provider;

namespace {

// How one agent of the plain group is searched for.
struct Search {
  const char* variable;
  const char* program;
  const char* home_folder;  // the agent's own folder under HOME, or null
};

}  // namespace

static Search search_for(Provider provider) {
  switch (provider) {
    case Provider::Codex: return {"TAVROLITH_CODEX", "codex", ".codex/bin"};
    case Provider::Claude: return {"TAVROLITH_CLAUDE", "claude", ".claude/local"};
    case Provider::Cursor: return {"TAVROLITH_CURSOR", "cursor-agent", nullptr};
    case Provider::Grok: return {"TAVROLITH_GROK", "grok", ".grok/bin"};
    case Provider::Antigravity: return {"TAVROLITH_ANTIGRAVITY", "agy_acp_server.par", nullptr};
    case Provider::Pi: return {"TAVROLITH_PI", "pi", nullptr};
    case Provider::Omp: return {"TAVROLITH_OMP", "omp", ".bun/bin"};
    case Provider::Opencode: return {"TAVROLITH_OPENCODE", "opencode", ".opencode/bin"};
    case Provider::Muse: return {"TAVROLITH_MUSE", "muse", nullptr};
  }
  __builtin_unreachable();
}

static bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::optional<fs::path> cursor_script(const fs::path& program) {
  // stem() already treats ".name" as a name without an extension.
  if (!ascii_equal_ignoring_case(program.filename().stem().native(), "node"))
    return std::nullopt;
  fs::path script = program;
  script.replace_filename("index.js");
  return script;
}

// Antigravity's server needs its harness beside it; a lone .par cannot run.
static bool has_harness(const fs::path& server) {
  return regular_file(server.parent_path() / "localharness_external");
}

static bool acceptable_override(Provider provider, const fs::path& value) {
  if (!usable_executable(value))
    return false;
  if (provider == Provider::Antigravity && !has_harness(value))
    return false;
  // A node named as the program stands for the Node.js script beside it,
  // which then has to be there too.
  if (auto script = cursor_script(value); script && !regular_file(*script))
    return false;
  return true;
}

// Where npm puts each agent's program on a Windows-style system, below the
// npm folder: an environment that sets APPDATA (a Windows home shared with
// this machine, a compatibility layer) keeps its agents there.
static std::vector<std::string> npm_layouts(Provider provider) {
  std::vector<std::string> layouts;
  switch (provider) {
    case Provider::Claude:
      layouts.push_back("node_modules/@anthropic-ai/claude-code/bin/claude.exe");
      break;
    case Provider::Codex:
      for (auto [package, target] : {std::pair{"x64", "x86_64"}, std::pair{"arm64", "aarch64"}}) {
        layouts.push_back(std::string("node_modules/@openai/codex/node_modules/@openai/codex-win32-") + package +
                          "/vendor/" + target + "-pc-windows-msvc/bin/codex.exe");
        layouts.push_back(std::string("node_modules/@openai/codex/vendor/") + target +
                          "-pc-windows-msvc/codex/codex.exe");
      }
      break;
    case Provider::Opencode:
      layouts.push_back("node_modules/@opencode/cli/bin/opencode.exe");
      for (const char* variant : {"x64", "arm64", "x64-baseline"}) {
        layouts.push_back(std::string("node_modules/@opencode/cli/node_modules/@opencode/cli-windows-") + variant +
                          "/bin/opencode.exe");
        layouts.push_back(std::string("node_modules/@opencode/cli-windows-") + variant + "/bin/opencode.exe");
      }
      for (const char* variant : {"x64", "arm64", "x64-baseline"})
        layouts.push_back(std::string("node_modules/opencode-ai/node_modules/opencode-windows-") + variant +
                          "/bin/opencode.exe");
      break;
    default:
      break;
  }
  return layouts;
}

static Result<fs::path> native(Provider provider) {
  Search search = search_for(provider);
  if (auto value = environment_text(search.variable)) {
    if (acceptable_override(provider, *value))
      return fs::path(*value);
    return failure(std::string(search.variable) + " must name an existing native executable.");
  }

  std::vector<fs::path> candidates;
  if (provider == Provider::Antigravity) {
    // Without a data folder there is simply no managed candidate.
    if (auto managed = antigravity::managed())
      candidates.push_back(std::move(*managed));
  }
  for (const auto& entry : path_entries())
    candidates.push_back(entry / search.program);
  if (const char* home = std::getenv("HOME")) {
    candidates.push_back(fs::path(home) / ".local/bin" / search.program);
    if (search.home_folder != nullptr)
      candidates.push_back(fs::path(home) / search.home_folder / search.program);
  }
  if (const char* appdata = std::getenv("APPDATA")) {
    for (const auto& layout : npm_layouts(provider))
      candidates.push_back(fs::path(appdata) / "npm" / layout);
  }

  for (const auto& candidate : candidates) {
    if (!usable_executable(candidate))
      continue;
    if (provider == Provider::Antigravity && !has_harness(candidate))
      continue;
    return candidate;
  }

  if (provider == Provider::Antigravity)
    return failure(
        "Antigravity is not installed. Install it from Settings, or set TAVROLITH_ANTIGRAVITY to its "
        "agy_acp_server executable.");
  return failure(std::string(protocol::display_name(provider)) +
                 " is not installed or its executable could not be found. Install and sign in to the CLI, or set " +
                 search.variable + " to its executable path.");
}

// "cli.js", "CLI.JS": exactly the two letters js after a non-empty stem.
static bool names_script(const fs::path& path) {
  fs::path name = path.filename();
  return !name.stem().empty() && ascii_equal_ignoring_case(name.extension().native(), ".js");
}

static std::string_view trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\n\r\f\v";
  auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos)
    return {};
  auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// A release name must stay one plain folder inside releases/: a rooted path,
// "..", or several components could point the engine anywhere on disk.
static bool plain_name(std::string_view text) {
  fs::path path(text);
  if (path.has_root_path())
    return false;
  int names = 0;
  for (const auto& component : path) {
    if (component.empty())
      continue;  // what a trailing "/" leaves
    if (component == "." || component == "..")
      return false;
    ++names;
  }
  return names == 1;
}

// Pi's own installer keeps one folder per release and names the current
// one; the release holds the package under one of its names.
static void add_installed_release(std::vector<fs::path>& roots) {
  auto home = pi_home();
  if (!home)
    return;
  auto text = read_file_text(*home / "install/current-version");
  if (!text)
    return;
  std::string_view release = trim(*text);
  if (!plain_name(release))
    return;
  for (std::string_view name : k_pi_package_names)
    roots.push_back(*home / "install/releases" / release / "node_modules" / name);
}

// The script entry that package.json names: "bin" as a text, or "bin"."pi".
static std::optional<std::string> script_entry(const nlohmann::json& manifest) {
  auto bin = manifest.find("bin");
  if (bin == manifest.end())
    return std::nullopt;
  if (bin->is_string())
    return bin->get<std::string>();
  if (!bin->is_object())
    return std::nullopt;
  auto named = bin->find("pi");
  if (named == bin->end() || !named->is_string())
    return std::nullopt;
  return named->get<std::string>();
}

// Whole components: /a/bc is not inside /a/b.
static bool inside(const fs::path& inner, const fs::path& outer) {
  auto a = outer.begin();
  auto b = inner.begin();
  for (; a != outer.end(); ++a, ++b) {
    if (b == inner.end() || *a != *b)
      return false;
  }
  return true;
}

// The script of the package at `root`, when the root holds Pi's package whose
// script really lies inside it.
static std::optional<fs::path> package_script(const fs::path& root) {
  auto manifest = pi_manifest(root);
  if (!manifest)
    return std::nullopt;
  auto entry = script_entry(*manifest);
  if (!entry)
    return std::nullopt;
  fs::path script = root / *entry;
  std::error_code error;
  fs::path real_root = fs::canonical(root, error);
  if (error)
    return std::nullopt;
  fs::path real_script = fs::canonical(script, error);
  if (error)
    return std::nullopt;
  if (!inside(real_script, real_root) || !regular_file(real_script))
    return std::nullopt;
  return script;
}

// The folder of Pi's package that the symbolic link `launcher` leads into
// (npm links node_modules/.bin/pi to the package's script), found from the
// link's own target up; nothing for a launcher that is no link or leads
// elsewhere. The path keeps the link's spelling, as npm made it.
static std::optional<fs::path> linked_package(const fs::path& launcher) {
  std::error_code error;
  fs::path target = fs::read_symlink(launcher, error);
  if (error)
    return std::nullopt;
  if (target.is_relative())
    target = launcher.parent_path() / target;
  for (fs::path folder = target.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    if (pi_manifest(folder))
      return folder;
    if (folder == folder.parent_path())
      break;
  }
  return std::nullopt;
}

Result<fs::path> pi() {
  if (auto value = environment_text("TAVROLITH_PI")) {
    fs::path program(*value);
    if (usable_executable(program) || (names_script(program) && regular_file(program) && pi_node(program)))
      return program;
    return failure("TAVROLITH_PI must name Pi's cli.js script or a native executable.");
  }

  std::vector<fs::path> roots;
  add_installed_release(roots);
  // npm puts the launcher in <prefix>/bin and the package under
  // <prefix>/lib/node_modules; the ".." stays so the path is as npm made it.
  std::vector<fs::path> launcher_folders = path_entries();
  if (const char* appdata = std::getenv("APPDATA"))
    launcher_folders.push_back(fs::path(appdata) / "npm");
  for (const auto& entry : launcher_folders) {
    const fs::path launcher = entry / "pi";
    if (!regular_file(launcher))
      continue;
    // A launcher that links to the package's script names the package: the
    // nearest folder above its target holding Pi's manifest.
    if (auto package = linked_package(launcher))
      roots.push_back(std::move(*package));
    for (std::string_view name : k_pi_package_names) {
      roots.push_back(entry / ".." / "lib/node_modules" / name);
      // A project's own install: node_modules/.bin beside the packages.
      if (entry.filename() == ".bin")
        roots.push_back(entry / ".." / name);
    }
  }

  for (const auto& root : roots) {
    auto script = package_script(root);
    if (!script)
      continue;
    if (!pi_node(*script))
      return failure("Pi needs Node.js 22.19 or newer. Install Node.js, then refresh.");
    return *script;
  }
  return failure("Pi is not installed or its package could not be found. Install Pi, or set TAVROLITH_PI to its cli.js script.");
}

Result<fs::path> muse() {
  if (auto value = environment_text("TAVROLITH_MUSE")) {
    if (regular_file(*value))
      return fs::path(*value);
    return failure("TAVROLITH_MUSE must name Muse's muse executable or its muse.cmd launcher.");
  }
  std::vector<fs::path> folders = path_entries();
  if (const char* home = std::getenv("HOME"))
    folders.push_back(fs::path(home) / ".local/bin");
  for (const auto& folder : folders) {
    fs::path candidate = folder / "muse";
    if (regular_file(candidate))
      return candidate;
  }
  return failure(
      "Muse Code is not installed or its executable could not be found. Install and sign in to the CLI, or set "
      "TAVROLITH_MUSE to its executable path.");
}

Result<fs::path> resolve(Provider provider) {
  switch (provider) {
    case Provider::Pi: return pi();
    case Provider::Muse: return muse();
    case Provider::Codex:
    case Provider::Claude:
    case Provider::Cursor:
    case Provider::Grok:
    case Provider::Antigravity:
    case Provider::Omp:
    case Provider::Opencode: return native(provider);
  }
  __builtin_unreachable();
}

}  // namespace engine::process

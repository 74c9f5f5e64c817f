// Agent program search over HOME, PATH and data folders that each case builds
// in a temp folder; nothing from the developer's machine is consulted.
#include "engine/process/resolve.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/process/file_checks.h"
#include "engine/process/pi_package.h"
#include "support/environment.h"
#include "support/temp_folder.h"

namespace engine::process {
namespace {

namespace fs = std::filesystem;
using protocol::Provider;

// "%" in every text of a case stands for the case's temp folder.
std::string expand(std::string_view text, const fs::path& root) {
  // Plain replacement with no escape: "%/two:%/one" under a root of /tmp/x gives
  // "/tmp/x/two:/tmp/x/one", and a text without the sign comes back unchanged. A case therefore
  // cannot put a literal percent sign into a text that passes through here.
  std::string out;
  for (char c : text) {
    if (c == '%')
      out += root.native();
    else
      out += c;
  }
  return out;
}

// Selects what build() makes of an entry. File and Executable are both regular files and differ
// only in their mode, 0644 against 0755, so a case that swaps one for the other tests the execute
// bit alone.
enum class Kind { File, Executable, Folder, Link };

// One thing the case puts on disk, relative to the temp folder.
struct Entry {
  Kind kind;
  // Must stay relative: build() joins it with operator/, and an absolute right-hand side would
  // replace the root and land outside the temp folder. It is not expanded, so a "%" here would
  // become part of the file name.
  std::string path;
  // Only a link's target is expanded. A file's text is written exactly as given.
  std::string content{};  // file text, or a link's target (with "%")
};

// The empty default serves the cases where it matters only that a file exists at the path, such as
// most of the cli.js scripts.
Entry file(std::string path, std::string content = "") { return {Kind::File, std::move(path), std::move(content)}; }
Entry executable(std::string path) { return {Kind::Executable, std::move(path), "#!/bin/sh\n"}; }
Entry folder(std::string path) { return {Kind::Folder, std::move(path), ""}; }
// A target that starts with "%" becomes absolute. One without it stays relative and is followed
// from the link's own folder: "../@mariozechner/pi-coding-agent/dist/cli.js" in
// proj/node_modules/.bin leads to proj/node_modules/@mariozechner/pi-coding-agent/dist/cli.js.
Entry link(std::string path, std::string target) { return {Kind::Link, std::move(path), std::move(target)}; }

// Works through the entries in order, so a later file with the same path replaces the text and the
// mode of an earlier one. The Pi cases rely on this to swap the manifest of a finished release
// tree for a faulty one.
void build(const std::vector<Entry>& entries, const fs::path& root) {
  for (const auto& entry : entries) {
    fs::path path = root / entry.path;
    // A folder is done once it exists. Going on would try to open it as a file and give it a
    // file's mode, and 0644 on a folder takes away the right to enter it.
    if (entry.kind == Kind::Folder) {
      fs::create_directories(path);
      continue;
    }
    // Missing parents are made here, so a case lists only the files it cares about.
    // "real/claude-2.0" needs no folder entry for "real".
    fs::create_directories(path.parent_path());
    // Links leave the loop early because both steps below follow a link: the stream would write to
    // the target, and the mode change would hit the target or fail when there is none. The target
    // need not exist, which is how the dangling link case is built.
    if (entry.kind == Kind::Link) {
      fs::create_symlink(expand(entry.content, root), path);
      continue;
    }
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the mode changes and before the code under test reads it.
    std::ofstream(path) << entry.content;
    // Replacing the whole mode makes the result independent of the umask, and it also clears the
    // execute bit when a plain file is written over an executable one.
    fs::permissions(path, entry.kind == Kind::Executable ? fs::perms(0755) : fs::perms(0644),
                    fs::perm_options::replace);
  }
}

// A variable to set (with "%") or, without a value, to unset.
using Variable = std::pair<std::string, std::optional<std::string>>;

// Every variable the search reads starts out pointing into the temp folder
// or unset, so the developer's own agents and HOME never leak in.
void isolate(test::ScopedEnvironment& environment, const fs::path& root, const std::vector<Variable>& variables) {
  // Unsetting comes first, so an agent override or an APPDATA folder is present only in a case
  // that asks for it. A newly searched variable has to join this list, or the value from the
  // surrounding shell would reach every case.
  for (const char* name : {"TAVROLITH_CODEX", "TAVROLITH_CLAUDE", "TAVROLITH_CURSOR", "TAVROLITH_GROK",
                           "TAVROLITH_ANTIGRAVITY", "TAVROLITH_PI", "TAVROLITH_OMP", "TAVROLITH_OPENCODE",
                           "TAVROLITH_MUSE", "PI_CODING_AGENT_DIR", "APPDATA", "LOCALAPPDATA", "XDG_DATA_HOME"})
    environment.unset(name);
  // These values name folders that exist only if a case puts something in them. Because of the
  // defaults, an entry "home/.local/bin/codex" is under HOME and "bin/codex" is on PATH without
  // the case setting any variable.
  environment.set("HOME", (root / "home").native());
  environment.set("PATH", (root / "bin").native());
  // Ties the "data/..." entries to the search: the managed server that the cases place under
  // data/antigravity is found through this variable.
  environment.set("TAVROLITH_DATA_DIR", (root / "data").native());
  // The case's own variables come last so that they win over the defaults above. {"PATH",
  // "%/two:%/one"} replaces the single bin folder rather than adding to it.
  for (const auto& [name, value] : variables) {
    // No value and an empty value are different inputs: {"HOME", std::nullopt} removes HOME, while
    // {"TAVROLITH_CLAUDE", ""} leaves the variable present with an empty text, which the search is
    // expected to treat as no override.
    if (value)
      environment.set(name, expand(*value, root));
    else
      environment.unset(name);
  }
}

// What a case expects: a path (with "%"), or, when `message` is set, that error.
struct Expected {
  // Exactly one of the two fields is meant to be filled, which the two helpers below take care of.
  // An empty message means success is expected, so an expected error must have a non-empty text.
  std::string path{};
  std::string message{};
};
Expected found(std::string path) { return {std::move(path), ""}; }
// The message is compared word for word and is not expanded, so it cannot mention a path inside
// the temp folder.
Expected refused(std::string message) { return {"", std::move(message)}; }

// The table fills these fields by position, so changing their order means changing every row.
// Entries and variables together are the whole world of a case; the provider is the only argument
// that the search itself receives.
struct ResolveCase {
  const char* why;
  Provider provider;
  std::vector<Entry> entries;
  std::vector<Variable> variables;
  Expected expected;
};

// Has no trailing slash, while pi_release below ends in one, so the two join as pi_release +
// pi_package + "/dist/cli.js". The prefix "node_modules/" is 13 characters long, and one case
// drops it with substr(13) to get the path as seen from node_modules; changing the prefix means
// changing that number.
const std::string pi_package = "node_modules/@earendil-works/pi-coding-agent";
// Matches the HOME that isolate() sets plus Pi's default agent folder. The last component is the
// release name that the current-version file has to yield for this tree to be found.
const std::string pi_release = "home/.pi/agent/install/releases/0.9.1/";
// Gives "bin" as an object with a "pi" key. Other cases write it as a plain text, "bin":"cli.js",
// and both forms are expected to lead to the script, relative to the package folder.
const std::string pi_manifest_text =
    R"({"name":"@earendil-works/pi-coding-agent","version":"0.9.1","bin":{"pi":"dist/cli.js"}})";

// A complete installation whose release folder is fixed at 0.9.1, while the text of
// current-version is the caller's. " 0.9.1 \n" and "0.9.1/" must both still reach the folder; "",
// "0.9.1/x" and "../0.9.1" must be refused although a good release lies on disk. It brings its own
// node, so these cases do not depend on PATH for one.
std::vector<Entry> pi_release_tree(std::string current_version) {
  return {
      file("home/.pi/agent/install/current-version", std::move(current_version)),
      file(pi_release + pi_package + "/package.json", pi_manifest_text),
      file(pi_release + pi_package + "/dist/cli.js"),
      executable(pi_release + "node"),
  };
}

// Appends, and the order matters: build() writes the additions last, so a second package.json for
// the same path replaces the one from the release tree. Putting the additions first would leave
// the good manifest in place and the refusal cases would no longer test anything.
std::vector<Entry> with(std::vector<Entry> entries, std::vector<Entry> more) {
  // Both lists are taken by value, so moving the entries out of them does not touch anything the
  // caller still holds.
  for (auto& entry : more)
    entries.push_back(std::move(entry));
  return entries;
}

// The name is the one shown to the user, not the program's file name: the agent whose program is
// cursor-agent appears as "Cursor". The text is spelled out here rather than taken from the
// engine, so any change to the wording shows up as a failing case.
std::string not_installed(const char* name, const char* variable) {
  // Starts from a std::string because two plain character pointers cannot be added.
  return std::string(name) +
         " is not installed or its executable could not be found. Install and sign in to the CLI, or set " +
         variable + " to its executable path.";
}

const char* antigravity_missing =
    "Antigravity is not installed. Install it from Settings, or set TAVROLITH_ANTIGRAVITY to its agy_acp_server "
    "executable.";
// Covers every way of not finding a usable package: nothing installed, a bad release name, a
// manifest with the wrong package name, or a "bin" that is missing on disk or climbs out of the
// package.
const char* pi_missing =
    "Pi is not installed or its package could not be found. Install Pi, or set TAVROLITH_PI to its cli.js script.";
// Expected only when the package itself was found but no node was, neither beside node_modules nor
// on PATH. This keeps a missing node apart from a missing Pi.
const char* pi_without_node = "Pi needs Node.js 22.19 or newer. Install Node.js, then refresh.";
// An override gets this one text whatever is wrong with it. A cli.js override without any node is
// refused with it too, not with the text about Node.js above.
const char* pi_override_wrong = "TAVROLITH_PI must name Pi's cli.js script or a native executable.";
// Expected when the override names a folder. A regular file without the execute bit is accepted,
// unlike for the agents whose override must be a native executable.
const char* muse_override_wrong = "TAVROLITH_MUSE must name Muse's muse executable or its muse.cmd launcher.";

// Most rows place two candidates and expect one, which pins the order: override, PATH,
// HOME/.local/bin, the agent's own folder, then APPDATA's npm folder. With PATH "%/two:%/one" and
// codex in both, "%/two/codex" must win although it was created second. An empty override lets the
// search go on, but a wrong one ends it with an error even when a good program is on PATH.
std::vector<ResolveCase> resolve_cases() {
  // Lies under the data folder that isolate() sets and includes the exact server version, so it
  // has to follow the version the engine looks for. The server counts only with
  // localharness_external beside it: a managed copy without that file must give way to a complete
  // one on PATH.
  const std::string managed = "data/antigravity/server/1.4.3/";
  return {
      // The plain search.
      {"codex on PATH", Provider::Codex, {executable("bin/codex")}, {}, found("%/bin/codex")},
      {"PATH entries in order", Provider::Codex, {executable("one/codex"), executable("two/codex")},
       {{"PATH", "%/two:%/one"}}, found("%/two/codex")},
      {"a non-executable file on PATH is passed over for the agent's own folder", Provider::Codex,
       {file("usr/bin/codex"), executable("home/.codex/bin/codex")}, {{"PATH", "%/usr/bin"}},
       found("%/home/.codex/bin/codex")},
      {"a folder named like the program is not a program", Provider::Codex, {folder("bin/codex")}, {},
       refused(not_installed("Codex", "TAVROLITH_CODEX"))},
      {"PATH comes before HOME", Provider::Claude,
       {executable("bin/claude"), executable("home/.local/bin/claude")}, {}, found("%/bin/claude")},
      {"HOME/.local/bin comes before the agent's own folder", Provider::Claude,
       {executable("home/.local/bin/claude"), executable("home/.claude/local/claude")}, {},
       found("%/home/.local/bin/claude")},
      {"claude's own folder", Provider::Claude, {executable("home/.claude/local/claude")}, {},
       found("%/home/.claude/local/claude")},
      {"grok's own folder", Provider::Grok, {executable("home/.grok/bin/grok")}, {}, found("%/home/.grok/bin/grok")},
      {"omp lives in bun's folder", Provider::Omp, {executable("home/.bun/bin/omp")}, {}, found("%/home/.bun/bin/omp")},
      {"opencode's own folder", Provider::Opencode, {executable("home/.opencode/bin/opencode")}, {},
       found("%/home/.opencode/bin/opencode")},
      {"cursor's program name", Provider::Cursor, {executable("home/.local/bin/cursor-agent")}, {},
       found("%/home/.local/bin/cursor-agent")},
      {"cursor has no folder of its own", Provider::Cursor, {executable("home/.cursor/bin/cursor-agent")}, {},
       refused(not_installed("Cursor", "TAVROLITH_CURSOR"))},
      {"a link on PATH gives the link's path", Provider::Claude,
       {executable("real/claude-2.0"), link("bin/claude", "%/real/claude-2.0")}, {}, found("%/bin/claude")},
      {"a dangling link is not a program", Provider::Claude, {link("bin/claude", "%/gone")}, {},
       refused(not_installed("Claude Code", "TAVROLITH_CLAUDE"))},
      {"without HOME only PATH is searched", Provider::Codex, {executable("home/.codex/bin/codex")},
       {{"HOME", std::nullopt}}, refused(not_installed("Codex", "TAVROLITH_CODEX"))},
      {"without PATH HOME is still searched", Provider::Codex, {executable("home/.local/bin/codex")},
       {{"PATH", std::nullopt}}, found("%/home/.local/bin/codex")},
      {"codex missing", Provider::Codex, {}, {}, refused(not_installed("Codex", "TAVROLITH_CODEX"))},
      {"claude missing", Provider::Claude, {}, {}, refused(not_installed("Claude Code", "TAVROLITH_CLAUDE"))},
      {"grok missing", Provider::Grok, {}, {}, refused(not_installed("Grok Build", "TAVROLITH_GROK"))},
      {"omp missing", Provider::Omp, {}, {}, refused(not_installed("omp", "TAVROLITH_OMP"))},
      {"opencode missing", Provider::Opencode, {}, {}, refused(not_installed("OpenCode", "TAVROLITH_OPENCODE"))},

      // Overrides.
      {"an override wins over PATH", Provider::Codex, {executable("bin/codex"), executable("mine/codex")},
       {{"TAVROLITH_CODEX", "%/mine/codex"}}, found("%/mine/codex")},
      {"an override comes back as given", Provider::Codex, {executable("mine/codex")},
       {{"TAVROLITH_CODEX", "%/mine/../mine/codex"}}, found("%/mine/../mine/codex")},
      {"an override naming a folder is refused even with the agent on PATH", Provider::Claude,
       {executable("bin/claude"), folder("mine")}, {{"TAVROLITH_CLAUDE", "%/mine"}},
       refused("TAVROLITH_CLAUDE must name an existing native executable.")},
      {"an empty override lets the search run", Provider::Claude, {executable("bin/claude")},
       {{"TAVROLITH_CLAUDE", ""}}, found("%/bin/claude")},
      {"an override without an execute bit is refused", Provider::Codex, {executable("bin/codex"), file("mine/codex")},
       {{"TAVROLITH_CODEX", "%/mine/codex"}}, refused("TAVROLITH_CODEX must name an existing native executable.")},
      {"a missing override is refused", Provider::Opencode, {}, {{"TAVROLITH_OPENCODE", "%/nowhere"}},
       refused("TAVROLITH_OPENCODE must name an existing native executable.")},
      {"a node override needs its index.js", Provider::Cursor, {executable("cursor/node")},
       {{"TAVROLITH_CURSOR", "%/cursor/node"}}, refused("TAVROLITH_CURSOR must name an existing native executable.")},
      {"a node override with its index.js", Provider::Cursor, {executable("cursor/node"), file("cursor/index.js")},
       {{"TAVROLITH_CURSOR", "%/cursor/node"}}, found("%/cursor/node")},
      {"the node rule holds for every agent", Provider::Grok, {executable("grok/NODE.EXE")},
       {{"TAVROLITH_GROK", "%/grok/NODE.EXE"}}, refused("TAVROLITH_GROK must name an existing native executable.")},

      // Antigravity.
      {"antigravity on PATH with its harness", Provider::Antigravity,
       {executable("bin/agy_acp_server.par"), file("bin/localharness_external")}, {},
       found("%/bin/agy_acp_server.par")},
      {"antigravity on PATH without its harness", Provider::Antigravity, {executable("bin/agy_acp_server.par")}, {},
       refused(antigravity_missing)},
      {"the managed antigravity comes first", Provider::Antigravity,
       {executable("bin/agy_acp_server.par"), file("bin/localharness_external"),
        executable(managed + "agy_acp_server.par"), file(managed + "localharness_external")},
       {}, found("%/" + managed + "agy_acp_server.par")},
      {"a managed antigravity without its harness is passed over", Provider::Antigravity,
       {executable("bin/agy_acp_server.par"), file("bin/localharness_external"),
        executable(managed + "agy_acp_server.par")},
       {}, found("%/bin/agy_acp_server.par")},
      {"an antigravity override without its harness", Provider::Antigravity,
       {executable("mine/agy_acp_server.par"), executable(managed + "agy_acp_server.par"),
        file(managed + "localharness_external")},
       {{"TAVROLITH_ANTIGRAVITY", "%/mine/agy_acp_server.par"}},
       refused("TAVROLITH_ANTIGRAVITY must name an existing native executable.")},
      {"an antigravity override with its harness", Provider::Antigravity,
       {executable("mine/server"), file("mine/localharness_external")},
       {{"TAVROLITH_ANTIGRAVITY", "%/mine/server"}}, found("%/mine/server")},
      {"antigravity missing", Provider::Antigravity, {}, {}, refused(antigravity_missing)},

      // Muse Code.
      {"muse needs no execute bit on PATH", Provider::Muse, {file("bin/muse")}, {}, found("%/bin/muse")},
      {"muse in HOME/.local/bin", Provider::Muse, {file("home/.local/bin/muse")}, {}, found("%/home/.local/bin/muse")},
      // The npm folder of a Windows-style environment, after PATH and HOME.
      {"claude in APPDATA's npm folder", Provider::Claude,
       {executable("appdata/npm/node_modules/@anthropic-ai/claude-code/bin/claude.exe")}, {{"APPDATA", "%/appdata"}},
       found("%/appdata/npm/node_modules/@anthropic-ai/claude-code/bin/claude.exe")},
      {"HOME comes before APPDATA", Provider::Claude,
       {executable("appdata/npm/node_modules/@anthropic-ai/claude-code/bin/claude.exe"),
        executable("home/.claude/local/claude")},
       {{"APPDATA", "%/appdata"}}, found("%/home/.claude/local/claude")},
      {"codex's x64 package comes before its own vendor folder", Provider::Codex,
       {executable("appdata/npm/node_modules/@openai/codex/vendor/x86_64-pc-windows-msvc/codex/codex.exe"),
        executable("appdata/npm/node_modules/@openai/codex/node_modules/@openai/codex-win32-x64/vendor/"
                   "x86_64-pc-windows-msvc/bin/codex.exe")},
       {{"APPDATA", "%/appdata"}},
       found("%/appdata/npm/node_modules/@openai/codex/node_modules/@openai/codex-win32-x64/vendor/"
             "x86_64-pc-windows-msvc/bin/codex.exe")},
      {"codex for arm64 after every x64 layout", Provider::Codex,
       {executable("appdata/npm/node_modules/@openai/codex/vendor/aarch64-pc-windows-msvc/codex/codex.exe")},
       {{"APPDATA", "%/appdata"}}, found("%/appdata/npm/node_modules/@openai/codex/vendor/aarch64-pc-windows-msvc/codex/codex.exe")},
      {"opencode's baseline package of the older name", Provider::Opencode,
       {executable("appdata/npm/node_modules/opencode-ai/node_modules/opencode-windows-x64-baseline/bin/opencode.exe")},
       {{"APPDATA", "%/appdata"}},
       found("%/appdata/npm/node_modules/opencode-ai/node_modules/opencode-windows-x64-baseline/bin/opencode.exe")},
      {"opencode's cli package before its platform packages", Provider::Opencode,
       {executable("appdata/npm/node_modules/@opencode/cli-windows-arm64/bin/opencode.exe"),
        executable("appdata/npm/node_modules/@opencode/cli/bin/opencode.exe")},
       {{"APPDATA", "%/appdata"}}, found("%/appdata/npm/node_modules/@opencode/cli/bin/opencode.exe")},
      {"grok has no npm layout", Provider::Grok, {executable("appdata/npm/grok")}, {{"APPDATA", "%/appdata"}},
       refused(not_installed("Grok Build", "TAVROLITH_GROK"))},
      {"without APPDATA its npm folder is not searched", Provider::Claude,
       {executable("appdata/npm/node_modules/@anthropic-ai/claude-code/bin/claude.exe")}, {},
       refused(not_installed("Claude Code", "TAVROLITH_CLAUDE"))},
      {"muse override without an execute bit", Provider::Muse, {file("bin/muse"), file("mine/muse.cmd")},
       {{"TAVROLITH_MUSE", "%/mine/muse.cmd"}}, found("%/mine/muse.cmd")},
      {"muse override naming a folder", Provider::Muse, {file("bin/muse"), folder("mine")},
       {{"TAVROLITH_MUSE", "%/mine"}}, refused(muse_override_wrong)},
      {"muse missing", Provider::Muse, {folder("bin/muse")}, {},
       refused("Muse Code is not installed or its executable could not be found. Install and sign in to the CLI, or "
               "set TAVROLITH_MUSE to its executable path.")},

      // Pi.
      {"pi's release named between blanks", Provider::Pi, pi_release_tree(" 0.9.1 \n"), {},
       found("%/" + pi_release + pi_package + "/dist/cli.js")},
      {"pi's release with a trailing slash", Provider::Pi, pi_release_tree("0.9.1/"), {},
       found("%/" + pi_release + pi_package + "/dist/cli.js")},
      {"pi's agent folder from PI_CODING_AGENT_DIR", Provider::Pi,
       {file("pi/install/current-version", "0.9.1"), file("pi/install/releases/0.9.1/" + pi_package + "/package.json",
                                                           pi_manifest_text),
        file("pi/install/releases/0.9.1/" + pi_package + "/dist/cli.js"), executable("bin/node")},
       {{"PI_CODING_AGENT_DIR", "%/pi"}}, found("%/pi/install/releases/0.9.1/" + pi_package + "/dist/cli.js")},
      {"a release name that climbs out", Provider::Pi,
       with(pi_release_tree("../0.9.1"),
            {file("home/.pi/agent/install/0.9.1/" + pi_package + "/package.json", pi_manifest_text),
             file("home/.pi/agent/install/0.9.1/" + pi_package + "/dist/cli.js")}),
       {}, refused(pi_missing)},
      {"an empty release name", Provider::Pi, pi_release_tree(""), {}, refused(pi_missing)},
      {"a release name of two components", Provider::Pi, pi_release_tree("0.9.1/x"), {}, refused(pi_missing)},
      {"pi found without any node", Provider::Pi,
       {file("home/.pi/agent/install/current-version", "0.9.1"),
        file(pi_release + pi_package + "/package.json", pi_manifest_text), file(pi_release + pi_package + "/dist/cli.js")},
       {}, refused(pi_without_node)},
      {"pi found with node only on PATH", Provider::Pi,
       {file("home/.pi/agent/install/current-version", "0.9.1"),
        file(pi_release + pi_package + "/package.json", pi_manifest_text), file(pi_release + pi_package + "/dist/cli.js"),
        executable("bin/node")},
       {}, found("%/" + pi_release + pi_package + "/dist/cli.js")},
      {"a package of another name", Provider::Pi,
       with(pi_release_tree("0.9.1"),
            {file(pi_release + pi_package + "/package.json", R"({"name":"pi","bin":"dist/cli.js"})")}),
       {}, refused(pi_missing)},
      {"a manifest whose bin climbs out of the package", Provider::Pi,
       with(pi_release_tree("0.9.1"),
            {file(pi_release + pi_package + "/package.json",
                  R"({"name":"@earendil-works/pi-coding-agent","bin":"../outside.js"})"),
             file(pi_release + "node_modules/@earendil-works/outside.js")}),
       {}, refused(pi_missing)},
      {"a manifest whose script is missing", Provider::Pi,
       with(pi_release_tree("0.9.1"), {file(pi_release + pi_package + "/package.json",
                                            R"({"name":"@earendil-works/pi-coding-agent","bin":"gone.js"})")}),
       {}, refused(pi_missing)},
      {"npm's layout on PATH", Provider::Pi,
       {file("npm/bin/pi"), executable("npm/bin/node"), file("npm/lib/" + pi_package + "/cli.js"),
        file("npm/lib/" + pi_package + "/package.json", R"({"name":"@earendil-works/pi-coding-agent","bin":"cli.js"})")},
       {{"PATH", "%/npm/bin"}}, found("%/npm/bin/../lib/" + pi_package + "/cli.js")},
      {"npm's layout of the package under its older name", Provider::Pi,
       {file("npm/bin/pi"), executable("npm/bin/node"),
        file("npm/lib/node_modules/@mariozechner/pi-coding-agent/dist/cli.js"),
        file("npm/lib/node_modules/@mariozechner/pi-coding-agent/package.json",
             R"({"name":"@mariozechner/pi-coding-agent","version":"0.73.1","bin":{"pi":"dist/cli.js"}})")},
       {{"PATH", "%/npm/bin"}}, found("%/npm/bin/../lib/node_modules/@mariozechner/pi-coding-agent/dist/cli.js")},
      {"pi's own release of the package under its older name", Provider::Pi,
       {file("home/.pi/agent/install/current-version", "0.9.1"),
        file(pi_release + "node_modules/@mariozechner/pi-coding-agent/package.json",
             R"({"name":"@mariozechner/pi-coding-agent","bin":"cli.js"})"),
        file(pi_release + "node_modules/@mariozechner/pi-coding-agent/cli.js"), executable(pi_release + "node")},
       {}, found("%/" + pi_release + "node_modules/@mariozechner/pi-coding-agent/cli.js")},
      {"a package of another name under the older name's folder", Provider::Pi,
       {file("npm/bin/pi"), executable("npm/bin/node"),
        file("npm/lib/node_modules/@mariozechner/pi-coding-agent/cli.js"),
        file("npm/lib/node_modules/@mariozechner/pi-coding-agent/package.json", R"({"name":"pi","bin":"cli.js"})")},
       {{"PATH", "%/npm/bin"}}, refused(pi_missing)},
      {"npm's layout in APPDATA after PATH", Provider::Pi,
       {file("appdata/npm/pi"), executable("bin/node"), file("appdata/lib/" + pi_package + "/cli.js"),
        file("appdata/lib/" + pi_package + "/package.json", R"({"name":"@earendil-works/pi-coding-agent","bin":"cli.js"})")},
       {{"APPDATA", "%/appdata"}}, found("%/appdata/npm/../lib/" + pi_package + "/cli.js")},
      {"npm's layout on PATH before APPDATA's", Provider::Pi,
       {file("appdata/npm/pi"), file("appdata/lib/" + pi_package + "/cli.js"),
        file("appdata/lib/" + pi_package + "/package.json", R"({"name":"@earendil-works/pi-coding-agent","bin":"cli.js"})"),
        file("npm/bin/pi"), executable("npm/bin/node"), file("npm/lib/" + pi_package + "/cli.js"),
        file("npm/lib/" + pi_package + "/package.json", R"({"name":"@earendil-works/pi-coding-agent","bin":"cli.js"})")},
       {{"PATH", "%/npm/bin"}, {"APPDATA", "%/appdata"}}, found("%/npm/bin/../lib/" + pi_package + "/cli.js")},
      {"pi's own installation comes before npm's", Provider::Pi,
       with(pi_release_tree("0.9.1"),
            {file("bin/pi"), file("lib/" + pi_package + "/cli.js"),
             file("lib/" + pi_package + "/package.json", R"({"name":"@earendil-works/pi-coding-agent","bin":"cli.js"})")}),
       {}, found("%/" + pi_release + pi_package + "/dist/cli.js")},
      {"a project's npm folder on PATH, its launcher a link", Provider::Pi,
       {link("proj/node_modules/.bin/pi", "../@mariozechner/pi-coding-agent/dist/cli.js"),
        file("proj/node_modules/@mariozechner/pi-coding-agent/dist/cli.js"),
        file("proj/node_modules/@mariozechner/pi-coding-agent/package.json",
             R"({"name":"@mariozechner/pi-coding-agent","version":"0.73.1","bin":{"pi":"dist/cli.js"}})"),
        executable("bin/node")},
       {{"PATH", "%/proj/node_modules/.bin:%/bin"}},
       found("%/proj/node_modules/.bin/../@mariozechner/pi-coding-agent/dist/cli.js")},
      {"a project's npm folder on PATH, its launcher a script", Provider::Pi,
       {file("proj/node_modules/.bin/pi", "#!/bin/sh\n"), file("proj/" + pi_package + "/dist/cli.js"),
        file("proj/" + pi_package + "/package.json", pi_manifest_text), executable("bin/node")},
       {{"PATH", "%/proj/node_modules/.bin:%/bin"}}, found("%/proj/node_modules/.bin/../" + pi_package.substr(13) +
                                                          "/dist/cli.js")},
      {"a launcher linked to a package elsewhere", Provider::Pi,
       {link("tools/pi", "%/opt/" + pi_package + "/dist/cli.js"), file("opt/" + pi_package + "/dist/cli.js"),
        file("opt/" + pi_package + "/package.json", pi_manifest_text), executable("bin/node")},
       {{"PATH", "%/tools:%/bin"}}, found("%/opt/" + pi_package + "/dist/cli.js")},
      {"a launcher linked to another package's script", Provider::Pi,
       {link("tools/pi", "%/opt/other/cli.js"), file("opt/other/cli.js"),
        file("opt/other/package.json", R"({"name":"other","bin":"cli.js"})"), executable("bin/node")},
       {{"PATH", "%/tools:%/bin"}}, refused(pi_missing)},
      {"pi missing", Provider::Pi, {executable("bin/node")}, {}, refused(pi_missing)},
      {"a script override in capitals", Provider::Pi, {file("mine/CLI.JS"), executable("bin/node")},
       {{"TAVROLITH_PI", "%/mine/CLI.JS"}}, found("%/mine/CLI.JS")},
      {"a script override without node", Provider::Pi, {file("mine/cli.js")}, {{"TAVROLITH_PI", "%/mine/cli.js"}},
       refused(pi_override_wrong)},
      {"a .mjs override needs the execute bit", Provider::Pi, {file("mine/cli.mjs"), executable("bin/node")},
       {{"TAVROLITH_PI", "%/mine/cli.mjs"}}, refused(pi_override_wrong)},
      {"an executable .mjs override", Provider::Pi, {executable("mine/cli.mjs")}, {{"TAVROLITH_PI", "%/mine/cli.mjs"}},
       found("%/mine/cli.mjs")},
      {"a file named only .js is no script", Provider::Pi, {file("mine/.js"), executable("bin/node")},
       {{"TAVROLITH_PI", "%/mine/.js"}}, refused(pi_override_wrong)},
      {"a native pi override", Provider::Pi, {executable("mine/pi")}, {{"TAVROLITH_PI", "%/mine/pi"}},
       found("%/mine/pi")},
      {"a wrong pi override is not skipped", Provider::Pi, pi_release_tree("0.9.1"),
       {{"TAVROLITH_PI", "%/nowhere"}}, refused(pi_override_wrong)},
  };
}

TEST(ResolveTest, FindsProgramsAndExplainsFailures) {
  // The returned vector lives until the loop ends, so the reference stays valid. An ASSERT that
  // fails inside the loop leaves the whole test, and the cases after it do not run; a failing
  // EXPECT lets them go on.
  for (const auto& c : resolve_cases()) {
    // The rows share the same assertion lines, so the reason attached here is what tells which row
    // failed.
    SCOPED_TRACE(c.why);
    // A new folder for each case keeps the files of one row from satisfying the search of the
    // next, since many rows use the same names, such as bin/codex.
    test::TempFolder root;
    build(c.entries, root.path());
    test::ScopedEnvironment environment;
    isolate(environment, root.path(), c.variables);

    // Takes only the provider. Everything else comes from the disk and the process environment, so
    // both must be set up before this call.
    auto result = resolve(c.provider);
    if (c.expected.message.empty()) {
      ASSERT_TRUE(result.has_value()) << result.error().message;
      // Compares the text of the path, not the file it leads to, so spelling counts:
      // "%/npm/bin/../lib/..." must come back with its "..", an override exactly as given, and a
      // link on PATH as the link rather than its target.
      EXPECT_EQ(result->native(), expand(c.expected.path, root.path()));
    } else {
      // On an unexpected success the path that was found is printed, which shows which candidate
      // was wrongly accepted.
      ASSERT_FALSE(result.has_value()) << result->native();
      EXPECT_EQ(result.error().message, c.expected.message);
    }
  }
}

// No files are created, so the answer has to follow from the spelling of the program's path alone.
// Whether index.js really exists is checked elsewhere, in the override rows of the table above.
TEST(ResolveTest, CursorScript) {
  struct Case {
    const char* program;
    std::optional<std::string> script;
    const char* why;
  };
  // The rule drops the last extension, compares the rest with "node" in any case, and puts
  // index.js in the same folder. "NODE.EXE" leaves "NODE" and matches; "Node.tar.gz" leaves
  // "Node.tar" and does not. In ".node" the leading dot starts the name, so there is no extension
  // to drop and the name is not "node".
  const Case cases[] = {
      {"/opt/cursor/node", "/opt/cursor/index.js", "a node beside its script"},
      {"/opt/cursor/NODE.EXE", "/opt/cursor/index.js", "any case, last extension dropped"},
      {"node", "index.js", "a bare name"},
      {"/opt/cursor/Node.tar.gz", std::nullopt, "only the last extension is dropped"},
      {"/opt/cursor/cursor-agent", std::nullopt, "not a node"},
      {"/opt/cursor/.node", std::nullopt, "a dot name has no extension"},
      {"/opt/cursor/nodejs", std::nullopt, "another name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto script = cursor_script(c.program);
    // Requires both sides to agree on having a value, so the check of one below is enough to read
    // both.
    ASSERT_EQ(script.has_value(), c.script.has_value());
    if (script) {
      EXPECT_EQ(script->native(), *c.script);
    }
  }
}

TEST(ResolveTest, PiHome) {
  struct Case {
    // Handed to isolate(), so an empty list means its defaults: HOME inside the temp folder and
    // PI_CODING_AGENT_DIR unset.
    std::vector<Variable> variables;
    std::optional<std::string> home;
    const char* why;
  };
  const Case cases[] = {
      {{{"PI_CODING_AGENT_DIR", "%/pi"}}, "%/pi", "the variable wins"},
      {{{"PI_CODING_AGENT_DIR", ""}}, "%/home/.pi/agent", "an empty variable counts as absent"},
      {{}, "%/home/.pi/agent", "under HOME"},
      {{{"HOME", std::nullopt}}, std::nullopt, "neither"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    test::TempFolder root;
    test::ScopedEnvironment environment;
    isolate(environment, root.path(), c.variables);
    // Nothing was built in the temp folder, so the answer is expected even though neither folder
    // exists. With HOME removed and no variable there is nothing to derive a path from, and the
    // result is empty.
    auto home = pi_home();
    ASSERT_EQ(home.has_value(), c.home.has_value());
    if (home) {
      EXPECT_EQ(home->native(), expand(*c.home, root.path()));
    }
  }
}

TEST(ResolveTest, PiNode) {
  struct Case {
    std::vector<Entry> entries;
    // Only a path: none of the rows creates the script, so the lookup has to work from the folders
    // named in it.
    const char* script;
    std::optional<std::string> node;
    const char* why;
  };
  // The first place to look is beside the nearest node_modules above the script, then PATH. For
  // outer/node_modules/a/node_modules/b/cli.js the nearest one lies in outer/node_modules/a, so
  // the node there wins over outer/node. A node that cannot be executed is passed over in the
  // first place and gives no result in the last.
  const Case cases[] = {
      {{executable("release/node"), executable("bin/node")}, "%/release/node_modules/pkg/dist/cli.js",
       "%/release/node", "the node beside node_modules first"},
      {{file("release/node"), executable("bin/node")}, "%/release/node_modules/pkg/dist/cli.js", "%/bin/node",
       "a node without an execute bit is passed over"},
      {{executable("outer/node"), executable("outer/node_modules/a/node")},
       "%/outer/node_modules/a/node_modules/b/cli.js", "%/outer/node_modules/a/node",
       "the nearest node_modules counts"},
      {{executable("bin/node")}, "%/loose/cli.js", "%/bin/node", "a script outside node_modules"},
      {{file("bin/node")}, "%/loose/cli.js", std::nullopt, "no usable node"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    test::TempFolder root;
    build(c.entries, root.path());
    test::ScopedEnvironment environment;
    // With no variables of its own the case keeps the default PATH, which is the temp folder's
    // bin; that is why "bin/node" is the fallback in these rows.
    isolate(environment, root.path(), {});
    auto node = pi_node(expand(c.script, root.path()));
    ASSERT_EQ(node.has_value(), c.node.has_value());
    if (node) {
      EXPECT_EQ(node->native(), expand(*c.node, root.path()));
    }
  }
}

TEST(ResolveTest, PiManifest) {
  struct Case {
    // Without a text no package.json is written at all, which differs from a file with unusable
    // content, though both must give no manifest.
    std::optional<std::string> text;
    bool found;
    const char* why;
  };
  // Only an object whose "name" is exactly the package's counts. The sixth text lacks its closing
  // brace, so it tests that broken JSON gives an empty result instead of an exception.
  const Case cases[] = {
      {R"({"name":"@earendil-works/pi-coding-agent"})", true, "Pi's package"},
      {R"({"name":"@earendil-works/pi-coding-agent-extra"})", false, "another name"},
      {R"({"version":"1"})", false, "no name"},
      {R"({"name":1})", false, "a name that is not a text"},
      {R"(["@earendil-works/pi-coding-agent"])", false, "not an object"},
      {R"({"name":"@earendil-works/pi-coding-agent")", false, "not JSON"},
      {std::nullopt, false, "no file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    test::TempFolder root;
    if (c.text)
      build({file("package.json", *c.text)}, root.path());
    // Takes the package's folder, not the path of package.json, which is why the file is built
    // directly in the root.
    auto manifest = pi_manifest(root.path());
    ASSERT_EQ(manifest.has_value(), c.found);
    if (manifest) {
      EXPECT_EQ((*manifest)["name"], "@earendil-works/pi-coding-agent");
    }
  }
}

TEST(ResolveTest, PiVersion) {
  // Longer than the limit of 80, so that the cut shows.
  const std::string long_version(100, 'x');
  std::string accented;
  // Makes 100 characters in 200 bytes. The first 80 characters take 160 bytes, hence the substr(0,
  // 160) expected below; a cut at 80 bytes would keep only 40 characters and fail.
  for (int i = 0; i < 100; ++i)
    accented += "\xC3\xA9";  // é, two bytes each
  struct Case {
    std::vector<Entry> entries;
    const char* script;
    std::optional<std::string> version;
    const char* why;
  };
  // Left open on purpose: each row closes the object itself. Adding ,"version":"0.9.1"} gives a
  // full manifest, and adding } alone gives one with the right name and no version.
  const std::string named = R"({"name":"@earendil-works/pi-coding-agent")";
  // The walk goes upward from the script until a manifest has both the right name and a version.
  // From pkg/a/cli.js it meets pkg/a/package.json first, which lacks one of the two, and must go
  // on to pkg/package.json for 0.9.1. In the first row the folders a/b/c do not exist on disk, so
  // the walk has to follow the path's text.
  const Case cases[] = {
      {{file("pkg/package.json", named + R"(,"version":"0.9.1"})")}, "%/pkg/a/b/c/cli.js", "0.9.1",
       "three folders below the package"},
      {{file("pkg/package.json", named + R"(,"version":"0.9.1"})")}, "%/pkg/cli.js", "0.9.1",
       "in the package folder itself"},
      {{file("pkg/package.json", named + R"(,"version":"0.9.1"})"), file("pkg/a/package.json", named + "}")},
       "%/pkg/a/cli.js", "0.9.1", "a manifest without a version does not stop the walk"},
      {{file("pkg/package.json", named + R"(,"version":"0.9.1"})"),
        file("pkg/a/package.json", R"({"name":"other","version":"2"})")},
       "%/pkg/a/cli.js", "0.9.1", "another package's manifest is ignored"},
      {{file("pkg/package.json", named + R"(,"version":7})")}, "%/pkg/cli.js", std::nullopt,
       "a version that is not a text"},
      {{file("pkg/package.json", named + R"(,"version":")" + long_version + "\"}")}, "%/pkg/cli.js",
       std::string(80, 'x'), "cut to 80 characters"},
      {{file("pkg/package.json", named + R"(,"version":")" + accented + "\"}")}, "%/pkg/cli.js",
       accented.substr(0, 160), "characters, not bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    test::TempFolder root;
    build(c.entries, root.path());
    auto version = pi_version(expand(c.script, root.path()));
    ASSERT_EQ(version.has_value(), c.version.has_value());
    if (version) {
      EXPECT_EQ(*version, *c.version);
    }
  }
}

TEST(ResolveTest, PathEntries) {
  struct Case {
    // Tells an unset PATH from an empty one: the first gives no entries, the second gives one
    // empty entry.
    std::optional<std::string> path;
    std::vector<std::string> entries;
    const char* why;
  };
  // Every colon separates two entries, so a text with n colons gives n + 1 of them: ":/a:" has two
  // and yields "", "/a" and "". Dropping the empty ones would lose the working folder from the
  // search.
  const Case cases[] = {
      {"/a:/b", {"/a", "/b"}, "in order"},
      {"/a::/b", {"/a", "", "/b"}, "an empty entry stands for the working folder"},
      {":/a:", {"", "/a", ""}, "empty at both ends"},
      {"", {""}, "an empty PATH is one empty entry"},
      {std::nullopt, {}, "no PATH, no entries"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // isolate() is not needed here, since only PATH is read and its entries are split, not looked
    // up on disk.
    test::ScopedEnvironment environment;
    if (c.path)
      environment.set("PATH", *c.path);
    else
      environment.unset("PATH");
    // Collected as plain texts so that one comparison checks number, order and exact spelling, and
    // a failure prints both lists.
    std::vector<std::string> entries;
    for (const auto& entry : path_entries())
      entries.push_back(entry.native());
    EXPECT_EQ(entries, c.entries);
  }
}

}  // namespace
}  // namespace engine::process

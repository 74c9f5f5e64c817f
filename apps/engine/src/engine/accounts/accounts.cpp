// Sharing a default agent home into extra account folders, and pointing an
// agent's command at one.
#include "engine/accounts/accounts.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "engine/accounts/private_files.h"
#include "engine/data_dir.h"
#include "base/system.h"
#include "base/json/value.h"
#include "base/json/writer.h"
#include "engine/base_names.h"
#include "engine/process/file_checks.h"

namespace engine::accounts {

namespace fs = std::filesystem;
using protocol::Provider;

namespace {

// What an account folder of one agent shares with the default home.
struct Sharing {
  std::span<const char* const> linked_folders;
  std::span<const char* const> copied_files;
};

}  // namespace

// History and customisations live in these folders; the login files beside
// them are deliberately absent.
constexpr const char* k_claude_folders[] = {
    "projects", "file-history",    "todos",      "plans",       "session-env", "shell-snapshots", "paste-cache",
    "tasks",    "transcripts",     "skills",     "agents",      "commands",    "plugins",         "rules",
};
constexpr const char* k_claude_files[] = {"settings.json"};
constexpr const char* k_codex_folders[] = {"sessions", "archived_sessions", "skills"};
constexpr const char* k_codex_files[] = {"config.toml", "AGENTS.md"};

static std::optional<Sharing> sharing_for(Provider provider) {
  switch (provider) {
    case Provider::Claude: return Sharing{k_claude_folders, k_claude_files};
    case Provider::Codex: return Sharing{k_codex_folders, k_codex_files};
    case Provider::Cursor:
    case Provider::Grok:
    case Provider::Antigravity:
    case Provider::Pi:
    case Provider::Omp:
    case Provider::Opencode:
    case Provider::Muse: return std::nullopt;
  }
  __builtin_unreachable();
}

std::optional<fs::path> default_home(Provider provider) {
  const char* variable = nullptr;
  const char* folder = nullptr;
  switch (provider) {
    case Provider::Codex:
      variable = "CODEX_HOME";
      folder = ".codex";
      break;
    case Provider::Claude:
      variable = "CLAUDE_CONFIG_DIR";
      folder = ".claude";
      break;
    case Provider::Cursor:
    case Provider::Grok:
    case Provider::Antigravity:
    case Provider::Pi:
    case Provider::Omp:
    case Provider::Opencode:
    case Provider::Muse: return std::nullopt;
  }
  if (auto value = process::environment_text(variable))
    return fs::path(*value);
  if (auto home = process::environment_text("HOME"))
    return fs::path(*home) / folder;
  return std::nullopt;
}

// Through system::status, so that a folder whose text holds a NUL is missing.
static bool directory(const fs::path& path) {
  auto found = system::status(path);
  return found && fs::is_directory(*found);
}

static bool exists_unfollowed(const fs::path& path, fs::file_status& status) {
  auto found = system::symlink_status(path);
  if (!found)
    return false;
  status = *found;
  return status.type() != fs::file_type::not_found;
}

static bool later(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

static Result<void> link_folders(std::span<const char* const> names, const fs::path& home, const fs::path& folder) {
  for (const char* name : names) {
    fs::path source = home / name;
    fs::path target = folder / name;
    fs::file_status status;
    if (exists_unfollowed(target, status)) {
      // A link is the user's (or ours from an earlier launch), whatever it
      // points at; a file or a folder with content holds the account's own
      // data. Only an empty folder gives way.
      if (status.type() == fs::file_type::symlink)
        continue;
      if (!remove_empty_directory(target))
        continue;
    }
    TRY(create_private_directories(source));
    std::error_code error;
    fs::create_directory_symlink(source, target, error);
    if (error)
      return failure(fmt::format("Could not share {} with the account's folder: {}", name, error.message()));
  }
  return {};
}

static void copy_newer_files(std::span<const char* const> names, const fs::path& home, const fs::path& folder) {
  for (const char* name : names) {
    fs::path source = home / name;
    fs::path target = folder / name;
    auto source_time = system::modification_time(source);
    if (!source_time)
      continue;
    auto target_time = system::modification_time(target);
    if (target_time && !later(*source_time, *target_time))
      continue;
    // Settings may carry keys (an "env" block, a helper command), so a copy
    // is owner-only; an existing target keeps its own, possibly stricter, mode.
    auto content = process::read_file_text(source);
    if (!content)
      continue;
    (void)write_private(target, *content);
  }
}

static void import_instructions(const fs::path& home, const fs::path& folder) {
  fs::path source = home / "CLAUDE.md";
  if (!process::regular_file(source))
    return;
  std::string line = "@" + source.native();
  std::replace(line.begin(), line.end(), '\\', '/');
  line += '\n';
  // The account's own CLAUDE.md, if any, is never overwritten.
  (void)create_private(folder / "CLAUDE.md", line);
}

Result<void> prepare(Provider provider, const fs::path& folder) {
  if (!directory(folder))
    return failure(k_missing_account_folder);
  if (!process::regular_file(folder / k_account_marker))
    return {};
  auto home = default_home(provider);
  if (!home || *home == folder || protocol::same_path(*home, folder))
    return {};
  auto sharing = sharing_for(provider);
  if (!sharing)
    return {};

  TRY(link_folders(sharing->linked_folders, *home, folder));
  copy_newer_files(sharing->copied_files, *home, folder);
  if (provider == Provider::Claude) {
    import_instructions(*home, folder);
    share_mcp_servers(*home, folder);
  }
  return {};
}

// ---- Creating and removing account folders ----------------------------------

constexpr std::string_view k_not_ours = "Tavrolith only deletes account folders it made itself.";
constexpr std::size_t k_max_name_bytes = 64;

static bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > k_max_name_bytes)
    return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

Result<fs::path> create(Provider provider, std::string_view name) {
  auto home = default_home(provider);
  auto sharing = sharing_for(provider);
  if (!home || !sharing)
    return failure("This provider has one account only.");
  if (!valid_name(name))
    return failure("The account's folder name is not valid.");
  std::error_code error;
  fs::path folder = fs::absolute(data_dir() / "accounts" / std::string(json::Codec<Provider>::text(provider)) / std::string(name), error);
  if (error)
    return failure(error.message());
  if (auto made = create_private_directories(folder); !made)
    return failure("Could not make the account's folder: " + made.error().message);
  if (*home != folder && !protocol::same_path(*home, folder)) {
    TRY(link_folders(sharing->linked_folders, *home, folder));
    copy_newer_files(sharing->copied_files, *home, folder);
    if (provider == Provider::Claude) {
      import_instructions(*home, folder);
      share_mcp_servers(*home, folder);
    }
  }
  TRY(write_private(folder / k_account_marker, ""));
  return folder;
}

// Whether `path` lies strictly below `root`, component by component.
static bool strictly_below(const fs::path& path, const fs::path& root) {
  auto [left, right] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return left == root.end() && right != path.end();
}

Result<void> remove(const fs::path& folder) {
  auto found = system::symlink_status(folder);
  if (found && found->type() == fs::file_type::not_found)
    return {};
  // Resolved, so that neither a link nor ".." can point the deletion outside.
  std::error_code error;
  fs::path root = fs::canonical(data_dir() / "accounts", error);
  if (error)
    return failure(std::string(k_not_ours));
  fs::path resolved = fs::canonical(folder, error);
  if (error || !strictly_below(resolved, root))
    return failure(std::string(k_not_ours));
  auto marker = system::symlink_status(resolved / k_account_marker);
  if (!marker || marker->type() != fs::file_type::regular)
    return failure(std::string(k_not_ours));

  fs::directory_iterator entries(resolved, error);
  if (error)
    return failure(error.message());
  for (const fs::directory_entry& entry : entries) {
    const fs::path& path = entry.path();
    if (path.filename() == k_account_marker)
      continue;
    auto kind = system::symlink_status(path);
    if (!kind)
      continue;
    // A link goes alone: the default home's folders behind it stay.
    if (kind->type() == fs::file_type::directory)
      fs::remove_all(path, error);
    else
      fs::remove(path, error);
    if (error)
      return failure(fmt::format("Could not delete {}: {}", path.string(), error.message()));
  }
  fs::remove_all(resolved, error);
  if (error)
    return failure("Could not delete the account's folder: " + error.message());
  return {};
}

// ---- MCP servers -------------------------------------------------------------

// The folder that holds `path`, ignoring trailing separators; nothing for a
// root or a single relative name.
static std::optional<fs::path> parent_folder(fs::path path) {
  while (!path.empty() && path.filename().empty() && path != path.root_path())
    path = path.parent_path();
  if (path.empty() || path == path.root_path() || !path.has_parent_path())
    return std::nullopt;
  return path.parent_path();
}

static std::optional<fs::path> mcp_source(const fs::path& home) {
  fs::path inside = home / ".claude.json";
  // With CLAUDE_CONFIG_DIR set, Claude Code keeps the file in that folder;
  // without it, in the user's home folder, beside the default ".claude".
  if (process::regular_file(inside) || std::getenv("CLAUDE_CONFIG_DIR") != nullptr)
    return inside;
  auto parent = parent_folder(home);
  if (!parent)
    return std::nullopt;
  return *parent / ".claude.json";
}

static std::optional<json::Value> read_json(const fs::path& path) {
  auto text = process::read_file_text(path);
  if (!text)
    return std::nullopt;
  auto value = json::parse(*text);
  if (!value)
    return std::nullopt;
  return std::move(*value);
}

// "mcpServers" of a ".claude.json"; null, missing and unreadable are none.
static std::optional<json::Value> servers(const fs::path& path) {
  auto document = read_json(path);
  if (!document || !document->is_object())
    return std::nullopt;
  auto found = document->find("mcpServers");
  if (found == document->end() || found->is_null())
    return std::nullopt;
  return std::move(*found);
}

// Equal as JSON values: the order of an object's members does not count.
static bool same_json(const json::Value& a, const json::Value& b) {
  if (a.is_object() && b.is_object()) {
    if (a.size() != b.size())
      return false;
    for (const auto& [key, value] : a.items()) {
      auto other = b.find(key);
      if (other == b.end() || !same_json(value, *other))
        return false;
    }
    return true;
  }
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size())
      return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_json(a[i], b[i]))
        return false;
    }
    return true;
  }
  return a == b;
}

// Records that the source, at `time`, has been considered for `folder`;
// true when that had happened already. Lives as long as the process.
static bool seen_before(const fs::path& folder, const timespec& time) {
  static std::mutex mutex;
  static std::map<fs::path, std::pair<std::time_t, long>> seen;
  std::pair<std::time_t, long> stamp{time.tv_sec, time.tv_nsec};
  std::scoped_lock lock(mutex);
  auto [entry, inserted] = seen.try_emplace(folder, stamp);
  if (inserted)
    return false;
  return std::exchange(entry->second, stamp) == stamp;
}

void share_mcp_servers(const fs::path& home, const fs::path& folder) {
  auto source = mcp_source(home);
  if (!source)
    return;
  // Stored before anything is written: a share that fails is not tried
  // again until the source changes.
  if (auto time = system::modification_time(*source); time && seen_before(folder, *time))
    return;
  auto wanted = servers(*source);
  if (!wanted)
    return;
  fs::path target = folder / ".claude.json";
  if (auto present = servers(target); present && same_json(*present, *wanted))
    return;

  auto document = read_json(target);
  if (!document || !document->is_object())
    document = json::Value::object();
  (*document)["mcpServers"] = std::move(*wanted);
  // The file also holds the account's identity, so it stays owner-only.
  (void)replace_private(target, folder / ".claude.json.tavrolith", json::dump(*document, json::Style::Pretty));
}

// ---- Commands ----------------------------------------------------------------

static std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

void apply(Provider provider, const std::optional<fs::path>& folder, process::Command& command) {
  if (!folder)
    return;
  switch (provider) {
    case Provider::Claude: {
      command.set_env("CLAUDE_CONFIG_DIR", folder->native());
      for (const char* name :
           {"ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "CLAUDE_CODE_OAUTH_TOKEN", "AWS_BEARER_TOKEN_BEDROCK"})
        command.remove_env(name);
      command.set_env("CLAUDE_SECURESTORAGE_CONFIG_DIR", folder->native());
      // Headers that authenticate would sign the account in as someone else.
      // The bytes are searched whether or not they are UTF-8: a header is no
      // less a credential for holding a stray byte.
      if (const char* headers = std::getenv("ANTHROPIC_CUSTOM_HEADERS")) {
        std::string lower = lower_ascii(headers);
        if (lower.find("authorization") != std::string::npos || lower.find("x-api-key") != std::string::npos)
          command.remove_env("ANTHROPIC_CUSTOM_HEADERS");
      }
      return;
    }
    case Provider::Codex:
      command.set_env("CODEX_HOME", folder->native());
      for (const char* name : {"OPENAI_API_KEY", "CODEX_API_KEY", "CODEX_ACCESS_TOKEN"})
        command.remove_env(name);
      command.arg("-c").arg("cli_auth_credentials_store=file");
      return;
    case Provider::Cursor:
    case Provider::Grok:
    case Provider::Antigravity:
    case Provider::Pi:
    case Provider::Omp:
    case Provider::Opencode:
    case Provider::Muse: return;
  }
  __builtin_unreachable();
}

}  // namespace engine::accounts

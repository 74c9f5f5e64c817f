#include <charconv>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include <algorithm>
#include "engine/accounts/accounts.h"
#include "engine/plan_limits/readers.h"
#include "engine/process/probe_folder.h"
#include "engine/process/resolve.h"
#include "engine/runtime/time.h"
#include "engine/setup/output.h"

namespace engine::plan_limits {

namespace {

struct Window {
  const char* key;
  const char* label;
};

constexpr Window k_windows[] = {{"five_hour", "5-hour"},
                                {"seven_day", "Weekly"},
                                {"seven_day_opus", "Weekly · Opus"},
                                {"seven_day_sonnet", "Weekly · Sonnet"},
                                {"seven_day_oauth_apps", "Weekly · Apps"}};

void add(Limits& out, std::optional<usage::Limit> item) {
  if (item)
    out.push_back(std::move(*item));
}

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::optional<Limits> claude_limits(const json::Value& j, std::uint64_t now) {
  if (!j.is_object())
    return std::nullopt;
  Limits out;
  for (const Window& window : k_windows) {
    const json::Value& w = member(j, window.key);
    if (std::optional<double> used = numeric(member(w, "utilization"))) {
      std::uint64_t minutes = std::string_view(window.key) == "five_hour" ? 300 : 10080;
      add(out, limit(window.key, window.label, *used, minutes, time_field(member(w, "resets_at")), now));
    }
  }
  const json::Value& entries = member(j, "limits");
  if (out.empty() && entries.is_array()) {
    for (const json::Value& e : entries) {
      if (member(e, "is_active") == json::Value(false))
        continue;
      std::optional<double> used = numeric(member(e, "percent"));
      if (!used)
        continue;
      const json::Value& display = member(member(member(e, "scope"), "model"), "display_name");
      std::optional<std::string> name =
          display.is_string() ? std::optional(display.get<std::string>()) : std::nullopt;
      const json::Value& kind = member(e, "kind");
      std::string id, label;
      std::uint64_t minutes = 10080;
      if (kind == "five_hour") {
        id = "five_hour", label = "5-hour", minutes = 300;
      } else if (kind == "weekly_all") {
        id = "seven_day", label = "Weekly";
      } else if (kind == "weekly_scoped" && name) {
        id = "seven_day_" + ascii_lower(*name);
        label = "Weekly · " + *name;
      } else {
        continue;
      }
      add(out, limit(id, label, *used, minutes, time_field(member(e, "resets_at")), now));
    }
  }
  const json::Value& extra = member(j, "extra_usage");
  if (member(extra, "is_enabled") == json::Value(true)) {
    if (std::optional<double> used = numeric(member(extra, "utilization")))
      add(out, limit("extra_usage", "Extra usage", *used, std::nullopt, std::nullopt, now));
  }
  return out;
}

static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::optional<std::string> version_word(std::string_view output) {
  std::string_view text = output;
  while (!text.empty() && is_space(text.front()))
    text.remove_prefix(1);
  std::size_t end = 0;
  while (end < text.size() && !is_space(text[end]))
    ++end;
  std::string_view word = text.substr(0, end);
  std::size_t parts = 0;
  for (std::string_view rest = word;;) {
    std::size_t dot = rest.find('.');
    std::string_view part = rest.substr(0, dot);
    if (!part.empty() && part.front() == '+')
      part.remove_prefix(1);
    std::uint32_t number = 0;
    auto [stop, error] = std::from_chars(part.data(), part.data() + part.size(), number);
    if (part.empty() || error != std::errc() || stop != part.data() + part.size())
      return std::nullopt;
    ++parts;
    if (dot == std::string_view::npos)
      break;
    rest.remove_prefix(dot + 1);
  }
  if (parts < 3)
    return std::nullopt;
  return std::string(word);
}

namespace {

struct VersionCell {
  std::mutex lock;
  bool running = false;
  std::optional<std::optional<std::string>> value;
};

VersionCell& version_cell() {
  static VersionCell cell;
  return cell;
}

boost::asio::awaitable<std::optional<std::string>> probe_version(const Settings& settings) {
  Result<std::filesystem::path> program = process::resolve(protocol::Provider::Claude);
  if (!program)
    co_return std::nullopt;
  // Asked in an empty folder of the engine's own, where no ".claude" left by
  // anyone else is taken for a project's; where none can be made the
  // version is unknown, as when the program does not answer.
  Result<process::ProbeFolder> own = process::ProbeFolder::make();
  if (!own)
    co_return std::nullopt;
  process::Command command{*program, {"--version"}, own->path(), {}};
  command.set_env("DISABLE_AUTOUPDATER", "1");
  Result<setup::Output> ran =
      co_await setup::output(std::move(command), static_cast<std::uint64_t>(settings.version_limit.count()),
                             setup::Settle::No);
  if (!ran || !ran->success())
    co_return std::nullopt;
  co_return version_word(ran->standard_output);
}

}  // namespace

boost::asio::awaitable<std::string> claude_version(const Settings& settings) {
  VersionCell& cell = version_cell();
  for (;;) {
    {
      std::lock_guard guard(cell.lock);
      if (cell.value)
        co_return cell.value->value_or(std::string(k_claude_fallback_version));
      if (!cell.running) {
        cell.running = true;
        break;
      }
    }
    // Another reading is asking; wait for its answer without holding a thread.
    co_await runtime::sleep(std::chrono::milliseconds(50));
  }
  // Should this reading be dropped while it asks, a later one asks again.
  struct Release {
    VersionCell& cell;
    ~Release() {
      std::lock_guard guard(cell.lock);
      cell.running = false;
    }
  } release{cell};
  std::optional<std::string> probed = co_await probe_version(settings);
  std::lock_guard guard(cell.lock);
  cell.value = probed;
  co_return probed.value_or(std::string(k_claude_fallback_version));
}

boost::asio::awaitable<Reading> claude(const Settings& settings, std::optional<std::filesystem::path> folder) {
  if (!folder)
    folder = accounts::default_home(protocol::Provider::Claude);
  if (!folder)
    co_return refusal("Claude's config folder could not be found.", k_wait_user);
  std::optional<json::Value> credentials = co_await read_json(*folder / ".credentials.json");
  const json::Value& oauth = credentials ? member(*credentials, "claudeAiOauth") : member(json::Value(), "");
  std::optional<std::string> token = nonempty_text(member(oauth, "accessToken"));
  if (!token)
    co_return refusal("No Claude subscription sign-in is saved here, so its limits come with each Claude message.",
                      k_wait_user);
  const json::Value& scopes = member(oauth, "scopes");
  if (scopes.is_array() && std::none_of(scopes.begin(), scopes.end(),
                                        [](const json::Value& s) { return s == json::Value("user:profile"); }))
    co_return refusal("This Claude sign-in cannot read plan usage. Sign in again with claude auth login.",
                      k_wait_user);
  const json::Value& expires = member(oauth, "expiresAt");
  if (expires.is_number_unsigned() && expires.get<std::uint64_t>() <= now() * 1000 + 10000)
    co_return refusal("Claude's sign-in is due for renewal. Its limits update with your next Claude message.",
                      k_wait_shape);
  std::string version = co_await claude_version(settings);
  Request request{"GET",
                  settings.claude_api + "/api/oauth/usage",
                  {{"authorization", "Bearer " + *token},
                   {"anthropic-beta", "oauth-2025-04-20"},
                   {"user-agent", fmt::format("claude-cli/{} (external, cli)", version)}},
                  {},
                  std::nullopt};
  Fetched reply = co_await fetch(settings, std::move(request));
  if (!reply)
    co_return std::unexpected(reply.error());
  if (!reply->success())
    co_return std::unexpected(refused("Claude", *reply));
  std::optional<Limits> limits = claude_limits(reply->json(), now());
  if (!limits)
    co_return std::unexpected(unknown_shape("Claude"));
  co_return std::move(*limits);
}

}  // namespace engine::plan_limits

#include "engine/plan_limits/readers.h"

namespace engine::plan_limits {

Limits opencode_limits(const json::Value& u, std::uint64_t now) {
  struct Row {
    const char* id;
    const char* label;
    const char* key;
    std::optional<std::uint64_t> window;
  };
  static const Row k_rows[] = {{"go_rolling", "Go · 5-hour", "rolling", 300},
                               {"go_weekly", "Go · Weekly", "weekly", 10080},
                               {"go_monthly", "Go · Monthly", "monthly", std::nullopt}};
  Limits out;
  for (const Row& row : k_rows) {
    const json::Value& w = member(u, row.key);
    if (std::optional<double> used = numeric(member(w, "percent"))) {
      if (auto item = limit(row.id, row.label, *used, row.window, time_field(member(w, "resetsAt")), now))
        out.push_back(std::move(*item));
    }
  }
  return out;
}

boost::asio::awaitable<Reading> opencode_go(const Settings& settings) {
  std::optional<std::filesystem::path> data;
  if (std::optional<std::string> xdg = env("XDG_DATA_HOME"))
    data = std::filesystem::path(*xdg);
  else if (std::optional<std::filesystem::path> user = home())
    data = *user / ".local" / "share";
  std::optional<json::Value> file;
  if (data) {
    std::optional<json::Value> read = co_await read_json(*data / "opencode" / "auth.json");
    file = std::move(read);
  }
  auto saved = [&](const char* name) -> std::optional<std::string> {
    if (!file)
      return std::nullopt;
    const json::Value& entry = member(*file, name);
    if (member(entry, "type") != json::Value("api"))
      return std::nullopt;
    return nonempty_text(member(entry, "key"));
  };
  std::vector<std::string> keys;
  for (std::optional<std::string> candidate : {saved("opencode-go"), env("OPENCODE_API_KEY"), saved("opencode")}) {
    if (candidate && (keys.empty() || keys.back() != *candidate))
      keys.push_back(std::move(*candidate));
  }
  if (keys.empty())
    co_return refusal(
        "OpenCode has no OpenCode Go key saved. Connect OpenCode Go in OpenCode to see its usage here.",
        k_wait_user);
  for (const std::string& key : keys) {
    Request request{"GET", settings.opencode_api + "/zen/go/v1/usage", {{"authorization", "Bearer " + key}}, {},
                    std::nullopt};
    Fetched reply = co_await fetch(settings, std::move(request));
    if (!reply)
      co_return std::unexpected(reply.error());
    if (reply->success()) {
      json::Value body = reply->json();
      if (!body.is_object() || !body.contains("usage"))
        co_return std::unexpected(unknown_shape("OpenCode Go"));
      co_return opencode_limits(body["usage"], now());
    }
    if (reply->status == 401 || reply->status == 403)
      continue;
    co_return std::unexpected(refused("OpenCode Go", *reply));
  }
  co_return refusal(
      "No saved OpenCode key has an OpenCode Go subscription, so there is no plan usage to show.", k_wait_user);
}

}  // namespace engine::plan_limits

#include "base/json/writer.h"
#include "base/text.h"
#include "engine/plan_limits/readers.h"

namespace engine::plan_limits {

namespace {

constexpr const char* k_other_sign_in[] = {
    "XAI_API_KEY",          "GROK_OIDC_ISSUER",           "GROK_OIDC_CLIENT_ID",
    "GROK_OAUTH2_ISSUER",   "GROK_OAUTH2_CLIENT_ID",      "GROK_OAUTH2_PRINCIPAL_TYPE",
    "GROK_OAUTH2_PRINCIPAL_ID", "GROK_AUTH_PROVIDER_COMMAND", "GROK_LOCAL_AUTH",
    "GROK_CLI_CHAT_PROXY_BASE_URL", "GROK_MODELS_BASE_URL",   "GROK_CONFIG",
    "GROK_CONFIG_PATH"};

constexpr const char* k_other_kind =
    "Grok is signed in with an API key or another sign-in, which has no subscription usage to show.";

// The config names its own sign-in or endpoints; `text` is the whole file.
bool custom_config(std::string_view text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = unicode::trim(rest.substr(0, end));
    if (line == "[auth]" || line == "[grok_com_config]" || line == "[endpoints]")
      return true;
    if (end == std::string_view::npos)
      break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

std::optional<Limits> grok_limits(const json::Value& j, std::uint64_t now) {
  if (!j.is_object() || !j.contains("config"))
    return std::nullopt;
  const json::Value& c = j["config"];
  const json::Value& p = member(c, "currentPeriod");
  std::string_view type;
  if (member(p, "type").is_string())
    type = member(p, "type").get_ref<const std::string&>();
  while (type.starts_with("USAGE_PERIOD_TYPE_"))
    type.remove_prefix(std::string_view("USAGE_PERIOD_TYPE_").size());
  std::string label = type == "MONTHLY" ? "Monthly" : type == "WEEKLY" ? "Weekly" : "Subscription";
  std::optional<std::uint64_t> start = time_field(member(p, "start"));
  std::optional<std::uint64_t> end = time_field(member(p, "end"));
  std::optional<std::uint64_t> window;
  if (start && end && *end >= *start && (*end - *start) / 60 != 0)
    window = (*end - *start) / 60;
  std::optional<double> used = numeric(member(c, "creditUsagePercent"));
  if (!used) {
    if ((label == "Monthly" || label == "Weekly") && window)
      used = 0.0;
    else
      return Limits{};
  }
  Limits out;
  if (auto item = limit("subscription", label, *used, window, end, now))
    out.push_back(std::move(*item));
  return out;
}

boost::asio::awaitable<Reading> grok(const Settings& settings) {
  for (const char* name : k_other_sign_in) {
    if (env(name))
      co_return refusal(k_other_kind, k_wait_user);
  }
  std::optional<std::filesystem::path> folder;
  if (std::optional<std::string> given = env("GROK_HOME"))
    folder = std::filesystem::path(*given);
  else if (std::optional<std::filesystem::path> user = home())
    folder = *user / ".grok";
  if (!folder)
    co_return refusal(k_other_kind, k_wait_user);
  std::optional<std::string> config = co_await read_text(*folder / "config.toml");
  if (config && custom_config(*config))
    co_return refusal(k_other_kind, k_wait_user);
  std::optional<json::Value> saved = co_await read_json(*folder / "auth.json");
  const json::Value* entry = nullptr;
  std::optional<std::string> key;
  for (const std::string& lookup : settings.grok_sign_in_keys) {
    if (!saved)
      break;
    const json::Value& candidate = member(*saved, lookup);
    if ((key = nonempty_text(member(candidate, "key")))) {
      entry = &candidate;
      break;
    }
  }
  if (!key)
    co_return refusal("Grok has no saved sign-in. Sign in with grok login, then refresh.", k_wait_user);
  if (member(*entry, "auth_mode") == json::Value("api_key"))
    co_return refusal(k_other_kind, k_wait_user);
  Request request{"GET",
                  settings.grok_billing + "/v1/billing?format=credits",
                  {{"authorization", "Bearer " + *key}},
                  {},
                  std::nullopt};
  Fetched reply = co_await fetch(settings, std::move(request));
  if (!reply)
    co_return std::unexpected(reply.error());
  if (reply->status == 403 && json::lossy_utf8(reply->body).find("WKE=privacy-mode:") != std::string::npos)
    co_return refusal(
        "Grok shows usage only for xAI accounts in Privacy Mode. Switch it on in your xAI account settings.",
        k_wait_user);
  if (!reply->success())
    co_return std::unexpected(refused("Grok", *reply));
  std::optional<Limits> limits = grok_limits(reply->json(), now());
  if (!limits)
    co_return std::unexpected(unknown_shape("Grok"));
  co_return std::move(*limits);
}

}  // namespace engine::plan_limits

#include <boost/url/parse.hpp>

#include "base/text.h"
#include "engine/plan_limits/readers.h"

namespace engine::plan_limits {

namespace {

bool ends_with_domain(std::string_view host, std::string_view domain) {
  return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

}  // namespace

std::optional<std::string> cursor_backend(const Settings& settings, std::string_view text) {
  std::string_view trimmed = unicode::trim(text);
  while (!trimmed.empty() && trimmed.back() == '/')
    trimmed.remove_suffix(1);
  // Parsed, not cut by hand, so that a user part, an encoded host or an odd
  // port cannot make another host look like Cursor's.
  boost::system::result<boost::urls::url_view> url = boost::urls::parse_absolute_uri(trimmed);
  if (!url || url->scheme() != "https" || !url->has_authority() || url->has_userinfo() || url->has_query() ||
      url->has_fragment() || url->host_type() != boost::urls::host_type::name)
    return std::nullopt;
  std::string_view host = url->encoded_host();
  if (host.find('%') != std::string_view::npos)
    return std::nullopt;
  const std::string& api = settings.cursor_api_domain;
  const std::string& web = settings.cursor_web_domain;
  bool accepted = host == api || ends_with_domain(host, api) || (host.size() >= 11 && ends_with_domain(host, web));
  if (!accepted)
    return std::nullopt;
  return std::string(trimmed);
}

std::optional<Limits> cursor_limits(const json::Value& j, std::uint64_t now) {
  if (!j.is_object() || !j.contains("planUsage"))
    return std::nullopt;
  const json::Value& p = j["planUsage"];
  auto millis = [&](const char* key) -> std::optional<std::uint64_t> {
    std::optional<double> value = numeric(member(j, key));
    if (!value || *value <= 0 || *value >= 1.8e19)
      return std::nullopt;
    return static_cast<std::uint64_t>(*value);
  };
  std::optional<std::uint64_t> start = millis("billingCycleStart");
  std::optional<std::uint64_t> end = millis("billingCycleEnd");
  std::optional<std::uint64_t> window;
  if (start && end && *end >= *start)
    window = (*end - *start) / 60000;
  std::optional<std::uint64_t> resets_at;
  if (end)
    resets_at = *end / 1000;
  struct Row {
    const char* id;
    const char* label;
    const char* key;
  };
  static constexpr Row k_table[] = {{"cursor_total", "Overall", "totalPercentUsed"},
                                    {"cursor_auto", "Cursor models", "autoPercentUsed"},
                                    {"cursor_api", "Other models", "apiPercentUsed"}};
  Limits out;
  for (const Row& row : k_table) {
    if (std::optional<double> used = numeric(member(p, row.key))) {
      if (auto item = limit(row.id, row.label, *used, window, resets_at, now))
        out.push_back(std::move(*item));
    }
  }
  return out;
}

boost::asio::awaitable<Reading> cursor(const Settings& settings) {
  std::string token;
  std::string backend = settings.cursor_api;
  if (std::optional<std::string> given = env("CURSOR_AUTH_TOKEN")) {
    token = std::move(*given);
  } else {
    std::optional<json::Value> file;
    if (std::optional<std::filesystem::path> folder = home()) {
      std::optional<json::Value> read = co_await read_json(*folder / ".cursor" / "sdk" / "auth.json");
      file = std::move(read);
    }
    const json::Value& sdk = file ? *file : member(json::Value(), "");
    std::string key;
    if (std::optional<std::string> from_env = env("CURSOR_API_KEY")) {
      key = std::move(*from_env);
    } else if (std::optional<std::string> saved = nonempty_text(member(sdk, "apiKey"))) {
      key = std::move(*saved);
      const json::Value& named = member(sdk, "backendUrl");
      if (named.is_string()) {
        if (std::optional<std::string> accepted = cursor_backend(settings, named.get_ref<const std::string&>()))
          backend = std::move(*accepted);
      }
    } else {
      co_return refusal(
          "Cursor's CLI keeps its sign-in private. Set CURSOR_API_KEY (Cursor › Dashboard › Integrations) for "
          "Tavrolith to read its plan usage.",
          k_wait_user);
    }
    Request exchange = json_request("POST", backend + "/auth/exchange_user_api_key",
                                    {{"authorization", "Bearer " + key}}, json::Value::object());
    Fetched exchanged = co_await fetch(settings, std::move(exchange));
    if (!exchanged)
      co_return std::unexpected(exchanged.error());
    if (!exchanged->success())
      co_return std::unexpected(refused("Cursor", *exchanged));
    json::Value answer = exchanged->json();
    const json::Value& access = member(answer, "accessToken");
    if (!access.is_string())
      co_return std::unexpected(unknown_shape("Cursor"));
    token = access.get<std::string>();
  }
  Request request = json_request(
      "POST", backend + "/aiserver.v1.DashboardService/GetCurrentPeriodUsage",
      {{"authorization", "Bearer " + token}, {"connect-protocol-version", "1"}, {"x-cursor-client-type", "cli"}},
      json::Value::object());
  Fetched reply = co_await fetch(settings, std::move(request));
  if (!reply)
    co_return std::unexpected(reply.error());
  if (!reply->success())
    co_return std::unexpected(refused("Cursor", *reply));
  std::optional<Limits> limits = cursor_limits(reply->json(), now());
  if (!limits)
    co_return std::unexpected(unknown_shape("Cursor"));
  co_return std::move(*limits);
}

}  // namespace engine::plan_limits

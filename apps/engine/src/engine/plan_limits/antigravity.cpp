#include <array>
#include <mutex>

#include <fmt/format.h>

#include "base/text.h"
#include "engine/antigravity/managed.h"
#include "engine/plan_limits/readers.h"

namespace engine::plan_limits {

namespace {

struct AccessToken {
  std::array<std::uint8_t, 32> cache_key{};
  std::string token;
  std::uint64_t expires_at = 0;
};

struct AccessCache {
  std::mutex lock;
  std::optional<AccessToken> entry;
};

AccessCache& access_cache() {
  static AccessCache cache;
  return cache;
}

struct SignIn {
  std::string client_id;
  std::string client_secret;
  std::string refresh_token;
};

void keep_first(Limits& into, Limits from) {
  for (usage::Limit& item : from) {
    bool seen = std::any_of(into.begin(), into.end(), [&](const usage::Limit& held) { return held.id == item.id; });
    if (!seen)
      into.push_back(std::move(item));
  }
}

std::optional<std::string> trimmed_text(const json::Value& value) {
  if (!value.is_string())
    return std::nullopt;
  std::string_view text = unicode::trim(value.get_ref<const std::string&>());
  if (text.empty())
    return std::nullopt;
  return std::string(text);
}

double used_of(double remaining) { return (1.0 - std::clamp(remaining, 0.0, 1.0)) * 100.0; }

// Sends the refresh token for an access token, or takes the cached one while it
// has more than a minute left.
boost::asio::awaitable<std::expected<std::string, Refusal>> antigravity_access(const Settings& settings,
                                                                                SignIn sign_in) {
  Sha256 digest;
  digest.update(sign_in.client_id);
  digest.update(std::string_view("\0", 1));
  digest.update(sign_in.refresh_token);
  std::array<std::uint8_t, 32> key = digest.finish();
  AccessCache& cache = access_cache();
  {
    std::lock_guard guard(cache.lock);
    if (cache.entry && cache.entry->cache_key == key && now() + 60 < cache.entry->expires_at)
      co_return cache.entry->token;
  }
  std::string form = fmt::format("client_id={}&client_secret={}&refresh_token={}&grant_type=refresh_token",
                                 form_encode(sign_in.client_id), form_encode(sign_in.client_secret),
                                 form_encode(sign_in.refresh_token));
  Request request{"POST", settings.google_token, {}, "application/x-www-form-urlencoded", std::move(form)};
  Fetched reply = co_await fetch(settings, std::move(request));
  if (!reply)
    co_return std::unexpected(reply.error());
  if (reply->status == 400 || reply->status == 401)
    co_return refusal("Google turned Antigravity's saved sign-in down. Sign in again, then refresh.",
                      k_wait_sign_in);
  if (!reply->success())
    co_return std::unexpected(refused("Google", *reply));
  json::Value body = reply->json();
  std::optional<std::string> token = nonempty_text(member(body, "access_token"));
  if (!token)
    co_return std::unexpected(unknown_shape("Google"));
  const json::Value& expires_in = member(body, "expires_in");
  std::uint64_t lifetime = expires_in.is_number_unsigned() ? expires_in.get<std::uint64_t>() : 3600;
  std::lock_guard guard(cache.lock);
  cache.entry = AccessToken{key, *token, saturating_add(now(), lifetime)};
  co_return *token;
}

}  // namespace

void forget_antigravity_access() {
  AccessCache& cache = access_cache();
  std::lock_guard guard(cache.lock);
  cache.entry.reset();
}

std::string antigravity_agent() {
  return fmt::format("antigravity/hub/2.24.0 (aidev_client; os_type={}; arch={}; cl=963137146)", "linux", "x64");
}

Limits antigravity_summary(const json::Value& j, std::uint64_t sent_at) {
  struct Group {
    std::optional<std::string> name;
    const json::Value* buckets;
  };
  std::vector<Group> groups;
  const json::Value& listed = member(j, "groups");
  bool use_groups = listed.is_array() && std::any_of(listed.begin(), listed.end(), [](const json::Value& g) {
                      const json::Value& b = member(g, "buckets");
                      return b.is_array() && !b.empty();
                    });
  if (use_groups) {
    for (const json::Value& g : listed)
      groups.push_back({trimmed_text(member(g, "displayName")), &member(g, "buckets")});
  } else {
    groups.push_back({std::nullopt, &member(j, "buckets")});
  }
  Limits out;
  for (const Group& group : groups) {
    if (!group.buckets->is_array())
      continue;
    for (const json::Value& b : *group.buckets) {
      std::optional<std::string> id = nonempty_text(member(b, "bucketId"));
      if (!id || member(b, "disabled") == json::Value(true))
        continue;
      std::optional<double> remaining = numeric(member(b, "remainingFraction"));
      if (!remaining)
        continue;
      double used = used_of(*remaining);
      std::string family;
      if (id->size() >= 13 && id->starts_with("gemini-argon-"))
        family = group.name.value_or("Gemini Argon");
      else if (id->size() >= 14 && id->starts_with("gemini-carbon-"))
        family = group.name.value_or("Gemini Carbon");
      else if (id->starts_with("gemini-"))
        family = "Gemini";
      else if (id->starts_with("3p-"))
        family = "Claude & GPT (shared)";
      else
        family = group.name.value_or(*id);
      std::string window_label;
      std::optional<std::uint64_t> window;
      const json::Value& kind = member(b, "window");
      if (kind == json::Value("weekly")) {
        window_label = "Weekly", window = 10080;
      } else if (kind == json::Value("5h")) {
        window_label = "5-hour", window = 300;
      } else {
        window_label = trimmed_text(member(b, "displayName")).value_or("Quota");
      }
      std::optional<std::uint64_t> resets_at = time_field(member(b, "resetTime"));
      if (used == 0.0 && !(b.is_object() && b.contains("description")) && resets_at && window) {
        std::uint64_t full = sent_at + *window * 60;
        std::uint64_t gap = *resets_at > full ? *resets_at - full : full - *resets_at;
        if (gap <= 60)
          resets_at.reset();
      }
      if (auto item = limit(*id, fmt::format("{} · {}", family, window_label), used, window, resets_at, now()))
        out.push_back(std::move(*item));
    }
  }
  return out;
}

Limits antigravity_models(const json::Value& j) {
  Limits out;
  const json::Value& models = member(j, "models");
  if (!models.is_object())
    return out;
  for (auto it = models.begin(); it != models.end(); ++it) {
    const std::string& id = it.key();
    const json::Value& m = it.value();
    const json::Value& provider = member(m, "modelProvider");
    std::string family;
    if (provider == json::Value("MODEL_PROVIDER_GOOGLE") || id.starts_with("gemini-"))
      family = "Gemini";
    else if (provider == json::Value("MODEL_PROVIDER_ANTHROPIC") || id.starts_with("claude-"))
      family = "Claude";
    else if (provider == json::Value("MODEL_PROVIDER_OPENAI") || id.starts_with("gpt-"))
      family = "GPT";
    else
      continue;
    struct Window {
      const char* key;
      const char* name;
      const char* label;
      std::optional<std::uint64_t> minutes;
    };
    const Window windows[] = {{"quotaInfo", "quota", "Quota", std::nullopt},
                              {"weeklyQuotaInfo", "weekly", "Weekly", 10080}};
    for (const Window& window : windows) {
      const json::Value& info = member(m, window.key);
      std::optional<double> remaining = numeric(member(info, "remainingFraction"));
      if (!remaining)
        continue;
      std::string lower = family;
      for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::optional<usage::Limit> item =
          limit(fmt::format("{}-{}", lower, window.name), fmt::format("{} · {}", family, window.label),
                used_of(*remaining), window.minutes, time_field(member(info, "resetTime")), now());
      if (!item)
        continue;
      auto held = std::find_if(out.begin(), out.end(), [&](const usage::Limit& l) { return l.id == item->id; });
      if (held == out.end())
        out.push_back(std::move(*item));
      else if (item->used_percent > held->used_percent)
        *held = std::move(*item);
    }
  }
  return out;
}

boost::asio::awaitable<Reading> antigravity(const Settings& settings) {
  Result<std::filesystem::path> home_folder = engine::antigravity::home();
  std::optional<json::Value> config;
  std::filesystem::path folder;
  if (home_folder) {
    folder = *home_folder / "antigravity-acp";
    std::optional<json::Value> read = co_await read_json(folder / "settings.json");
    config = std::move(read);
  }
  const json::Value& kind = config ? member(member(*config, "auth"), "type") : member(json::Value(), "");
  bool personal = kind == json::Value("oauth-personal");
  if (!personal && kind != json::Value("oauth-business"))
    co_return refusal("Antigravity is not signed in with Google, so it has no plan usage to show.", k_wait_user);
  std::optional<json::Value> tokens =
      co_await read_json(folder / (personal ? "acp_token.json" : "acp_business_token.json"));
  const json::Value& t = tokens ? *tokens : member(json::Value(), "");
  std::optional<std::string> client_id = nonempty_text(member(t, "client_id"));
  std::optional<std::string> client_secret = nonempty_text(member(t, "client_secret"));
  std::optional<std::string> refresh_token = nonempty_text(member(t, "refresh_token"));
  if (!client_id || !client_secret || !refresh_token)
    co_return refusal("Antigravity's sign-in could not be read. Sign in again, then refresh.", k_wait_user);
  SignIn sign_in{*client_id, *client_secret, *refresh_token};
  std::expected<std::string, Refusal> access = co_await antigravity_access(settings, std::move(sign_in));
  if (!access)
    co_return std::unexpected(access.error());
  std::vector<Header> headers{{"authorization", "Bearer " + *access}, {"user-agent", antigravity_agent()}};
  json::Value body = json::Value::object();
  if (std::optional<std::string> project = nonempty_text(member(t, "project_id")))
    body["project"] = *project;
  std::array<std::string, 2> bases = personal
                                         ? std::array{settings.cloud_code_daily, settings.cloud_code_production}
                                         : std::array{settings.cloud_code_production, settings.cloud_code_daily};
  std::optional<Refusal> remembered;
  for (std::string_view call : {"retrieveUserQuotaSummary", "fetchAvailableModels"}) {
    Limits collected;
    for (const std::string& base : bases) {
      std::uint64_t sent_at = now();
      Request request = json_request("POST", fmt::format("{}/v1internal:{}", base, call), headers, body);
      Fetched reply = co_await fetch(settings, std::move(request));
      if (!reply) {
        remembered = reply.error();
        continue;
      }
      if (!reply->success()) {
        remembered = refused("Antigravity", *reply);
        continue;
      }
      json::Value answer = reply->json();
      keep_first(collected, call == "retrieveUserQuotaSummary" ? antigravity_summary(answer, sent_at)
                                                               : antigravity_models(answer));
    }
    if (!collected.empty())
      co_return collected;
  }
  if (remembered)
    co_return std::unexpected(*remembered);
  co_return Limits{};
}

}  // namespace engine::plan_limits

// Reading who is signed in to a Claude Code or Codex home folder.
#include "engine/accounts/identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "base/bounded_file.h"
#include "base/text.h"
#include "base/json/value.h"
#include "engine/accounts/accounts.h"
#include "engine/base_names.h"

namespace engine::accounts {

namespace fs = std::filesystem;
using protocol::Provider;

namespace {

// The sign-in files are small; a file past this is not one the agent wrote.
constexpr std::uint64_t k_file_limit = std::uint64_t{64} << 20;
constexpr std::size_t k_field_characters = 120;

// The records read from Claude Code's files. Other keys are skipped; a key of
// these that occurs twice in one object makes the file unreadable.
struct ClaudeConfig {
  std::optional<json::Value> oauth_account;
};
struct ClaudeLogin {
  std::optional<json::Value> subscription_type;
};
struct ClaudeCredentials {
  std::optional<ClaudeLogin> claude_ai_oauth;
};

}  // namespace

}  // namespace engine::accounts

template <>
struct base::json::Record<engine::accounts::ClaudeConfig> {
  using T = engine::accounts::ClaudeConfig;
  static constexpr std::string_view name = "Config";
  static constexpr auto fields = std::make_tuple(json::field("oauthAccount", &T::oauth_account));
};
template <>
struct base::json::Record<engine::accounts::ClaudeLogin> {
  using T = engine::accounts::ClaudeLogin;
  static constexpr std::string_view name = "Login";
  static constexpr auto fields = std::make_tuple(json::field("subscriptionType", &T::subscription_type));
};
template <>
struct base::json::Record<engine::accounts::ClaudeCredentials> {
  using T = engine::accounts::ClaudeCredentials;
  static constexpr std::string_view name = "Credentials";
  static constexpr auto fields = std::make_tuple(json::field("claudeAiOauth", &T::claude_ai_oauth));
};

namespace engine::accounts {

namespace {

bool is_control(std::uint32_t cp) { return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F); }

// A regular file's whole content. Anything else (a folder, a pipe that would
// block the reader, a device) and a file too large to be a login read as
// nothing, like a missing file.
std::optional<std::string> read_small_file(const fs::path& path) {
  auto text = base::read_whole_file(path, k_file_limit);
  if (!text)
    return std::nullopt;
  return std::move(*text);
}

template <class T>
std::optional<T> read_record(const fs::path& path) {
  auto text = read_small_file(path);
  if (!text)
    return std::nullopt;
  auto record = json::decode<T>(*text);
  if (!record)
    return std::nullopt;
  return std::move(*record);
}

const json::Value& member(const json::Value& object, std::string_view key) {
  static const json::Value absent;
  if (!object.is_object())
    return absent;
  auto found = object.find(std::string(key));
  return found == object.end() ? absent : *found;
}

std::optional<std::string> cleaned_capital(const json::Value& value) {
  auto text = clean(value);
  if (!text)
    return std::nullopt;
  return capitalized(*text);
}

std::optional<Identity> claude(const fs::path& folder, bool default_folder) {
  std::vector<fs::path> candidates{folder / ".config.json", folder / ".claude.json"};
  // Claude Code keeps its account in the home folder's ".claude.json" when it
  // runs with its default configuration folder.
  const char* variable = std::getenv("CLAUDE_CONFIG_DIR");
  if (default_folder && (variable == nullptr || *variable == '\0'))
    candidates.push_back(folder.parent_path() / ".claude.json");

  std::optional<json::Value> account;
  for (const fs::path& candidate : candidates) {
    auto config = read_record<ClaudeConfig>(candidate);
    if (config && config->oauth_account && config->oauth_account->is_object()) {
      account = std::move(config->oauth_account);
      break;
    }
  }
  if (!account)
    return std::nullopt;
  auto email = clean(member(*account, "emailAddress"));
  if (!email)
    return std::nullopt;

  auto credentials = read_record<ClaudeCredentials>(folder / ".credentials.json");
  if (!credentials || !credentials->claude_ai_oauth)
    return std::nullopt;

  auto key = clean(member(*account, "accountUuid"));
  if (!key)
    key = fmt::format("{}::{}", *email, clean(member(*account, "organizationUuid")).value_or(""));
  const json::Value plan = credentials->claude_ai_oauth->subscription_type.value_or(json::Value());
  return Identity{std::move(*key), std::move(*email), cleaned_capital(plan)};
}

int base64_url_digit(char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '-')
    return 62;
  if (c == '_')
    return 63;
  return -1;
}

// URL-safe base64 without padding. Refuses a foreign character, a length that
// no encoding gives, and trailing bits that are not zero.
std::optional<std::string> decode_base64_url(std::string_view text) {
  if (text.size() % 4 == 1)
    return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    int digit = base64_url_digit(c);
    if (digit < 0)
      return std::nullopt;
    buffer = (buffer << 6) | static_cast<std::uint32_t>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  if ((buffer & ((1u << bits) - 1)) != 0)
    return std::nullopt;
  return out;
}

std::optional<Identity> codex(const fs::path& folder) {
  auto text = read_small_file(folder / "auth.json");
  if (!text)
    return std::nullopt;
  auto auth = json::parse(*text);
  if (!auth)
    return std::nullopt;
  const json::Value& mode = member(*auth, "auth_mode");
  if (!mode.is_null()) {
    if (!mode.is_string() || (mode != "chatgpt" && mode != "chatgptAuthTokens"))
      return std::nullopt;
  } else if (!member(*auth, "OPENAI_API_KEY").is_null()) {
    // An API-key login names no account.
    return std::nullopt;
  }
  const json::Value& token_value = member(member(*auth, "tokens"), "id_token");
  if (!token_value.is_string())
    return std::nullopt;
  const std::string& token = token_value.get_ref<const std::string&>();

  std::size_t first = token.find('.');
  if (first == std::string::npos)
    return std::nullopt;
  std::size_t second = token.find('.', first + 1);
  std::string_view payload = std::string_view(token).substr(first + 1, second == std::string::npos
                                                                           ? std::string::npos
                                                                           : second - first - 1);
  while (!payload.empty() && payload.back() == '=')
    payload.remove_suffix(1);
  auto bytes = decode_base64_url(payload);
  if (!bytes)
    return std::nullopt;
  auto claims = json::parse(*bytes);
  if (!claims)
    return std::nullopt;

  auto email = clean(member(*claims, "email"));
  if (!email)
    return std::nullopt;
  const json::Value& claim = member(*claims, k_codex_auth_claim);
  auto user = clean(member(claim, "chatgpt_user_id"));
  auto account = clean(member(claim, "chatgpt_account_id"));
  std::string key = user && account ? fmt::format("{}::{}", *user, *account) : *email;
  return Identity{std::move(key), std::move(*email), cleaned_capital(member(claim, "chatgpt_plan_type"))};
}

}  // namespace

std::optional<std::string> clean(const json::Value& value) {
  if (!value.is_string())
    return std::nullopt;
  std::string_view text = unicode::trim(value.get_ref<const std::string&>());
  std::string out;
  std::size_t kept = 0;
  for (std::size_t at = 0; at < text.size() && kept < k_field_characters;) {
    auto decoded = unicode::decode(text, at);
    // Trees hold valid UTF-8 only; a stray byte is dropped all the same.
    std::size_t length = decoded ? decoded->length : 1;
    if (decoded && !is_control(decoded->value)) {
      out.append(text.substr(at, length));
      ++kept;
    }
    at += length;
  }
  if (out.empty())
    return std::nullopt;
  return out;
}

std::string capitalized(std::string_view text) {
  auto first = unicode::decode(text, 0);
  if (!first)
    return std::string(text);
  UChar source[2];
  int32_t source_length = 0;
  U16_APPEND_UNSAFE(source, source_length, static_cast<UChar32>(first->value));
  UChar upper[8];
  UErrorCode status = U_ZERO_ERROR;
  int32_t upper_length = u_strToUpper(upper, 8, source, source_length, "", &status);
  if (U_FAILURE(status) || upper_length > 8)
    return std::string(text);
  std::string out;
  for (int32_t i = 0; i < upper_length;) {
    UChar32 cp = 0;
    U16_NEXT(upper, i, upper_length, cp);
    char bytes[4];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(bytes, length, 4, cp, error);
    if (error)
      return std::string(text);
    out.append(bytes, static_cast<std::size_t>(length));
  }
  out.append(text.substr(first->length));
  return out;
}

std::optional<Identity> identity(Provider provider, const std::optional<fs::path>& folder) {
  if (provider != Provider::Claude && provider != Provider::Codex)
    return std::nullopt;
  std::optional<fs::path> home = folder ? folder : default_home(provider);
  if (!home)
    return std::nullopt;
  if (provider == Provider::Claude)
    return claude(*home, !folder);
  return codex(*home);
}

}  // namespace engine::accounts

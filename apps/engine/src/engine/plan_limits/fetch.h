// What every plan-limit reader shares: the HTTPS fetch with its limits and
// failure texts, the refusals of vendor answers, the readers of answer fields
// and of the agents' files, and the one way a reading builds a Limit.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/plan_limits/settings.h"
#include "engine/usage/usage.h"

namespace engine::plan_limits {

// A reading that did not happen: a message for the user and how many
// seconds to wait before asking again.
struct Refusal {
  std::string message;
  std::uint64_t wait = 0;

  friend bool operator==(const Refusal&, const Refusal&) = default;
};

using Limits = std::vector<usage::Limit>;
using Reading = std::expected<Limits, Refusal>;

inline std::unexpected<Refusal> refusal(std::string message, std::uint64_t wait) {
  return std::unexpected(Refusal{std::move(message), wait});
}

// The waits of the refusals.
inline constexpr std::uint64_t k_wait_network = 30;
inline constexpr std::uint64_t k_wait_server = 60;
inline constexpr std::uint64_t k_wait_shape = 300;
inline constexpr std::uint64_t k_wait_sign_in = 600;
inline constexpr std::uint64_t k_wait_user = 1800;

// The most of an answer's body that is read.
inline constexpr std::size_t k_body_limit = 1048576;

// A completed exchange, whatever its status.
struct Reply {
  std::uint16_t status = 0;
  // The Retry-After header as whole seconds, when it held them.
  std::optional<std::uint64_t> retry_after;
  std::string body;

  // The body as JSON; null when it is not JSON.
  json::Value json() const;
  bool success() const { return status >= 200 && status <= 299; }
};

using Header = std::pair<std::string, std::string>;

struct Request {
  std::string method;
  std::string url;
  std::vector<Header> headers;
  std::string content_type;
  std::optional<std::string> body;
};

using Fetched = std::expected<Reply, Refusal>;

// One request on a connection of its own, on the runtime's pool for blocking
// work: HTTP/1.1 over TLS 1.2 or newer with verification against the CA file,
// no proxy, no redirect, the whole exchange within the time limit, at most
// k_body_limit bytes of body. Sends "accept: application/json", then the
// given headers in order, then "content-type" when there is a body.
boost::asio::awaitable<Fetched> fetch(const Settings& settings, Request request);
// The blocking body of fetch, for callers already on a blocking thread.
Fetched fetch_blocking(const Settings& settings, const Request& request);
// A request whose body is the value written as compact JSON, sent as
// "application/json"; for fetch.
Request json_request(std::string method, std::string url, std::vector<Header> headers,
                     std::optional<json::Value> body);

// The refusal of an answer whose status is not 2xx, for the vendor's `name`.
Refusal refused(std::string_view name, const Reply& reply);

// "{name} sent usage in a shape Tavrolith does not know." (300).
Refusal unknown_shape(std::string_view name);

// The certificate-store check of a CA file, made once per file and process:
// nothing, or the refusal when the file yields no usable root certificate.
std::optional<Refusal> tls(const std::filesystem::path& ca_file);

// Form-body encoding of one value: unreserved ASCII bytes stay, every other
// byte becomes %XX in upper-case hexadecimal.
std::string form_encode(std::string_view text);

// A limit with its used share clamped to 0..100; nothing when the share is not
// a finite number, which no reader may turn into a figure.
std::optional<usage::Limit> limit(std::string id, std::string label, double used,
                                  std::optional<std::uint64_t> duration_mins, std::optional<std::uint64_t> resets_at,
                                  std::uint64_t observed_at);

// The most of an agent's sign-in or settings file that is read; a larger one
// is not one the agent wrote.
inline constexpr std::uint64_t k_file_limit = std::uint64_t{4} << 20;

// The file parsed as JSON, read and parsed on the runtime's pool for blocking
// work; nothing when it cannot be read (not a regular file, larger than
// k_file_limit) or does not parse. A FIFO or a device in its place reads as
// nothing at once.
boost::asio::awaitable<std::optional<json::Value>> read_json(std::filesystem::path path);
// The whole text of the file under the same rules, read on the pool.
boost::asio::awaitable<std::optional<std::string>> read_text(std::filesystem::path path);
// The blocking body of read_json, for callers already on a blocking thread.
std::optional<json::Value> read_json_blocking(const std::filesystem::path& path);
// The variable trimmed; nothing when unset, not UTF-8 or empty after trimming.
std::optional<std::string> env(const char* name);
// HOME; nothing when unset or empty.
std::optional<std::filesystem::path> home();

// Field readers of vendor answers. `member` gives null for a missing key or a
// value that is not an object.
const json::Value& member(const json::Value& value, std::string_view key);
// A number, or a string that trimmed parses as a decimal number (with one
// sign, "+" or "-", or none); never an infinite or NaN value.
std::optional<double> numeric(const json::Value& value);
// A string that trimmed is an RFC 3339 date and time, in whole seconds since
// the epoch; nothing for a time before the epoch.
std::optional<std::uint64_t> time_field(const json::Value& value);
// A string with at least one character.
std::optional<std::string> nonempty_text(const json::Value& value);

// The current time in whole seconds since the epoch.
std::uint64_t now();

}  // namespace engine::plan_limits

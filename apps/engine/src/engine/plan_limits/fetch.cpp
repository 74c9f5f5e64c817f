#include "engine/plan_limits/fetch.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include <boost/url/parse.hpp>
#include <curl/curl.h>
#include <dlfcn.h>
#include <fmt/format.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "base/bounded_file.h"
#include "base/json/writer.h"
#include "base/text.h"
#include "engine/runtime/runtime.h"

namespace engine::plan_limits {

json::Value Reply::json() const {
  Result<json::Value> parsed = json::parse(body);
  return parsed ? std::move(*parsed) : json::Value();
}

std::uint64_t now() {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

// ---------------------------------------------------------------- fields

const json::Value& member(const json::Value& value, std::string_view key) {
  static const json::Value null;
  if (!value.is_object())
    return null;
  auto it = value.find(key);
  return it == value.end() ? null : *it;
}

std::optional<double> numeric(const json::Value& value) {
  double number = 0;
  if (value.is_number()) {
    number = value.get<double>();
  } else if (value.is_string()) {
    std::string_view text = unicode::trim(value.get_ref<const std::string&>());
    // from_chars reads a minus sign but not a plus sign; one "+" is read
    // here, and a second sign after it is still refused.
    if (text.starts_with('+')) {
      text.remove_prefix(1);
      if (text.starts_with('-') || text.starts_with('+'))
        return std::nullopt;
    }
    if (text.empty())
      return std::nullopt;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size())
      return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(number))
    return std::nullopt;
  return number;
}

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool digits(std::string_view text, std::size_t at, std::size_t count, unsigned& out) {
  if (at + count > text.size())
    return false;
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return false;
    out = out * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return true;
}

bool leap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::optional<std::int64_t> rfc3339(std::string_view t) {
  unsigned year, month, day, hour, minute, second;
  if (!digits(t, 0, 4, year) || t.size() < 19 || t[4] != '-' || !digits(t, 5, 2, month) || t[7] != '-' ||
      !digits(t, 8, 2, day) || (t[10] != 'T' && t[10] != 't' && t[10] != ' ') || !digits(t, 11, 2, hour) ||
      t[13] != ':' || !digits(t, 14, 2, minute) || t[16] != ':' || !digits(t, 17, 2, second))
    return std::nullopt;
  static constexpr unsigned k_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  if (day > k_days[month - 1] + (month == 2 && leap(year) ? 1 : 0))
    return std::nullopt;
  std::size_t at = 19;
  if (at < t.size() && t[at] == '.') {
    std::size_t start = ++at;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9')
      ++at;
    if (at == start)
      return std::nullopt;
  }
  std::int64_t offset = 0;
  if (at < t.size() && (t[at] == 'Z' || t[at] == 'z')) {
    ++at;
  } else if (at < t.size() && (t[at] == '+' || t[at] == '-')) {
    unsigned oh, om;
    if (!digits(t, at + 1, 2, oh) || at + 3 >= t.size() || t[at + 3] != ':' || !digits(t, at + 4, 2, om) ||
        oh > 23 || om > 59)
      return std::nullopt;
    offset = (t[at] == '+' ? 1 : -1) * static_cast<std::int64_t>(oh * 3600 + om * 60);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != t.size())
    return std::nullopt;
  std::int64_t days = days_from_civil(year, month, day);
  return days * 86400 + hour * 3600 + minute * 60 + std::min(second, 59u) - offset;
}

}  // namespace

std::optional<std::uint64_t> time_field(const json::Value& value) {
  if (!value.is_string())
    return std::nullopt;
  std::optional<std::int64_t> seconds = rfc3339(unicode::trim(value.get_ref<const std::string&>()));
  if (!seconds || *seconds < 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(*seconds);
}

std::optional<std::string> nonempty_text(const json::Value& value) {
  if (!value.is_string() || value.get_ref<const std::string&>().empty())
    return std::nullopt;
  return value.get<std::string>();
}

// ---------------------------------------------------------------- files and environment

std::optional<json::Value> read_json_blocking(const std::filesystem::path& path) {
  Result<std::string> text = base::read_whole_file(path, k_file_limit);
  if (!text)
    return std::nullopt;
  Result<json::Value> parsed = json::parse(*text);
  if (!parsed)
    return std::nullopt;
  return std::move(*parsed);
}

boost::asio::awaitable<std::optional<json::Value>> read_json(std::filesystem::path path) {
  runtime::JoinHandle<std::optional<json::Value>> handle =
      runtime::spawn_blocking([path = std::move(path)] { return read_json_blocking(path); });
  runtime::JoinResult<std::optional<json::Value>> joined = co_await handle.join();
  if (!joined)
    co_return std::nullopt;
  co_return std::move(*joined);
}

boost::asio::awaitable<std::optional<std::string>> read_text(std::filesystem::path path) {
  runtime::JoinHandle<std::optional<std::string>> handle =
      runtime::spawn_blocking([path = std::move(path)]() -> std::optional<std::string> {
        Result<std::string> text = base::read_whole_file(path, k_file_limit);
        if (!text)
          return std::nullopt;
        return std::move(*text);
      });
  runtime::JoinResult<std::optional<std::string>> joined = co_await handle.join();
  if (!joined)
    co_return std::nullopt;
  co_return std::move(*joined);
}

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !json::valid_utf8(value))
    return std::nullopt;
  std::string_view trimmed = unicode::trim(value);
  if (trimmed.empty())
    return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::filesystem::path> home() {
  const char* value = std::getenv("HOME");
  if (value == nullptr || *value == '\0')
    return std::nullopt;
  return std::filesystem::path(value);
}

// ---------------------------------------------------------------- building limits

std::optional<usage::Limit> limit(std::string id, std::string label, double used,
                                  std::optional<std::uint64_t> duration_mins, std::optional<std::uint64_t> resets_at,
                                  std::uint64_t observed_at) {
  if (!std::isfinite(used))
    return std::nullopt;
  usage::Limit out;
  out.id = std::move(id);
  out.label = std::move(label);
  out.used_percent = std::clamp(used, 0.0, 100.0);
  out.duration_mins = duration_mins;
  out.resets_at = resets_at;
  out.observed_at = observed_at;
  return out;
}

std::string form_encode(std::string_view text) {
  static constexpr char k_hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '.' || c == '_' || c == '~';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(k_hex[c >> 4]);
      out.push_back(k_hex[c & 15]);
    }
  }
  return out;
}

// ---------------------------------------------------------------- refusals of answers

Refusal unknown_shape(std::string_view name) {
  return Refusal{fmt::format("{} sent usage in a shape Tavrolith does not know.", name), k_wait_shape};
}

namespace {

// The first `count` characters (not bytes) of UTF-8 text.
std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text.size() && seen < count; ++seen) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
      ++at;
  }
  return text.substr(0, at);
}

}  // namespace

Refusal refused(std::string_view name, const Reply& reply) {
  Refusal out;
  if (reply.status == 401) {
    out = {fmt::format("{} turned the saved sign-in down. Sign in again, then refresh.", name), k_wait_sign_in};
  } else if (reply.status == 403) {
    out = {fmt::format("{} refused the usage request.", name), k_wait_sign_in};
  } else if (reply.status == 429) {
    std::uint64_t wait = reply.retry_after ? std::clamp<std::uint64_t>(*reply.retry_after, 30, 3600) : k_wait_shape;
    out = {fmt::format("{} asked to wait before the next usage check.", name), wait};
  } else if (reply.status < 500) {
    out = {fmt::format("{} answered {}.", name, reply.status), k_wait_shape};
  } else {
    out = {fmt::format("{}'s usage service failed ({}).", name, reply.status), k_wait_server};
  }
  json::Value body = reply.json();
  for (const json::Value* candidate :
       {&member(member(body, "error"), "message"), &member(body, "message"), &member(body, "error")}) {
    if (!candidate->is_string())
      continue;
    std::string_view detail = first_characters(unicode::trim(candidate->get_ref<const std::string&>()), 200);
    if (!detail.empty())
      out.message = fmt::format("{} {} said: {}", out.message, name, detail);
    break;
  }
  return out;
}

// ---------------------------------------------------------------- TLS

std::optional<Refusal> tls(const std::filesystem::path& ca_file) {
  static std::mutex lock;
  static std::map<std::filesystem::path, bool> usable_files;
  std::lock_guard guard(lock);
  auto found = usable_files.find(ca_file);
  if (found == usable_files.end()) {
    bool usable = false;
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    if (store && X509_STORE_load_file(store.get(), ca_file.c_str()) == 1) {
      STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store.get());
      for (int i = 0; objects && i < sk_X509_OBJECT_num(objects); ++i) {
        if (X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i)) != nullptr)
          usable = true;
      }
    }
    found = usable_files.emplace(ca_file, usable).first;
  }
  if (found->second)
    return std::nullopt;
  return Refusal{"This computer's certificate store could not be read.", k_wait_user};
}

// ---------------------------------------------------------------- fetch

namespace {

// libcurl and the two dozen libraries under it (TLS, Kerberos, LDAP, SSH)
// are opened on the first request rather than linked: linked, every start
// of the program and of the engine bound their symbols and ran their
// start-up code, and the GL driver that the window loads afterwards looked
// its symbols up past all of them, though most starts send no request.
// Kept local to this file and never closed once opened.
struct Curl {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

template <class Function>
bool bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

// The library with its global state set up, or null when it cannot be
// opened (the request is then refused as one that could not be made).
const Curl* curl_library() {
  static const Curl* const loaded = []() -> const Curl* {
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr)
      return nullptr;
    static Curl curl;
    if (!bind(library, "curl_global_init", curl.global_init) || !bind(library, "curl_easy_init", curl.easy_init) ||
        !bind(library, "curl_easy_setopt", curl.easy_setopt) ||
        !bind(library, "curl_easy_perform", curl.easy_perform) ||
        !bind(library, "curl_easy_getinfo", curl.easy_getinfo) ||
        !bind(library, "curl_easy_cleanup", curl.easy_cleanup) ||
        !bind(library, "curl_slist_append", curl.slist_append) ||
        !bind(library, "curl_slist_free_all", curl.slist_free_all))
      return nullptr;
    if (curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      return nullptr;
    return &curl;
  }();
  return loaded;
}

struct Exchange {
  std::string body;
  bool overflow = false;
  bool got_status = false;
  std::optional<std::uint64_t> retry_after;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::size_t bytes = size * count;
  if (exchange->body.size() + bytes > k_body_limit) {
    exchange->overflow = true;
    return 0;
  }
  exchange->body.append(data, bytes);
  return bytes;
}

std::optional<std::uint64_t> whole_seconds(std::string_view value) {
  for (char c : value) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
      if (c != '\t')
        return std::nullopt;
  }
  std::string_view text = unicode::trim(value);
  if (!text.empty() && text.front() == '+')
    text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9')
    return std::nullopt;
  std::uint64_t out = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return out;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  std::size_t bytes = size * count;
  std::string_view line(data, bytes);
  if (line.starts_with("HTTP/")) {
    // A new response (after an interim one) starts its headers afresh.
    exchange->got_status = true;
    exchange->retry_after.reset();
    return bytes;
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos)
    return bytes;
  std::string_view name = line.substr(0, colon);
  static constexpr std::string_view k_retry = "retry-after";
  bool is_retry = name.size() == k_retry.size() &&
                  std::equal(name.begin(), name.end(), k_retry.begin(), [](char a, char b) {
                    return static_cast<char>(std::tolower(static_cast<unsigned char>(a))) == b;
                  });
  if (is_retry) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
      value.remove_suffix(1);
    exchange->retry_after = whole_seconds(value);
  }
  return bytes;
}

bool header_safe(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

struct CurlFree {
  const Curl* curl;
  void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
  void operator()(curl_slist* list) const { curl->slist_free_all(list); }
};

}  // namespace

Fetched fetch_blocking(const Settings& settings, const Request& request) {
  if (std::optional<Refusal> store = tls(settings.ca_file))
    return std::unexpected(*store);

  auto cannot_build = [](std::string_view why) {
    return refusal(fmt::format("The usage request could not be made: {}.", why), k_wait_network);
  };
  boost::system::result<boost::urls::url_view> parsed = boost::urls::parse_uri(request.url);
  if (!parsed)
    return cannot_build("its address is not valid");
  std::string service = parsed->host().empty() ? std::string("the service") : std::string(parsed->host());
  if (parsed->scheme() != "https")
    return cannot_build("its address is not an HTTPS address");

  std::vector<std::string> lines{"accept: application/json"};
  for (const Header& header : request.headers) {
    if (!header_safe(header.first) || !header_safe(header.second) || header.first.empty() ||
        header.first.find(':') != std::string::npos)
      return cannot_build("a header holds characters that headers cannot carry");
    lines.push_back(header.first + ": " + header.second);
  }
  if (request.body) {
    if (!header_safe(request.content_type))
      return cannot_build("a header holds characters that headers cannot carry");
    lines.push_back("content-type: " + request.content_type);
  }
  // Never wait for a "100 Continue" before a larger body.
  lines.push_back("Expect:");

  const Curl* library = curl_library();
  if (library == nullptr)
    return cannot_build("the HTTP client could not be started");
  const Curl& lib = *library;
  std::unique_ptr<CURL, CurlFree> curl(lib.easy_init(), CurlFree{library});
  if (!curl)
    return cannot_build("the HTTP client could not be started");
  curl_slist* raw_list = nullptr;
  for (const std::string& line : lines) {
    curl_slist* next = lib.slist_append(raw_list, line.c_str());
    if (next == nullptr) {
      lib.slist_free_all(raw_list);
      return cannot_build("the HTTP client could not be started");
    }
    raw_list = next;
  }
  std::unique_ptr<curl_slist, CurlFree> list(raw_list, CurlFree{library});

  Exchange exchange;
  CURL* h = curl.get();
  bool set = lib.easy_setopt(h, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
             lib.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
             lib.easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1) == CURLE_OK &&
             lib.easy_setopt(h, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2) == CURLE_OK &&
             lib.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
             lib.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
             lib.easy_setopt(h, CURLOPT_CAINFO, settings.ca_file.c_str()) == CURLE_OK &&
             lib.easy_setopt(h, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
             // Saved sign-ins go to the vendor only: no proxy from the environment.
             lib.easy_setopt(h, CURLOPT_PROXY, "") == CURLE_OK &&
             lib.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
             lib.easy_setopt(h, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK &&
             lib.easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L) == CURLE_OK &&
             lib.easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
             lib.easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.time_limit.count())) == CURLE_OK &&
             lib.easy_setopt(h, CURLOPT_HTTPHEADER, list.get()) == CURLE_OK &&
             lib.easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
             lib.easy_setopt(h, CURLOPT_WRITEDATA, &exchange) == CURLE_OK &&
             lib.easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
             lib.easy_setopt(h, CURLOPT_HEADERDATA, &exchange) == CURLE_OK;
  if (set && request.method == "GET") {
    set = lib.easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  } else if (set) {
    const std::string& body = request.body ? *request.body : std::string();
    set = lib.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) == CURLE_OK &&
          lib.easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body.c_str()) == CURLE_OK;
    if (set && request.method != "POST")
      set = lib.easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str()) == CURLE_OK;
  }
  if (!set)
    return cannot_build("the HTTP client refused its options");

  CURLcode code = lib.easy_perform(h);
  if (code == CURLE_OPERATION_TIMEDOUT)
    return refusal(fmt::format("{} did not answer in time.", service), k_wait_network);
  if (code != CURLE_OK) {
    if (exchange.overflow || exchange.got_status)
      return refusal(fmt::format("{} broke off its answer.", service), k_wait_network);
    return refusal(fmt::format("Could not reach {}.", service), k_wait_network);
  }
  long status = 0;
  lib.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  Reply reply;
  reply.status = static_cast<std::uint16_t>(std::clamp<long>(status, 0, 65535));
  reply.retry_after = exchange.retry_after;
  reply.body = std::move(exchange.body);
  return reply;
}

boost::asio::awaitable<Fetched> fetch(const Settings& settings, Request request) {
  auto job = [settings, request = std::move(request)]() { return fetch_blocking(settings, request); };
  runtime::JoinHandle<Fetched> handle = runtime::spawn_blocking(std::move(job));
  runtime::JoinResult<Fetched> joined = co_await handle.join();
  if (!joined)
    co_return refusal("The usage request stopped before it finished.", k_wait_network);
  co_return std::move(*joined);
}

Request json_request(std::string method, std::string url, std::vector<Header> headers,
                     std::optional<json::Value> body) {
  Request request{std::move(method), std::move(url), std::move(headers), "application/json", std::nullopt};
  if (body)
    request.body = json::dump(*body);
  return request;
}

}  // namespace engine::plan_limits

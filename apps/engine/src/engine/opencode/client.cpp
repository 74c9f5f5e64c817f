// The request task: server check, event stream and request loop.
#include "engine/opencode/client.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "engine/opencode/event_cutter.h"
#include "engine/runtime/select.h"
#include "engine/runtime/time.h"

namespace engine::opencode {

namespace asio = boost::asio;

// The longest "timeout" a request line may ask for; more is taken as this,
// so that no deadline overflows the clock.
static constexpr std::uint64_t k_longest_timeout_seconds = 366ull * 24 * 3600;

// Queues one bridge line, waiting while the queue is full; false once the
// queue has closed.
static asio::awaitable<bool> put(LineSender& lines, const json::Value& line) {
  auto sending = lines.send(json::dump(line));
  runtime::SendResult<std::string> sent = co_await std::move(sending);
  co_return sent.has_value();
}

static json::Value transport(std::string_view kind) {
  json::Value line = json::Value::object();
  line["transport"] = kind;
  return line;
}

static json::Value with_error(std::string_view kind, std::string_view text) {
  json::Value line = transport(kind);
  line["error"] = text;
  return line;
}

asio::awaitable<void> request_task(std::string authorization, runtime::Receiver<std::uint16_t> ports,
                                   runtime::Receiver<json::Value> requests, LineSender lines,
                                   std::shared_ptr<const Settings> settings) {
  // No limit here: the session's start-up watchdog, or the probe's limit,
  // bounds a server that never announces its port.
  auto receiving = ports.recv();
  std::optional<std::uint16_t> port = co_await std::move(receiving);
  if (!port)
    co_return;
  const Http http(std::move(authorization), *port);
  std::optional<std::string> refused = co_await check(http, *settings);
  if (refused) {
    (void)co_await put(lines, with_error("failed", *refused));
    co_return;
  }
  std::optional<std::string> ended = co_await client(http, requests, lines, *settings);
  if (ended)
    (void)co_await put(lines, with_error("failed", *ended));
}

asio::awaitable<std::optional<std::string>> check(const Http& http, const Settings& settings) {
  for (;;) {
    auto checking = runtime::timeout(settings.check_limit, http.call(Method::Get, "/api/info", std::nullopt));
    runtime::Timed<Result<Answer>> answer = co_await std::move(checking);
    // A server that is not listening yet, or too busy to answer, gets
    // another try; only an answer can fail the check.
    if (!answer || !*answer) {
      auto pausing = runtime::sleep(settings.check_pause);
      co_await std::move(pausing);
      continue;
    }
    const Answer& got = **answer;
    if (got.status == 401)
      co_return std::string(k_password_rejected);
    // OpenCode 1.x answers its web page here.
    if (got.status < 200 || got.status > 299 || got.body.is_string())
      co_return std::string(k_too_old);
    co_return std::nullopt;
  }
}

// Performs the driver's requests strictly one after another, in the order
// written, until the driver closes its side or the line queue closes.
static asio::awaitable<std::optional<std::string>> request_loop(const Http& http,
                                                                runtime::Receiver<json::Value>& requests,
                                                                LineSender lines, const Settings& settings) {
  for (;;) {
    auto receiving = requests.recv();
    std::optional<json::Value> request = co_await std::move(receiving);
    if (!request)
      co_return std::nullopt;
    json::Value answer = co_await exchange(http, std::move(*request), settings);
    bool queued = co_await put(lines, answer);
    if (!queued)
      co_return std::nullopt;
  }
}

asio::awaitable<std::optional<std::string>> client(const Http& http, runtime::Receiver<json::Value>& requests,
                                                  LineSender lines, const Settings& settings) {
  // Two activities of the one task: whichever ends first ends the other
  // where it stands, with its connection.
  auto racing = runtime::select(events(http, lines, settings), request_loop(http, requests, lines, settings));
  auto picked = co_await std::move(racing);
  if (picked.index() == 0)
    co_return std::get<0>(std::move(picked));
  co_return std::nullopt;
}

asio::awaitable<Result<Response>> subscribe(const Http& http, const Settings& settings) {
  auto opening =
      runtime::timeout(settings.open_limit, http.send(Method::Get, "/api/event", std::nullopt, true, std::nullopt));
  runtime::Timed<Result<Response>> opened = co_await std::move(opening);
  if (!opened)
    co_return failure(std::string(k_stream_not_opened));
  if (!*opened)
    co_return failure(std::string(k_stream_failed) + opened->error().message);
  Response& response = **opened;
  if (response.status() < 200 || response.status() > 299)
    co_return failure("OpenCode refused its event stream (" + response.status_line() + ").");
  co_return std::move(response);
}

// One opened stream read until it fails. `opened` tells whether it delivered
// data; the result is nothing when the line queue closed, else the failure.
static asio::awaitable<std::optional<std::string>> stream(Response& response, LineSender& lines,
                                                          std::string_view greeting, bool& opened,
                                                          bool& queue_closed, const Settings& settings) {
  EventCutter cutter;
  std::vector<std::string> cut;
  for (;;) {
    auto reading = runtime::timeout(settings.read_limit, response.next());
    runtime::Timed<Result<std::optional<std::string>>> piece = co_await std::move(reading);
    if (!piece)
      co_return std::string(k_stream_silent);
    if (!*piece)
      co_return std::string(k_stream_failed) + piece->error().message;
    if (!**piece)
      co_return std::string(k_stream_closed);
    const std::string& bytes = ***piece;
    // A piece of framing alone carries no data.
    if (bytes.empty())
      continue;
    if (!opened) {
      opened = true;
      bool greeted = co_await put(lines, transport(greeting));
      if (!greeted) {
        queue_closed = true;
        co_return std::nullopt;
      }
    }
    cut.clear();
    Result<void> fed = cutter.feed(bytes, cut);
    // The events of one piece go to the driver as one queued text of as many
    // lines: streamed text arrives by the thousand, and a queue hand-over per
    // event would cost more than the event itself. Each event's text is
    // passed on as it came, never rebuilt.
    if (!cut.empty()) {
      auto sending = lines.send(event_lines(cut));
      runtime::SendResult<std::string> sent = co_await std::move(sending);
      if (!sent) {
        queue_closed = true;
        co_return std::nullopt;
      }
    }
    if (!fed)
      co_return std::move(fed).error().message;
  }
}

std::string event_lines(const std::vector<std::string>& events) {
  constexpr std::string_view k_head = R"({"transport":"event","event":)";
  std::size_t size = 0;
  for (const std::string& event : events)
    size += k_head.size() + event.size() + 2;
  std::string lines;
  lines.reserve(size);
  for (const std::string& event : events) {
    if (!lines.empty())
      lines += '\n';
    lines += k_head;
    lines += event;
    lines += '}';
  }
  return lines;
}

asio::awaitable<std::optional<std::string>> events(const Http& http, LineSender lines, const Settings& settings) {
  bool had_connected = false;
  std::size_t attempt = 0;
  for (;;) {
    bool opened = false;
    bool queue_closed = false;
    std::string failed;
    {
      Result<Response> response = co_await subscribe(http, settings);
      if (!response) {
        failed = std::move(response).error().message;
      } else {
        std::optional<std::string> ended =
            co_await stream(*response, lines, had_connected ? "reconnected" : "ready", opened, queue_closed, settings);
        if (queue_closed)
          co_return std::nullopt;
        failed = std::move(ended).value_or(std::string());
      }
      // The connection, its unread bytes and any unfinished event go here.
    }
    if (opened) {
      had_connected = true;
      attempt = 0;
      bool queued = co_await put(lines, with_error("lost", failed));
      if (!queued)
        co_return std::nullopt;
    } else if (!had_connected) {
      co_return failed;
    }
    if (attempt >= settings.reconnect_delays.size())
      co_return std::string(k_stream_gone) + failed;
    auto waiting = runtime::sleep(settings.reconnect_delays[attempt]);
    co_await std::move(waiting);
    ++attempt;
  }
}

// The limit a request line asks for: a whole number of seconds, 0 or more;
// anything else means the default.
static runtime::Duration request_limit(const json::Value& request, const Settings& settings) {
  auto found = request.find("timeout");
  if (found == request.end() || !found->is_number_integer())
    return settings.request_limit;
  std::uint64_t seconds = 0;
  if (found->is_number_unsigned()) {
    seconds = found->get<std::uint64_t>();
  } else {
    std::int64_t value = found->get<std::int64_t>();
    if (value < 0)
      return settings.request_limit;
    seconds = static_cast<std::uint64_t>(value);
  }
  seconds = std::min(seconds, k_longest_timeout_seconds);
  return std::chrono::seconds(static_cast<std::int64_t>(seconds));
}

// A request target under "/api/" that goes on the request line as it is: a
// blank, a line break or another control character would end the line early
// and let the rest pass for headers of the writer's choosing.
static bool safe_target(std::string_view target) {
  if (!target.starts_with("/api/"))
    return false;
  return std::ranges::none_of(target, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
  });
}

asio::awaitable<json::Value> exchange(const Http& http, json::Value request, const Settings& settings) {
  if (!request.is_object())
    request = json::Value::object();
  json::Value answer = transport("http");
  auto id = request.find("id");
  answer["id"] = id != request.end() ? *id : json::Value(nullptr);

  std::optional<Method> method;
  if (auto named = request.find("method"); named != request.end() && named->is_string())
    method = method_named(named->get_ref<const std::string&>());
  if (!method) {
    answer["error"] = k_unknown_method;
    co_return answer;
  }
  auto path = request.find("path");
  if (path == request.end() || !path->is_string() || !safe_target(path->get_ref<const std::string&>())) {
    answer["error"] = k_outside_api;
    co_return answer;
  }
  std::optional<json::Value> body;
  if (auto given = request.find("body"); given != request.end() && !given->is_null())
    body = std::move(*given);

  auto calling = runtime::timeout(request_limit(request, settings),
                                  http.call(*method, path->get<std::string>(), std::move(body)));
  runtime::Timed<Result<Answer>> got = co_await std::move(calling);
  if (!got) {
    answer["error"] = k_no_answer_in_time;
  } else if (!*got) {
    answer["error"] = got->error().message;
  } else {
    answer["status"] = (*got)->status;
    answer["body"] = std::move((*got)->body);
  }
  co_return answer;
}

}  // namespace engine::opencode

// The relay's request task: the only part of the engine that talks to an
// OpenCode server. It waits for the server's port, checks that the server is
// an OpenCode 2 that accepts the password, then keeps the event stream open
// (reconnecting after a loss) beside a loop that performs the driver's
// request lines one at a time. Everything it has to say goes out as bridge
// lines: JSON objects, each on one line, whose first member is "transport"
// (an "event" line carries the event in its own text, never rebuilt).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/opencode/http.h"
#include "engine/opencode/settings.h"
#include "engine/runtime/channel.h"

namespace engine::opencode {

// The relay's queue of lines for the driver, without their final line ends:
// one queued text may hold several lines, as the events of one piece of the
// event stream do.
using LineSender = runtime::Sender<std::string>;

// The capacity of that queue.
inline constexpr std::size_t k_line_queue = 256;

inline constexpr std::string_view k_password_rejected = "OpenCode rejected Tavrolith's server password.";
inline constexpr std::string_view k_too_old =
    "This OpenCode is older than OpenCode 2: its server did not answer as OpenCode 2 does. Tavrolith needs "
    "OpenCode 2 (npm package @opencode/cli). Install it, then send again.";
inline constexpr std::string_view k_unknown_method = "Tavrolith sent OpenCode an unknown request method.";
inline constexpr std::string_view k_outside_api = "Tavrolith sent OpenCode a request outside its API.";
inline constexpr std::string_view k_no_answer_in_time = "OpenCode did not answer in time.";
inline constexpr std::string_view k_stream_not_opened = "OpenCode did not open its event stream in time.";
inline constexpr std::string_view k_stream_failed = "OpenCode's event stream failed: ";
inline constexpr std::string_view k_stream_silent = "OpenCode's event stream went silent.";
inline constexpr std::string_view k_stream_closed = "OpenCode closed its event stream.";
inline constexpr std::string_view k_stream_gone =
    "OpenCode's event stream was lost and could not reconnect: ";

// The request task. Ends without a line when no port ever comes or the
// driver went away; after a "failed" line otherwise.
boost::asio::awaitable<void> request_task(std::string authorization, runtime::Receiver<std::uint16_t> ports,
                                          runtime::Receiver<json::Value> requests, LineSender lines,
                                          std::shared_ptr<const Settings> settings);

// Checks the server once per attempt until it answers: nothing when it passes,
// else the text of the "failed" line.
boost::asio::awaitable<std::optional<std::string>> check(const Http& http, const Settings& settings);

// The event stream and the request loop together, until one of them ends:
// the stream's final failure text, or nothing when the driver or the line
// queue went away.
boost::asio::awaitable<std::optional<std::string>> client(const Http& http, runtime::Receiver<json::Value>& requests,
                                                         LineSender lines, const Settings& settings);

// The "event" lines of events given as one-line JSON texts (as the event
// cutter gives them), joined by line ends, without a final one.
std::string event_lines(const std::vector<std::string>& events);

// Keeps the event stream open and forwards its events: the text that gives
// up, or nothing when the line queue closed.
boost::asio::awaitable<std::optional<std::string>> events(const Http& http, LineSender lines,
                                                         const Settings& settings);

// Opens the event stream: a response with a 2xx status and its body unread,
// or the failure's text.
boost::asio::awaitable<Result<Response>> subscribe(const Http& http, const Settings& settings);

// Checks and performs one request line; yields the "http" line that answers
// it. A path with a blank or a control character in it is refused as outside
// the interface, so that nothing a request line holds can add a header.
boost::asio::awaitable<json::Value> exchange(const Http& http, json::Value request, const Settings& settings);

}  // namespace engine::opencode

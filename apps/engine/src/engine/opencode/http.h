// The HTTP client of the OpenCode relay: plain HTTP/1.1 to the server on the
// loopback interface, one connection per request, and the small helpers that
// the rest of the OpenCode code uses to speak the server's interface
// (percent-encoding, the folder query, reading bodies and error texts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "base/json/value.h"
#include "engine/base_names.h"

namespace engine::opencode {

// The methods the relay lets through, in the server's spelling.
enum class Method { Get, Post, Patch, Delete };

// "GET", "POST", "PATCH" or "DELETE" exactly; nothing for any other text.
std::optional<Method> method_named(std::string_view name);

// A complete answer: every status, 4xx and 5xx included, with its decoded
// body (see body_value).
struct Answer {
  std::uint16_t status = 0;
  json::Value body;
};

// A response whose head has been read and whose body has not. Owns its
// connection: dropping it closes the connection. Single-sequence.
class Response {
 public:
  struct Impl;
  explicit Response(std::unique_ptr<Impl> impl);
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  std::uint16_t status() const;
  // The status with its standard reason phrase: "404 Not Found".
  std::string status_line() const;

  // The next piece of the body as it arrives: bytes (possibly none, for a
  // piece that carried framing only), nothing once the body has ended, or the
  // failure's text. No time limit: callers race it against one.
  boost::asio::awaitable<Result<std::optional<std::string>>> next();

 private:
  std::unique_ptr<Impl> m_impl;
};

// The client of one server, made once its port is known; never changed
// afterwards, so the relay's request loop and its event stream share it.
class Http {
 public:
  // `authorization` is the whole header value ("Basic ...").
  Http(std::string authorization, std::uint16_t port)
      : m_authorization(std::move(authorization)), m_port(port) {}

  std::uint16_t port() const { return m_port; }

  // Connects to 127.0.0.1 at the port, sends one request and reads the
  // response head. The headers go in this order: Host, Authorization,
  // Connection "close", Accept "text/event-stream" for the event stream,
  // Content-Type "application/json" when there is a body (written compactly).
  // A response body longer than `body_limit` fails while it is read. Fails
  // with the system's or the HTTP library's text; no time limit, no retry.
  boost::asio::awaitable<Result<Response>> send(Method method, std::string target, std::optional<json::Value> body,
                                                bool event_stream,
                                                std::optional<std::uint64_t> body_limit) const;

  // send, then the whole body (at most 16 MiB), decoded with body_value.
  boost::asio::awaitable<Result<Answer>> call(Method method, std::string target,
                                              std::optional<json::Value> body) const;

 private:
  std::string m_authorization;
  std::uint16_t m_port;
};

// "Basic " and the standard, padded base64 of "opencode:" and the password.
std::string authorization(std::string_view password);

// Percent-encodes one path segment or query value: ASCII letters, digits and
// "-", ".", "_", "~" stay, every other byte becomes "%" and two upper-case
// hex digits.
std::string component(std::string_view text);

// The query that names a folder, without its "?":
// "location%5Bdirectory%5D=" and the folder, made UTF-8 lossily and encoded.
std::string query(const std::filesystem::path& folder);

// A response body as a JSON value: no bytes give null; one whole JSON value
// gives itself, except that for a successful status an object with "data"
// gives that member; anything else gives a string of its first 2000 bytes
// (invalid UTF-8 replaced).
json::Value body_value(std::string_view bytes, bool success);

// The first `count` characters (Unicode scalar values) of a text; a byte
// that is not UTF-8 counts as one character.
std::string first_characters(std::string_view text, std::size_t count);

// The text for a failed answer: the body's string "message", else the body
// itself when it is a string, else its string "_tag", else "no details"; at
// most 400 characters.
std::string message(const json::Value& body);

}  // namespace engine::opencode

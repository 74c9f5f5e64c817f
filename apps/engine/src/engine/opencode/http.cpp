// The loopback HTTP client on Boost.Beast, and the helpers around it.
#include "engine/opencode/http.h"

#include <array>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/system/system_error.hpp>

#include "base/json/writer.h"
#include "base/percent_encoding.h"
#include "base/text.h"
#include "engine/attachments/prompt.h"
#include "engine/opencode/settings.h"

namespace engine::opencode {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using boost::system::error_code;

// A cancelled operation unwinds the awaiting coroutine rather than reading as
// a failure of the server, so a time limit that ran out ends the request as
// abandoned.
static void throw_if_cancelled(const error_code& code) {
  if (code == asio::error::operation_aborted)
    throw boost::system::system_error(code);
}

std::optional<Method> method_named(std::string_view name) {
  if (name == "GET")
    return Method::Get;
  if (name == "POST")
    return Method::Post;
  if (name == "PATCH")
    return Method::Patch;
  if (name == "DELETE")
    return Method::Delete;
  return std::nullopt;
}

static http::verb verb_of(Method method) {
  switch (method) {
    case Method::Get: return http::verb::get;
    case Method::Post: return http::verb::post;
    case Method::Patch: return http::verb::patch;
    case Method::Delete: return http::verb::delete_;
  }
  // Each enumerator returns above, so a method added to the enum needs its own case here: control
  // that reaches this point is undefined behaviour.
  __builtin_unreachable();
}

// How much one read of a body asks for.
static constexpr std::size_t k_piece_size = 65536;

// Everything one open response needs, kept behind a pointer so that it stays at one address while
// the Response that owns it is moved.
struct Response::Impl {
  explicit Impl(tcp::socket connected) : socket(std::move(connected)) {}

  tcp::socket socket;
  // Bytes received but not yet parsed. Reading the head may already bring in the start of the
  // body, which is why next() looks here before it touches the socket.
  boost::beast::flat_buffer buffer;
  // With a buffer_body the parser stores no body of its own: it writes into memory lent to it,
  // here `piece`, and stops when that is full.
  http::response_parser<http::buffer_body> parser;
  std::array<char, k_piece_size> piece{};
};

Response::Response(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
// Defined in this file because destroying the unique_ptr needs the complete Impl, which the header
// only declares.
Response::~Response() = default;

std::uint16_t Response::status() const { return static_cast<std::uint16_t>(m_impl->parser.get().result_int()); }

std::string Response::status_line() const {
  std::string line = std::to_string(status());
  std::string_view reason = http::obsolete_reason(m_impl->parser.get().result());
  // Beast gives this placeholder for a code it does not know, so such a status is shown as its
  // bare number.
  if (!reason.empty() && reason != "<unknown-status>") {
    line += ' ';
    line += reason;
  }
  return line;
}

// Alternates between two steps until it has something to report: parse what is buffered into
// `piece`, and only when that yields no body bytes, wait for the socket. The caller gets its own
// copy of the bytes, so the next call may overwrite `piece`.
asio::awaitable<Result<std::optional<std::string>>> Response::next() {
  Impl& impl = *m_impl;
  http::buffer_body::value_type& body = impl.parser.get().body();
  // The parser advances `data` and lowers `size` as it writes. Both are set anew on each call,
  // because the last call may have left them part-way through the piece.
  body.data = impl.piece.data();
  body.size = impl.piece.size();
  for (;;) {
    // Whatever is buffered is parsed first, without waiting: a stream of
    // small events then costs one read for as many of them as arrived.
    while (impl.buffer.size() > 0 && !impl.parser.is_done() && body.size > 0) {
      error_code parse_code;
      std::size_t used = impl.parser.put(impl.buffer.data(), parse_code);
      impl.buffer.consume(used);
      // Neither code is a failure: need_more means the buffered bytes stop inside an element,
      // need_buffer that `piece` has no room left. What was written so far is handed out below, or
      // more is read.
      if (parse_code == http::error::need_more || parse_code == http::error::need_buffer)
        break;
      if (parse_code)
        co_return failure(parse_code.message());
      // No progress without an error: leaving the loop lets a read bring more bytes instead of
      // offering the same ones forever.
      if (used == 0)
        break;
    }
    // The room used up is the number of bytes written: if 65000 of the 65536 are still free, 536
    // bytes arrived.
    const std::size_t got = impl.piece.size() - body.size;
    if (got > 0)
      co_return std::optional<std::string>(std::string(impl.piece.data(), got));
    // Tested only after the bytes are handed out, so the last piece is delivered first and the
    // following call reports the end.
    if (impl.parser.is_done())
      co_return std::optional<std::string>();
    body.data = impl.piece.data();
    auto [code, read] = co_await impl.socket.async_read_some(impl.buffer.prepare(k_piece_size),
                                                             asio::as_tuple(asio::use_awaitable));
    throw_if_cancelled(code);
    if (code == asio::error::eof) {
      // The end of a body that runs until the connection closes, or a body
      // cut short.
      error_code end_code;
      // Tells the parser that no more will come. A body without a declared length is complete by
      // this, and the next round of the loop reports its end; a body that falls short of its
      // Content-Length or its last chunk gives an error instead.
      impl.parser.put_eof(end_code);
      if (end_code)
        co_return failure(end_code.message());
      continue;
    }
    if (code)
      co_return failure(code.message());
    // Makes the bytes just read part of the buffer's readable area; before this the parsing loop
    // would not see them.
    impl.buffer.commit(read);
  }
}

asio::awaitable<Result<Response>> Http::send(Method method, std::string target, std::optional<json::Value> body,
                                             bool event_stream, std::optional<std::uint64_t> body_limit) const {
  asio::any_io_executor executor = co_await asio::this_coro::executor;
  // Closed by its destructor on each early return below; after the request is written it moves
  // into the Response.
  tcp::socket socket(executor);
  tcp::endpoint server(asio::ip::address_v4::loopback(), m_port);
  auto [connect_code] = co_await socket.async_connect(server, asio::as_tuple(asio::use_awaitable));
  throw_if_cancelled(connect_code);
  if (connect_code)
    co_return failure(connect_code.message());

  http::request<http::string_body> request(verb_of(method), target, 11);
  request.set(http::field::host, "127.0.0.1:" + std::to_string(m_port));
  request.set(http::field::authorization, m_authorization);
  request.set(http::field::connection, "close");
  if (event_stream)
    request.set(http::field::accept, "text/event-stream");
  // A JSON null counts as no body: the request then goes out without Content-Type and without a
  // payload.
  if (body && !body->is_null()) {
    request.set(http::field::content_type, "application/json");
    request.body() = json::dump(*body);
    // Sets Content-Length from the body's size, so it has to follow the assignment of the body.
    request.prepare_payload();
  }
  auto [write_code, written] = co_await http::async_write(socket, request, asio::as_tuple(asio::use_awaitable));
  throw_if_cancelled(write_code);
  if (write_code)
    co_return failure(write_code.message());

  auto impl = std::make_unique<Response::Impl>(std::move(socket));
  // Set before anything is parsed. The parser has a default limit of its own, which a long-lived
  // stream would reach in time, so having no limit must be asked for explicitly.
  if (body_limit)
    impl->parser.body_limit(*body_limit);
  else
    impl->parser.body_limit(boost::none);
  auto [head_code, read] =
      co_await http::async_read_header(impl->socket, impl->buffer, impl->parser, asio::as_tuple(asio::use_awaitable));
  throw_if_cancelled(head_code);
  if (head_code)
    co_return failure(head_code.message());
  // The body is parsed as far as the bytes at hand go.
  impl->parser.eager(true);
  co_return Response(std::move(impl));
}

asio::awaitable<Result<Answer>> Http::call(Method method, std::string target, std::optional<json::Value> body) const {
  // A body past k_body_limit surfaces as an error of the parser and is passed on as a failure,
  // never as a shortened answer.
  Result<Response> sent = co_await send(method, std::move(target), std::move(body), false, k_body_limit);
  if (!sent)
    co_return std::unexpected(std::move(sent).error());
  std::string bytes;
  for (;;) {
    Result<std::optional<std::string>> piece = co_await sent->next();
    if (!piece)
      co_return std::unexpected(std::move(piece).error());
    // Two layers: the Result tells whether reading worked, the optional inside it whether there
    // was another piece.
    if (!*piece)
      break;
    bytes += **piece;
  }
  const std::uint16_t status = sent->status();
  // Only a 2xx answer has its "data" member unwrapped; an error body stays whole, so that
  // message() can find its "message" or "_tag".
  co_return Answer{status, body_value(bytes, status >= 200 && status <= 299)};
}

std::string authorization(std::string_view password) {
  std::string credentials = "opencode:";
  credentials += password;
  return "Basic " + attachments::base64(credentials);
}

std::string component(std::string_view text) { return base::percent_encode(text); }

// The key is "location[directory]" with its brackets encoded. Slashes in the folder are encoded as
// well: "/home/me" gives "location%5Bdirectory%5D=%2Fhome%2Fme".
std::string query(const std::filesystem::path& folder) {
  return "location%5Bdirectory%5D=" + component(json::lossy_utf8(folder.native()));
}

// How much of a body that is not JSON is kept as text.
static constexpr std::size_t k_text_kept = 2000;
// How many characters of an error text are shown.
static constexpr std::size_t k_message_characters = 400;

json::Value body_value(std::string_view bytes, bool success) {
  if (bytes.empty())
    return nullptr;
  Result<json::Value> parsed = json::parse(bytes);
  // The cut counts bytes and may split a character, so the replacement of invalid UTF-8 comes
  // after it and repairs the broken end too.
  if (!parsed)
    return json::lossy_utf8(bytes.substr(0, std::min(bytes.size(), k_text_kept)));
  // For example {"data":[1,2]} gives [1,2] with status 200, but the whole object with status 404.
  if (success && parsed->is_object()) {
    if (auto data = parsed->find("data"); data != parsed->end())
      return *data;
  }
  return std::move(*parsed);
}

// Steps over whole encoded characters, so the cut never splits one: the first 2 characters of
// "aéb" are 3 bytes, as "é" takes two. A count beyond the text's length gives all of it.
std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) {
    std::optional<unicode::CodePoint> point = unicode::decode(text, at);
    at += point ? point->length : 1;
  }
  return std::string(text.substr(0, at));
}

std::string message(const json::Value& body) {
  // Only a view until the end: it points at this literal or into a string inside `body`, and the
  // one copy made is the shortened result.
  std::string_view text = "no details";
  if (body.is_object()) {
    if (auto found = body.find("message"); found != body.end() && found->is_string())
      text = found->get_ref<const std::string&>();
    else if (auto tag = body.find("_tag"); tag != body.end() && tag->is_string())
      text = tag->get_ref<const std::string&>();
  } else if (body.is_string()) {
    text = body.get_ref<const std::string&>();
  }
  return first_characters(text, k_message_characters);
}

}  // namespace engine::opencode

/*
 * Reads an agent's output on a spawned task and cuts it into lines on the session's side of a
 * bounded channel. The task owns the stream and sends one chunk per read, the last being empty or
 * an error. hold() feeds a chunk to the splitter and take_ready() drains it; next() alternates the
 * two.
 */
#include "engine/server/line_pump.h"

#include <algorithm>
#include <utility>

#include "engine/runtime/runtime.h"

namespace engine::server {

namespace {

boost::asio::awaitable<void> pump(std::unique_ptr<ByteSource> stream, std::size_t read_size,
                                  runtime::Sender<ByteChunk> out) {
  for (;;) {
    // A new buffer for each read, since the chunk sent below takes this one's storage with it.
    std::vector<char> bytes(read_size);
    Result<std::size_t> got = co_await stream->read_some(bytes);
    bool last = !got || *got == 0;
    ByteChunk chunk = std::unexpected(Error{});
    if (got) {
      bytes.resize(*got);
      chunk = std::move(bytes);
    } else {
      chunk = std::unexpected(std::move(got).error());
    }
    auto sending = out.send(std::move(chunk));
    auto sent = co_await std::move(sending);
    if (!sent || last)
      co_return;
  }
}

}  // namespace

LinePump::LinePump(std::unique_ptr<ByteSource> stream, std::size_t line_limit, std::size_t read_size,
                   std::size_t capacity)
    : m_splitter(line_limit) {
  auto [sender, receiver] = runtime::bounded<ByteChunk>(capacity);
  m_chunks = std::move(receiver);
  // A read size of 0 would give an empty buffer, whose zero-byte read would pass for the end of
  // the stream.
  m_task = runtime::spawn(pump(std::move(stream), std::max<std::size_t>(read_size, 1), std::move(sender)));
}

LinePump::~LinePump() {
  if (m_task)
    m_task.abort();
}

void LinePump::hold(std::optional<ByteChunk> chunk) {
  if (m_ended)
    return;
  if (!chunk || (*chunk && (*chunk)->empty())) {
    m_ended = true;
  } else if (!*chunk) {
    m_ended = true;
    m_error = std::move(*chunk).error();
  } else {
    // feed() replaces the splitter's buffer, so take_ready() must have returned nothing before
    // another chunk is held, or unread lines are lost.
    m_splitter.feed(std::move(**chunk));
  }
}

std::optional<LineItem> LinePump::take_ready() {
  if (std::optional<Line> line = m_splitter.next())
    return LineItem(std::move(line));
  if (!m_ended)
    return std::nullopt;
  if (m_finished)
    return LineItem(std::optional<Line>());
  m_finished = true;
  // If "a\nb" is followed by a read error, the items are "a", the error, then the end; the
  // incomplete "b" is not delivered.
  if (m_error)
    return LineItem(std::unexpected(std::move(*m_error)));
  // At the end the bytes after the last newline are a line of their own.
  if (std::optional<Line> last = m_splitter.finish())
    return LineItem(std::move(last));
  return LineItem(std::optional<Line>());
}

boost::asio::awaitable<LineItem> LinePump::next() {
  for (;;) {
    if (std::optional<LineItem> ready = take_ready())
      co_return std::move(*ready);
    auto receiving = m_chunks.recv();
    std::optional<ByteChunk> chunk = co_await std::move(receiving);
    hold(std::move(chunk));
  }
}

}  // namespace engine::server

// Line assembly: a line grows in its own buffer only when it spans reads, and
// a line that passes the limit is delivered at once, its rest dropped as it
// arrives.
#include "engine/server/line_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/json/writer.h"
#include "engine/base_names.h"
#include "engine/runtime/co_try.h"

namespace engine::server {

LineSource::~LineSource() = default;

namespace asio = boost::asio;

std::optional<Line> LineSplitter::next() {
  for (;;) {
    const std::size_t filled = m_buffer.size();
    if (m_position == filled)
      return std::nullopt;
    const char* start = m_buffer.data() + m_position;
    std::size_t available = filled - m_position;
    const void* newline = std::memchr(start, '\n', available);
    std::size_t content =
        newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - start) : available;

    // The rest of a line that was delivered when it passed the limit.
    if (m_dropping) {
      m_position += content;
      if (!newline)
        return std::nullopt;
      ++m_position;
      m_dropping = false;
      continue;
    }

    std::size_t room = m_line_limit - std::min(m_line_limit, m_pending.size());
    if (content > room) {
      // Over the limit: the line is delivered now, not when its newline
      // comes, which may be never; what follows up to that newline is
      // dropped as it arrives.
      m_pending.append(start, room);
      m_truncated = true;
      m_position += content;
      if (newline)
        ++m_position;
      else
        m_dropping = true;
      return deliver();
    }
    m_pending.append(start, content);
    m_position += content;
    if (!newline)
      return std::nullopt;
    ++m_position;
    return deliver();
  }
}

void LineSplitter::feed(std::span<const char> bytes) {
  m_buffer.assign(bytes.begin(), bytes.end());
  m_position = 0;
}

void LineSplitter::feed(std::vector<char>&& bytes) {
  m_buffer = std::move(bytes);
  m_position = 0;
}

std::optional<Line> LineSplitter::finish() {
  // The bytes of a cut line's dropped rest are not a line of their own.
  m_dropping = false;
  if (m_pending.empty())
    return std::nullopt;
  // The stream ended without a newline after the last line.
  return deliver();
}

Line LineSplitter::deliver() {
  std::string bytes = std::exchange(m_pending, std::string());
  // After the cut, so that a cut line loses a carriage return that landed
  // exactly at the limit.
  if (!bytes.empty() && bytes.back() == '\r')
    bytes.pop_back();
  Line line{json::valid_utf8(bytes) ? std::move(bytes) : json::lossy_utf8(bytes), m_truncated};
  m_truncated = false;
  return line;
}

LineReader::LineReader(std::unique_ptr<ByteSource> stream, std::size_t line_limit)
    : m_stream(std::move(stream)), m_read(k_read_buffer_size), m_splitter(line_limit) {}

asio::awaitable<Result<std::optional<Line>>> LineReader::next() {
  for (;;) {
    if (std::optional<Line> line = m_splitter.next())
      co_return std::move(line);
    if (m_ended)
      co_return std::optional<Line>();
    Result<std::size_t> got = co_await m_stream->read_some(m_read);
    CO_TRY(got);
    if (*got == 0) {
      m_ended = true;
      co_return m_splitter.finish();
    }
    m_splitter.feed(std::span<const char>(m_read.data(), *got));
  }
}

}  // namespace engine::server

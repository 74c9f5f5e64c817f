// Line assembly: the read buffer is refilled only when used up, a line grows
// in its own buffer, and bytes past the limit are dropped as they are read.
#include "engine/server/line_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/json/writer.h"
#include "engine/runtime/co_try.h"

namespace engine::server {

LineSource::~LineSource() = default;

namespace asio = boost::asio;

LineReader::LineReader(std::unique_ptr<ByteSource> stream, std::size_t line_limit)
    : m_stream(std::move(stream)), m_line_limit(line_limit), m_buffer(k_read_buffer_size) {}

asio::awaitable<Result<std::optional<Line>>> LineReader::next() {
  for (;;) {
    if (m_position == m_filled) {
      Result<std::size_t> got = co_await m_stream->read_some(m_buffer);
      CO_TRY(got);
      if (*got == 0) {
        if (m_pending.empty() && !m_truncated)
          co_return std::optional<Line>();
        // The stream ended without a newline after the last line.
        co_return std::optional<Line>(deliver());
      }
      m_position = 0;
      m_filled = *got;
    }

    const char* start = m_buffer.data() + m_position;
    std::size_t available = m_filled - m_position;
    const void* newline = std::memchr(start, '\n', available);
    std::size_t content = newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - start) : available;

    std::size_t room = m_line_limit - std::min(m_line_limit, m_pending.size());
    if (content > room)
      m_truncated = true;
    m_pending.append(start, std::min(content, room));
    m_position += content;
    if (!newline)
      continue;
    ++m_position;
    co_return std::optional<Line>(deliver());
  }
}

Line LineReader::deliver() {
  std::string bytes = std::exchange(m_pending, std::string());
  // After the cut, so that a cut line loses a carriage return that landed
  // exactly at the limit.
  if (!bytes.empty() && bytes.back() == '\r')
    bytes.pop_back();
  Line line{json::valid_utf8(bytes) ? std::move(bytes) : json::lossy_utf8(bytes), m_truncated};
  m_truncated = false;
  return line;
}

}  // namespace engine::server

// Line splitting for JSON-line streams.
#include "engine/protocol/framing.h"

#include <algorithm>
#include <cstring>

namespace engine::protocol {

std::string_view strip_carriage_return(std::string_view line) {
  if (!line.empty() && line.back() == '\r')
    line.remove_suffix(1);
  return line;
}

void LineFramer::overflow() {
  m_overflowed = true;
  m_buffer = std::string();
  m_start = 0;
  m_scanned = 0;
}

void LineFramer::feed(std::string_view bytes) {
  if (m_overflowed)
    return;
  // Drop consumed lines before growing, so the buffer holds at most one
  // partial line plus what was just fed.
  if (m_start > 0 && m_start * 2 >= m_buffer.size()) {
    m_buffer.erase(0, m_start);
    m_scanned -= m_start;
    m_start = 0;
  }
  m_buffer.append(bytes);
}

std::optional<std::string> LineFramer::next() {
  if (m_overflowed)
    return std::nullopt;
  const char* data = m_buffer.data();
  std::size_t from = std::max(m_scanned, m_start);
  const void* found = std::memchr(data + from, '\n', m_buffer.size() - from);
  if (!found) {
    m_scanned = m_buffer.size();
    // A partial line may still lose one carriage return at its end, so it is
    // too long only past the limit and one byte more; waiting for its line
    // feed would let a stream that never sends one fill the memory.
    if (m_limit && m_buffer.size() - m_start > *m_limit + 1)
      overflow();
    return std::nullopt;
  }
  std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - data);
  std::string_view line = strip_carriage_return(std::string_view(data + m_start, end - m_start));
  if (m_limit && line.size() > *m_limit) {
    overflow();
    return std::nullopt;
  }
  std::string out(line);
  m_start = end + 1;
  m_scanned = m_start;
  return out;
}

std::optional<std::string> LineFramer::finish() {
  if (m_overflowed || m_start >= m_buffer.size())
    return std::nullopt;
  std::string_view rest = strip_carriage_return(std::string_view(m_buffer).substr(m_start));
  if (m_limit && rest.size() > *m_limit) {
    overflow();
    return std::nullopt;
  }
  std::string line(rest);
  m_buffer.clear();
  m_start = 0;
  m_scanned = 0;
  return line;
}

}  // namespace engine::protocol

// Line splitting for JSON-line streams.
#include "engine/protocol/framing.h"

#include <cstring>

namespace engine::protocol {

std::string_view strip_carriage_return(std::string_view line) {
  if (!line.empty() && line.back() == '\r')
    line.remove_suffix(1);
  return line;
}

void LineFramer::feed(std::string_view bytes) {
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
  const char* data = m_buffer.data();
  std::size_t from = std::max(m_scanned, m_start);
  const void* found = std::memchr(data + from, '\n', m_buffer.size() - from);
  if (!found) {
    m_scanned = m_buffer.size();
    return std::nullopt;
  }
  std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - data);
  std::string line(strip_carriage_return(std::string_view(data + m_start, end - m_start)));
  m_start = end + 1;
  m_scanned = m_start;
  return line;
}

std::optional<std::string> LineFramer::finish() {
  if (m_start >= m_buffer.size())
    return std::nullopt;
  std::string line(strip_carriage_return(std::string_view(m_buffer).substr(m_start)));
  m_buffer.clear();
  m_start = 0;
  m_scanned = 0;
  return line;
}

}  // namespace engine::protocol

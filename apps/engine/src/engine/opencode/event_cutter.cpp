// The event framing, line by line.
#include "engine/opencode/event_cutter.h"

#include "base/json/writer.h"

namespace engine::opencode {

Result<void> EventCutter::feed(std::string_view bytes, std::vector<json::Value>& events) {
  m_buffer.append(bytes);
  std::size_t start = 0;
  for (;;) {
    std::size_t end = m_buffer.find('\n', start + m_searched);
    if (end == std::string::npos)
      break;
    m_searched = 0;
    Result<void> handled = line(std::string_view(m_buffer).substr(start, end - start), events);
    if (!handled)
      return handled;
    start = end + 1;
  }
  m_buffer.erase(0, start);
  m_searched = m_buffer.size();
  if (m_buffer.size() > m_limit)
    return failure(std::string(k_event_too_large));
  return {};
}

Result<void> EventCutter::line(std::string_view bytes, std::vector<json::Value>& events) {
  if (bytes.ends_with('\r'))
    bytes.remove_suffix(1);
  if (bytes.empty()) {
    if (!m_data.empty()) {
      Result<json::Value> event = json::parse(m_data);
      if (event && event->is_object())
        events.push_back(std::move(*event));
    }
    m_data.clear();
    return {};
  }
  constexpr std::string_view field = "data:";
  if (!bytes.starts_with(field))
    return {};
  bytes.remove_prefix(field.size());
  if (bytes.starts_with(' '))
    bytes.remove_prefix(1);
  if (!m_data.empty())
    m_data += '\n';
  m_data += json::lossy_utf8(bytes);
  if (m_data.size() > m_limit)
    return failure(std::string(k_event_too_large));
  return {};
}

}  // namespace engine::opencode

// The event framing, line by line.
#include "engine/opencode/event_cutter.h"

#include <algorithm>

#include "base/json/reader.h"
#include "base/json/writer.h"

namespace engine::opencode {

Result<void> EventCutter::feed(std::string_view bytes, std::vector<json::Value>& events) {
  m_texts.clear();
  Result<void> fed = feed(bytes, m_texts);
  for (const std::string& text : m_texts) {
    // Checked already: every text is one JSON object.
    Result<json::Value> event = json::parse(text);
    if (event)
      events.push_back(std::move(*event));
  }
  return fed;
}

Result<void> EventCutter::feed(std::string_view bytes, std::vector<std::string>& events) {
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

// Whether a text is one JSON object and nothing else, read as the tree
// reader would read it but kept as text.
static bool one_object(std::string_view text) {
  json::Reader reader(text);
  return reader.peek() == json::Token::Object && reader.skip_value() && reader.finish();
}

Result<void> EventCutter::line(std::string_view bytes, std::vector<std::string>& events) {
  if (bytes.ends_with('\r'))
    bytes.remove_suffix(1);
  if (bytes.empty()) {
    if (!m_data.empty() && one_object(m_data)) {
      std::ranges::replace(m_data, '\n', ' ');
      events.push_back(std::move(m_data));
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
  // Most data is UTF-8 already and goes in without a replaced copy.
  if (json::valid_utf8(bytes))
    m_data += bytes;
  else
    m_data += json::lossy_utf8(bytes);
  if (m_data.size() > m_limit)
    return failure(std::string(k_event_too_large));
  return {};
}

}  // namespace engine::opencode

// The stderr tail: append, then cut at the front on a character boundary.
#include "engine/server/stderr_tail.h"

namespace engine::server {

static bool continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

std::string StderrTail::text() const {
  std::lock_guard lock(m_mutex);
  return m_text;
}

void push_tail(StderrTail& tail, std::string_view line) {
  std::lock_guard lock(tail.m_mutex);
  std::string& text = tail.m_text;
  text.append(line);
  text.push_back('\n');
  if (text.size() <= k_tail_limit)
    return;
  std::size_t cut = text.size() - k_tail_limit;
  while (cut < text.size() && continuation_byte(text[cut]))
    ++cut;
  text.erase(0, cut);
}

}  // namespace engine::server

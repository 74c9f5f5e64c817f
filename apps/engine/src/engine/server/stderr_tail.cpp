// The stderr tail: append, then cut at the front on a character boundary.
#include "engine/server/stderr_tail.h"

namespace engine::server {

// In UTF-8 every byte of a character after its first has the bits 10xxxxxx: 0xA9 matches, while
// ASCII and a lead byte such as 0xC3 do not.
static bool continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

std::string StderrTail::text() const {
  std::lock_guard lock(m_mutex);
  return m_text;
}

void StderrTail::hide(std::string secret) {
  // An empty string is found at every position, so the masking loop in push_tail would never end
  // with one in the list.
  if (secret.empty())
    return;
  std::lock_guard lock(m_mutex);
  m_secrets.push_back(std::move(secret));
}

void push_tail(StderrTail& tail, std::string_view line) {
  std::lock_guard lock(tail.m_mutex);
  std::string& text = tail.m_text;
  if (tail.m_secrets.empty()) {
    text.append(line);
  } else {
    std::string masked(line);
    for (const std::string& secret : tail.m_secrets) {
      for (std::size_t at = masked.find(secret); at != std::string::npos; at = masked.find(secret, at)) {
        masked.replace(at, secret.size(), k_hidden_secret);
        // Continues behind the replacement: a secret such as "hid" would otherwise be found again
        // inside "[hidden]" without end.
        at += k_hidden_secret.size();
      }
    }
    text.append(masked);
  }
  text.push_back('\n');
  if (text.size() <= k_tail_limit)
    return;
  // With 8200 bytes the cut starts at 8; if bytes 8 and 9 continue a character, it moves to 10 and
  // 8190 bytes stay.
  std::size_t cut = text.size() - k_tail_limit;
  while (cut < text.size() && continuation_byte(text[cut]))
    ++cut;
  text.erase(0, cut);
}

}  // namespace engine::server

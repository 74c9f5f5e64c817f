/*
 * Cuts lines out of one buffer that outlives each call, reading from the stream only when no whole
 * line is waiting there.
 */
#include "engine/setup/lines.h"

#include <algorithm>
#include <array>
#include <span>

#include "base/json/writer.h"

namespace engine::setup {

namespace asio = boost::asio;

static constexpr std::size_t k_chunk = 8192;

static Result<std::optional<std::string>> deliver(std::string line) {
  if (line.ends_with('\r'))
    line.pop_back();
  // Checked on the whole line, since a chunk may end in the middle of a character.
  if (!json::valid_utf8(line))
    return failure(std::string(k_not_utf8));
  return std::optional<std::string>(std::move(line));
}

asio::awaitable<Result<std::optional<std::string>>> CappedLines::next() {
  for (;;) {
    if (auto newline = m_buffer.find('\n'); newline != std::string::npos) {
      std::string line = m_buffer.substr(0, newline);
      m_buffer.erase(0, newline + 1);
      co_return deliver(std::move(line));
    }
    // Comes after the newline search, so whole lines still buffered are handed out first.
    if (m_ended || m_left == 0) {
      m_ended = true;
      if (m_buffer.empty())
        co_return std::optional<std::string>();
      std::string line = std::move(m_buffer);
      m_buffer.clear();
      co_return deliver(std::move(line));
    }
    // Read aside, so that a cancelled read leaves the buffer as it was.
    std::array<char, k_chunk> chunk;
    // With 10000 bytes left, a full first read takes 8192 and the next asks for at most 1808.
    std::size_t room = std::min(k_chunk, m_left);
    Result<std::size_t> got = co_await m_stream->read_some(std::span<char>(chunk.data(), room));
    if (!got)
      co_return std::unexpected(std::move(got).error());
    m_buffer.append(chunk.data(), *got);
    m_left -= *got;
    // Loops once more to hand out an unfinished last line.
    if (*got == 0)
      m_ended = true;
  }
}

}  // namespace engine::setup

// Line framing of the engine protocol: one JSON record per line, a line ending
// at a line feed with a carriage return directly before it dropped, and text
// after the last line feed counting as a last line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine::protocol {

// The longest line the engine's line readers take, in bytes, not counting
// the line feed or a carriage return before it.
inline constexpr std::size_t k_line_limit = 16 * 1024 * 1024;

// Splits a byte stream into lines as bytes arrive. Thread-compatible.
class LineFramer {
 public:
  // A framer whose lines may be of any length (the engine's own standard
  // input has no limit).
  LineFramer() = default;
  // A framer that refuses lines longer than `limit` bytes: once one is seen,
  // whole or still growing, overflowed() is true and the framer yields no
  // more lines and keeps no more bytes.
  explicit LineFramer(std::size_t limit) : m_limit(limit) {}

  // Adds bytes read from the stream.
  void feed(std::string_view bytes);

  // The next complete line without its ending, or nothing until more bytes
  // arrive (or for good, once a line passed the limit).
  std::optional<std::string> next();

  // At the end of the stream: the unterminated rest as a last line, if any
  // bytes are left (a stream ending in a line feed has no last line). A rest
  // longer than the limit sets overflowed() and gives nothing.
  std::optional<std::string> finish();

  // Whether a line longer than the limit came.
  bool overflowed() const { return m_overflowed; }

  std::size_t buffered() const { return m_buffer.size() - m_start; }

 private:
  void overflow();

  std::string m_buffer;
  std::size_t m_start = 0;
  std::size_t m_scanned = 0;
  std::optional<std::size_t> m_limit;
  bool m_overflowed = false;
};

// The line without a carriage return that stands at its very end.
std::string_view strip_carriage_return(std::string_view line);

}  // namespace engine::protocol

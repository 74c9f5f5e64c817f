// Line framing of the engine protocol: one JSON record per line, a line ending
// at a line feed with a carriage return directly before it dropped, and text
// after the last line feed counting as a last line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine::protocol {

// Splits a byte stream into lines as bytes arrive. Thread-compatible.
class LineFramer {
 public:
  // Adds bytes read from the stream.
  void feed(std::string_view bytes);

  // The next complete line without its ending, or nothing until more bytes
  // arrive.
  std::optional<std::string> next();

  // At the end of the stream: the unterminated rest as a last line, if any
  // bytes are left (a stream ending in a line feed has no last line).
  std::optional<std::string> finish();

  std::size_t buffered() const { return m_buffer.size() - m_start; }

 private:
  std::string m_buffer;
  std::size_t m_start = 0;
  std::size_t m_scanned = 0;
};

// The line without a carriage return that stands at its very end.
std::string_view strip_carriage_return(std::string_view line);

}  // namespace engine::protocol

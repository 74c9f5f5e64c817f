// Reading an agent's output one line at a time: JSON lines from its standard
// output (or the OpenCode bridge), free text from its standard error. Lines
// have a hard length limit, so an agent that prints without end cannot make
// the engine hold unbounded memory.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "engine/base_names.h"
#include "engine/server/byte_stream.h"

namespace engine::server {

// The longest line content delivered, not counting its newline: 16 MiB.
inline constexpr std::size_t k_line_limit = 16'777'216;
// How much one read from the stream asks for.
inline constexpr std::size_t k_read_buffer_size = 8192;

// One line as delivered.
struct Line {
  // Always valid UTF-8: invalid sequences arrive as U+FFFD.
  std::string text;
  // The line was longer than the limit: `text` holds its first bytes. It is
  // delivered as soon as it passes the limit, and the rest of it is read and
  // dropped up to its newline, so a line that never ends is still reported.
  bool truncated = false;

  friend bool operator==(const Line&, const Line&) = default;
};

// Anything that delivers an agent's output lines one at a time.
class LineSource {
 public:
  virtual ~LineSource();
  // The next line; nothing at the end; or a read error.
  virtual boost::asio::awaitable<Result<std::optional<Line>>> next() = 0;
};

// Line assembly without any reading: bytes go in as they were read, whole
// lines come out, by the rules of LineReader below. Not thread-safe.
class LineSplitter {
 public:
  explicit LineSplitter(std::size_t line_limit = k_line_limit) : m_line_limit(line_limit) {}

  // The next whole line of the bytes given so far; nothing when every byte
  // given has been used and the next line is not complete yet.
  std::optional<Line> next();
  // More bytes; only once next() has said that it needs them.
  void feed(std::span<const char> bytes);
  void feed(std::vector<char>&& bytes);
  // At the end of the stream: the last line, when bytes after the last
  // newline are left; nothing otherwise.
  std::optional<Line> finish();

 private:
  Line deliver();

  std::size_t m_line_limit;
  std::vector<char> m_buffer;
  std::size_t m_position = 0;
  std::string m_pending;
  bool m_truncated = false;
  // A cut line was delivered and its rest, up to its newline, is dropped.
  bool m_dropping = false;
};

// Owns one stream for its whole life. Single-sequence: one task at a time.
//
// Guarantees: the reader never fails on content. A line ends at a newline
// (byte 10); one carriage return just before it, or at the end of a cut
// line, is dropped; the bytes after the last newline are a last line of their
// own. A lone newline is an empty line, never the end of the stream.
//
// Cancellation (a select or time-out around next()) keeps the reader whole:
// bytes read before it stay in the reader for the next call. A line that
// next() had already finished when its branch lost a select is gone, as is
// any value of a losing awaitable branch.
class LineReader final : public LineSource {
 public:
  explicit LineReader(std::unique_ptr<ByteSource> stream, std::size_t line_limit = k_line_limit);
  LineReader(LineReader&&) noexcept = default;
  LineReader& operator=(LineReader&&) noexcept = default;

  // The next line; nothing at the end of the stream (every later call ends
  // the same way); or the stream's read error, after which the line being
  // assembled is kept as it was.
  boost::asio::awaitable<Result<std::optional<Line>>> next() override;

 private:
  std::unique_ptr<ByteSource> m_stream;
  std::vector<char> m_read;
  LineSplitter m_splitter;
  bool m_ended = false;
};

}  // namespace engine::server

// An agent's output read ahead by a task of its own, so that the session can
// wait for the next line together with its other sources without ever losing
// a line that arrived while another source won.
//
// The task only reads: whole reads cross to the session, which splits them
// into lines itself. A fast agent then costs one hand-over per read (up to a
// pipe's worth of bytes) rather than one per line.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "engine/runtime/channel.h"
#include "engine/runtime/task.h"
#include "engine/server/byte_stream.h"
#include "engine/server/line_reader.h"

namespace engine::server {

// One item of the pump: a line, the end (nothing), or the read error. The end
// and the error are the last items.
using LineItem = Result<std::optional<Line>>;

// One read: its bytes, none at the end of the stream, or the read error.
using ByteChunk = Result<std::vector<char>>;

// How much one read asks for: as much as a pipe holds.
inline constexpr std::size_t k_pump_read_size = 65536;

// Move-only. Must be made on a runtime task. Dropping it stops the reading
// task and drops the stream (closing it).
class LinePump final : public LineSource {
 public:
  // `capacity` counts reads held ahead of the session.
  explicit LinePump(std::unique_ptr<ByteSource> stream, std::size_t line_limit = k_line_limit,
                    std::size_t read_size = k_pump_read_size, std::size_t capacity = 4);
  LinePump(LinePump&&) noexcept = default;
  LinePump& operator=(LinePump&&) noexcept = default;
  ~LinePump() override;

  // The reads, for a select: a receive that loses takes nothing. A read
  // received here goes to hold() (nothing when the channel has closed).
  runtime::Receiver<ByteChunk>& chunks() { return m_chunks; }
  void hold(std::optional<ByteChunk> chunk);

  // The next item from what was held, without waiting; nothing when a line
  // is still incomplete and more must be received first.
  std::optional<LineItem> take_ready();

  // The next item; after the last one, the end again.
  boost::asio::awaitable<LineItem> next() override;

 private:
  runtime::Receiver<ByteChunk> m_chunks;
  LineSplitter m_splitter;
  // Set once the end or an error was held.
  bool m_ended = false;
  std::optional<Error> m_error;
  // Set once the error or the last line was handed out: only the end follows.
  bool m_finished = false;
  runtime::JoinHandle<void> m_task;
};

}  // namespace engine::server

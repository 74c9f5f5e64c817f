// An agent's output read ahead by a task of its own, so that the session can
// wait for the next line together with its other sources without ever losing
// a line that arrived while another source won.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "engine/runtime/channel.h"
#include "engine/runtime/task.h"
#include "engine/server/line_reader.h"

namespace engine::server {

// One item of the pump: a line, the end (nothing), or the read error. The end
// and the error are the last items.
using LineItem = Result<std::optional<Line>>;

// Move-only. Must be made on a runtime task. Dropping it stops the reading
// task and drops the reader (closing the stream).
class LinePump final : public LineSource {
 public:
  explicit LinePump(std::unique_ptr<LineSource> reader, std::size_t capacity = 16);
  LinePump(LinePump&&) noexcept = default;
  LinePump& operator=(LinePump&&) noexcept = default;
  ~LinePump() override;

  // The lines, for a select: a receive that loses takes nothing.
  runtime::Receiver<LineItem>& lines() { return m_lines; }

  // The next item; after the last one, the end again.
  boost::asio::awaitable<LineItem> next() override;

 private:
  runtime::Receiver<LineItem> m_lines;
  runtime::JoinHandle<void> m_task;
};

}  // namespace engine::server

#include "engine/server/line_pump.h"

#include <utility>

#include "engine/runtime/runtime.h"

namespace engine::server {

namespace {

boost::asio::awaitable<void> pump(std::unique_ptr<LineSource> reader, runtime::Sender<LineItem> out) {
  for (;;) {
    LineItem item = co_await reader->next();
    bool last = !item || !*item;
    auto sending = out.send(std::move(item));
    auto sent = co_await std::move(sending);
    if (!sent || last)
      co_return;
  }
}

}  // namespace

LinePump::LinePump(std::unique_ptr<LineSource> reader, std::size_t capacity) {
  auto [sender, receiver] = runtime::bounded<LineItem>(capacity);
  m_lines = std::move(receiver);
  m_task = runtime::spawn(pump(std::move(reader), std::move(sender)));
}

LinePump::~LinePump() {
  if (m_task)
    m_task.abort();
}

boost::asio::awaitable<LineItem> LinePump::next() {
  auto receiving = m_lines.recv();
  std::optional<LineItem> item = co_await std::move(receiving);
  if (!item)
    co_return std::optional<Line>();
  co_return std::move(*item);
}

}  // namespace engine::server

#include "engine/server/running.h"

#include <chrono>

#include "engine/runtime/select.h"
#include "engine/runtime/time.h"

namespace engine::server {

namespace {

// How often the exit is looked for while the output is drained.
constexpr runtime::Duration k_exit_poll = std::chrono::milliseconds(20);

}  // namespace

boost::asio::awaitable<bool> retire(Running& running, runtime::Duration limit) {
  const runtime::Instant deadline = runtime::now() + limit;
  bool reading = running.output.has_value();
  for (;;) {
    Result<std::optional<process::ExitStatus>> status = running.child.try_wait();
    if (!status)
      co_return false;
    if (*status)
      co_return true;
    const runtime::Instant now = runtime::now();
    if (now >= deadline)
      co_return false;
    const runtime::Instant wake = std::min(deadline, now + k_exit_poll);
    // Whatever the session had received and not handled is dropped too. The
    // pump repeats its end on every call once it has ended, so the first end
    // (or error) is where reading stops; from then on only the exit is
    // waited for.
    while (reading) {
      std::optional<LineItem> item = running.output->take_ready();
      if (!item)
        break;
      if (!*item || !**item)
        reading = false;
    }
    if (reading) {
      std::optional<runtime::Recv<ByteChunk>> chunk;
      chunk.emplace(running.output->chunks().recv());
      auto waiting = runtime::select(std::move(chunk), runtime::sleep_until(wake));
      auto picked = co_await std::move(waiting);
      if (picked.index() == 0) {
        std::optional<ByteChunk> got = std::get<0>(std::move(picked));
        if (!got || !*got || (*got)->empty())
          reading = false;
      }
    } else {
      auto sleeping = runtime::sleep_until(wake);
      co_await std::move(sleeping);
    }
  }
}

}  // namespace engine::server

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
    if (reading) {
      std::optional<runtime::Recv<LineItem>> line;
      line.emplace(running.output->lines().recv());
      auto waiting = runtime::select(std::move(line), runtime::sleep_until(wake));
      auto picked = co_await std::move(waiting);
      if (picked.index() == 0) {
        std::optional<LineItem> item = std::get<0>(std::move(picked));
        if (!item || !*item || !**item)
          reading = false;
      }
    } else {
      auto sleeping = runtime::sleep_until(wake);
      co_await std::move(sleeping);
    }
  }
}

}  // namespace engine::server

/*
 * Hands a command to the bus thread and blocks the calling thread on a one-use channel until the
 * result comes back. It must not be called from the loop's own thread, which would then wait for
 * work only it can do.
 */
#include "fendrel/testing/dbus/fake_loop.h"

#include <optional>
#include <string>
#include <utility>

#include <sdbus-c++/sdbus-c++.h>

#include "fendrel/executor/channel.h"

namespace fendrel::testing {

base::Result<void> run_on_fake_loop(dbus::BusLoop& loop, std::string_view fake,
                                    std::move_only_function<base::Result<void>(dbus::LoopContext&)> command) {
  auto [sender, receiver] = channel<base::Result<void>>();
  loop.queue()->post([command = std::move(command), sender = std::move(sender),
                      name = std::string(fake)](dbus::LoopContext& context) mutable {
    if (!context.connection) {
      sender.send(base::failure(name + " has no bus: " + context.failure));
      return;
    }
    // If command throws, its send has not happened yet, so the catch still sends exactly one
    // result.
    try {
      sender.send(command(context));
    } catch (const sdbus::Error& error) {
      sender.send(base::failure(name + " failed: " + error.getMessage()));
    }
  });
  std::optional<base::Result<void>> result = receiver.recv_blocking();
  if (!result)
    return base::failure(std::string(fake) + "'s thread ended");
  return std::move(*result);
}

}  // namespace fendrel::testing

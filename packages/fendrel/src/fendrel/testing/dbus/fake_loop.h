// What the fake bus services share: running a command on the service's own
// bus thread and waiting for its result.
#pragma once

#include <functional>
#include <string_view>

#include "base/result.h"
#include "fendrel/dbus/loop.h"

namespace fendrel::testing {

// Runs `command` on `loop`'s thread and waits for its result. Without a
// connection, on a bus error or when the thread has ended it fails with a
// message that names `fake` ("the fake portal").
base::Result<void> run_on_fake_loop(dbus::BusLoop& loop, std::string_view fake,
                                    std::move_only_function<base::Result<void>(dbus::LoopContext&)> command);

}  // namespace fendrel::testing

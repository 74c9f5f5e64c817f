// The agent choices the panel remembers between threads and runs: the
// provider that fresh threads start with, held as an application global
// once it is read from the data folder.
//
// Threading: main-thread-only, as an application global.
#pragma once

#include <optional>

#include "engine/protocol/options.h"

namespace desktop::ai::preferences {

struct Preferences {
  // The provider last chosen for a fresh thread; none before any choice.
  std::optional<engine::protocol::Provider> provider;

  // Records `provider` with `options` as the latest choice.
  void remember(engine::protocol::Provider provider, const engine::protocol::SessionOptions& options);
};

}  // namespace desktop::ai::preferences

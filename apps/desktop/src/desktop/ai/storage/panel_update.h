// How the storage jobs reach their panel when their work is done: through a
// weak handle, failing with "entity released" once the panel is gone and
// with the application's own text while it is busy (the save made while
// the program quits blocks inside an update of the panel), never stopping
// the program.
//
// Threading: main-thread-only (foreground tasks).
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "base/result.h"
#include "desktop/ai/ai.h"
#include "fendrel/app/async_context.h"

namespace desktop::ai::storage {

template <class F>
auto update_panel(const fendrel::AsyncApp& async, const fendrel::WeakEntity<Ai>& panel, F&& f)
    -> base::Result<std::invoke_result_t<F&, Ai&, Ai::Cx&>> {
  std::optional<fendrel::Entity<Ai>> strong = panel.upgrade();
  if (!strong)
    return base::failure("entity released");
  return async.update([&](fendrel::App& app) { return app.update_entity(*strong, std::forward<F>(f)); });
}

}  // namespace desktop::ai::storage

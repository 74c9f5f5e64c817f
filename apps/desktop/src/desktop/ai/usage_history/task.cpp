// The panel's usage-history reading: one background job over a copy of the
// log roots; only the latest reading may store its result.
#include <utility>

#include "desktop/ai/ai.h"
#include "desktop/ai/storage/panel_update.h"
#include "desktop/ai/usage_history/usage_history.h"

namespace desktop::ai {

namespace {

fendrel::Task<usage_history::History> history_job(usage_history::Roots roots) {
  co_return usage_history::read(roots);
}

fendrel::Task<void> run_reading(fendrel::WeakEntity<Ai> weak, fendrel::AsyncApp async, usage_history::Roots roots) {
  fendrel::Task<usage_history::History> job =
      async.background_executor().spawn([roots = std::move(roots)]() mutable { return history_job(std::move(roots)); });
  usage_history::History history = co_await std::move(job);
  // A panel gone meanwhile drops the result. Storing drops this task's
  // handle; the task ends right after.
  static_cast<void>(storage::update_panel(async, weak, [&](Ai& ai, Ai::Cx& cx) {
    ai.usage_history = std::move(history);
    ai.usage_task.reset();
    cx.notify();
  }));
}

}  // namespace

void Ai::read_usage_history(Cx& cx) {
  // Replacing the handle drops the earlier reading, which cancels it.
  usage_task = cx.spawn([roots = usage_roots](fendrel::WeakEntity<Ai> weak, fendrel::AsyncApp async) mutable {
    return run_reading(std::move(weak), std::move(async), std::move(roots));
  });
  cx.notify();
}

}  // namespace desktop::ai

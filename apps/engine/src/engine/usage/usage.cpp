// The clock of usage reports and the folding of reports into a thread's
// usage; this unit also checks that the records' header stands alone.
#include "engine/usage/usage.h"

#include <algorithm>
#include <chrono>
#include <type_traits>

#include "base/saturate.h"
#include "engine/base_names.h"

namespace engine::usage {

std::uint64_t now() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 gives a negative count, which becomes 0.
  return saturate_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

void merge_limit(std::vector<Limit>& limits, Limit limit) {
  auto held = std::find_if(limits.begin(), limits.end(), [&](const Limit& entry) { return entry.id == limit.id; });
  if (held == limits.end()) {
    if (limits.size() < k_max_limits)
      limits.push_back(std::move(limit));
    return;
  }
  // A later window is a new period of the limit: the report describes it
  // whole. Within the same period the report only fills in what it knows.
  if (limit.resets_at && (!held->resets_at || *limit.resets_at > *held->resets_at)) {
    *held = std::move(limit);
    return;
  }
  if (limit.used_percent)
    held->used_percent = limit.used_percent;
  if (limit.duration_mins)
    held->duration_mins = limit.duration_mins;
  if (limit.resets_at)
    held->resets_at = limit.resets_at;
  if (limit.status)
    held->status = std::move(limit.status);
  held->observed_at = limit.observed_at;
}

void Usage::apply(UsageUpdate update) {
  observed_at = now();
  std::visit(
      [this](auto&& report) {
        using R = std::decay_t<decltype(report)>;
        if constexpr (std::is_same_v<R, update::Context>) {
          context = report.context;
          if (report.window)
            window = report.window;
        } else if constexpr (std::is_same_v<R, update::Totals>) {
          totals = std::move(report.totals);
          cost_usd = report.cost_usd;
          if (report.window)
            window = report.window;
        } else if constexpr (std::is_same_v<R, update::Limit>) {
          merge_limit(limits, std::move(report.limit));
        } else if constexpr (std::is_same_v<R, update::Compaction>) {
          if (report.compaction.after)
            context = ContextUsage{*report.compaction.after, false};
          else
            context.reset();
          compaction = std::move(report.compaction);
        } else {
          static_assert(std::is_same_v<R, update::Breakdown>);
          breakdown = std::move(report.breakdown);
        }
      },
      std::move(update));
}

}  // namespace engine::usage

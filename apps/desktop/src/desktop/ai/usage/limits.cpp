// The texts and tests of plan limits that the accounts, the composer and the
// transcript share.
#include <algorithm>
#include <cmath>

#include "desktop/ai/thread_view/thread_view.h"
#include "desktop/ai/usage/limit.h"

namespace desktop::ai::usage {

bool limit_reached(const engine::usage::Limit& limit) {
  const std::uint64_t now = static_cast<std::uint64_t>(std::max<std::int64_t>(0, thread_view::now()));
  // A window that has started over is not reached, whatever its share said.
  if (limit.resets_at && now >= *limit.resets_at)
    return false;
  // A share that is not a number says nothing.
  if (limit.used_percent && std::isfinite(*limit.used_percent) && *limit.used_percent >= 100.0)
    return true;
  if (!limit.status)
    return false;
  const std::string& status = *limit.status;
  const bool used_up = status.starts_with("rejected") || status.find("reached") != std::string::npos ||
                       status.find("depleted") != std::string::npos;
  const bool overage =
      status.find("using overage") != std::string::npos || status.find("overage allowed") != std::string::npos;
  return used_up && !overage;
}

}  // namespace desktop::ai::usage

// Token counts in their short form.
#include "desktop/ai/usage_history/compact.h"

#include <fmt/format.h>

namespace desktop::ai::usage_history {

std::string compact(std::uint64_t count) {
  if (count < 1'000)
    return std::to_string(count);
  // The bounds are where one decimal of the smaller unit would round up to
  // 1000 of it, so 999,950 reads 1M and never 1000k.
  std::string text;
  if (count < 999'950)
    text = fmt::format("{:.1f}k", static_cast<double>(count) / 1e3);
  else if (count < 999'950'000)
    text = fmt::format("{:.1f}M", static_cast<double>(count) / 1e6);
  else
    text = fmt::format("{:.1f}B", static_cast<double>(count) / 1e9);
  for (std::size_t at = text.find(".0"); at != std::string::npos; at = text.find(".0"))
    text.erase(at, 2);
  return text;
}

}  // namespace desktop::ai::usage_history

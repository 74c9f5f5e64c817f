// How the thread list is arranged, and the clock of thread times.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/codec.h"

namespace desktop::ai::thread_view {

enum class GroupBy { None, Date, Custom, Inbox, Provider };
enum class SortBy { Created, Activity, Name };

struct ThreadView {
  // Archived threads are shown.
  bool archived = false;
  GroupBy group = GroupBy::None;
  SortBy sort = SortBy::Created;
  // Section keys.
  std::set<std::string> collapsed;
  // Per grouping, the chosen order of its sections.
  std::vector<std::pair<std::string, std::vector<std::string>>> order;

  friend bool operator==(const ThreadView&, const ThreadView&) = default;
};

// Whole seconds since 1970-01-01 00:00 UTC, the fraction dropped.
std::int64_t now();

}  // namespace desktop::ai::thread_view

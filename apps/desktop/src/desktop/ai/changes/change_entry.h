// The file changes of one turn of a thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/json/codec.h"
#include "engine/changes/change_set.h"

namespace desktop::ai::changes {

struct ChangeEntry {
  std::uint64_t turn = 0;
  // The number of the thread's messages before it.
  std::uint64_t position = 0;
  engine::changes::ChangeSet changes;

  friend bool operator==(const ChangeEntry&, const ChangeEntry&) = default;
};

}  // namespace desktop::ai::changes

template <>
struct base::json::Record<desktop::ai::changes::ChangeEntry> {
  using T = desktop::ai::changes::ChangeEntry;
  static constexpr std::string_view name = "ChangeEntry";
  static constexpr auto fields = std::make_tuple(json::field("turn", &T::turn), json::field("position", &T::position),
                                                 json::field("changes", &T::changes));
};

// The checks on stored snapshots: the consistency every stored snapshot must
// have before it is used, and the setting aside of running turns' output.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "desktop/ai/storage/records.h"

namespace desktop::ai::storage {

inline constexpr std::string_view k_invalid_state =
    "Saved conversations contain invalid state. They have been left unchanged.";

// Nothing when the snapshot stored at `revision` is sound, else the one
// invalid-state message.
base::Result<void> validate(const Snapshot& snapshot, std::int64_t revision);

// The snapshot with each busy thread's messages, activities, usage, status,
// activity time and unseen flag taken from the thread of the same id in
// `saved`.
Snapshot without_turn_output(Snapshot snapshot, const std::vector<SavedThread>& saved);

}  // namespace desktop::ai::storage

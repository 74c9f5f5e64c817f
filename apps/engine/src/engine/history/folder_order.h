// The order of the known project folders: newest first.
#pragma once

#include <vector>

#include "engine/protocol/history.h"

namespace engine::history {

// Sorts by "updated", largest first; folders with equal times keep the order in
// which the listing first met them.
void order_known_folders(std::vector<protocol::KnownFolder>& folders);

}  // namespace engine::history

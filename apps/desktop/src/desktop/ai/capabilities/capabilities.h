// The capabilities part of the agent settings page.
#pragma once

#include <cstdint>

#include "engine/protocol/catalog.h"

namespace desktop::ai::capabilities {

struct Panel {
  // The number of the latest check.
  std::uint64_t check = 0;
  bool checking = false;
  engine::protocol::CapabilityCatalog catalog;
};

}  // namespace desktop::ai::capabilities
